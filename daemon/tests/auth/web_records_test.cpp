#include "auth/web_records.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/peer_script.h"
#include "tests/support/web_cases.h"

namespace vantor::auth {
namespace {

using namespace testing;

TEST(ErrorEnvelope, CodesDatesAndRetries) {
    auto envelope = read_error_envelope(R"({"requestId":"r","error":{"code":"account_closed","message":"m"}})");
    ASSERT_TRUE(envelope.has_value());
    EXPECT_EQ(envelope->error, (Error{"account_closed", std::nullopt, std::nullopt}));

    // The delay is kept as written, whatever it is; only its user judges it.
    for (auto retry : {"12.5", "1.250e1", R"("30")", "true", "[1]"}) {
        auto read = read_error_envelope(std::string(R"({"error":{"code":"c","retryAfterSeconds":)") + retry + "}}");
        ASSERT_TRUE(read.has_value()) << retry;
        EXPECT_EQ(json::to_text(read->error.retry_after_seconds.value()), retry);
    }
    auto dated = read_error_envelope(R"({"error":{"code":"c","deleteAfter":"not a date"}})");
    ASSERT_TRUE(dated.has_value());
    EXPECT_EQ(dated->error.delete_after, "not a date");

    for (auto body :
         {"", "<!DOCTYPE html><html><body>Bad gateway</body></html>", R"({"error":"account_closed"})",
          R"({"error":null})", R"({"error":5})", "{}", R"({"error":{"message":"m"}})", R"({"error":{"code":5}})",
          R"({"error":{"code":"c","deleteAfter":1}})", R"({"error":{"code":"c"}} x)"}) {
        EXPECT_FALSE(read_error_envelope(body).has_value()) << body;
    }
    EXPECT_NE(web_outcome<Envelope>(Road::text, "{}").find("missing field `error`"), std::string::npos);
    EXPECT_NE(web_outcome<Envelope>(Road::text, R"({"error":{}})").find("missing field `code`"), std::string::npos);
    expect_web_reads(Error{"c", std::nullopt, std::nullopt}, {R"(["c",null,null])"});
    expect_web_refuses<Error>({R"(["c"])", R"(["c",null])", R"(["c",null,null,null])"});
}

// On the tree road too the delay keeps the number as it was written;
// Python's json.loads agrees on the value of 12.5.
TEST(ErrorEnvelope, RetryDelayOnTheTreeRoad) {
    const std::string body = R"({"error":{"code":"rate_limited","retryAfterSeconds":12.5}})";
    auto python = run_peer("/usr/bin/python3", R"(
import json, sys
for line in open(sys.argv[1]):
    value = json.loads(bytes.fromhex(line.strip()).decode("utf-8"))["error"]["retryAfterSeconds"]
    print(json.dumps(value).encode("utf-8").hex())
)",
                           {body}, "retry.py");
    ASSERT_EQ(python.size(), 1u);
    for (Road road : {Road::text, Road::tree}) {
        auto envelope = read_on<Envelope>(road, body);
        ASSERT_TRUE(envelope.has_value());
        EXPECT_EQ(json::to_text(envelope->error.retry_after_seconds.value()), python[0]);
    }
    auto exact = read_on<Envelope>(Road::tree, R"({"error":{"code":"c","retryAfterSeconds":1.250e1}})");
    ASSERT_TRUE(exact.has_value());
    EXPECT_EQ(json::to_text(exact->error.retry_after_seconds.value()), "1.250e1");
}

TEST(Issued, ReadsWhatTheSenderJudges) {
    auto issued = read_issued(
        R"({"accessToken":"tok","tokenType":"Bearer","expiresIn":3600,"userId":"u","client":"vantor-games-desktop",)"
        R"("scope":"x"})");
    ASSERT_TRUE(issued.has_value());
    EXPECT_EQ(issued->access_token.view(), "tok");
    EXPECT_EQ(issued->expires_in, 3600u);
    EXPECT_EQ(issued->client, "vantor-games-desktop");
    // The reader takes what only the sender refuses.
    EXPECT_TRUE(read_issued(R"(["","bearer",0,"","other"])").has_value());
    for (auto body : {R"({"accessToken":"t","tokenType":"Bearer","expiresIn":3600.0,"userId":"u","client":"c"})",
                      R"({"accessToken":"t","tokenType":"Bearer","expiresIn":1e3,"userId":"u","client":"c"})",
                      R"({"accessToken":"t","tokenType":"Bearer","expiresIn":"3600","userId":"u","client":"c"})",
                      R"({"accessToken":"t","tokenType":"Bearer","expiresIn":-1,"userId":"u","client":"c"})",
                      R"({"accessToken":"t","tokenType":"Bearer","expiresIn":3600,"userId":"u"})", ""}) {
        EXPECT_FALSE(read_issued(body).has_value()) << body;
    }
}

TEST(Identity, Forms) {
    const Identity anna{"u", "Anna", std::nullopt, false};
    for (auto body : {R"({"userId":"u","displayName":"Anna","isGuest":false})",
                      R"({"userId":"u","displayName":"Anna","handle":null,"isGuest":false,"extra":1})",
                      R"(["u","Anna",null,false])"}) {
        auto read = read_identity(body);
        ASSERT_TRUE(read.has_value()) << body;
        EXPECT_EQ(*read, anna);
    }
    for (auto body : {R"({"userId":"u","displayName":"Anna"})", R"({"userId":"u","displayName":"A","isGuest":0})",
                      R"({"userId":"u","displayName":"A","isGuest":"false"})",
                      R"({"userId":"u","displayName":"A","handle":1,"isGuest":false})", R"(["u","Anna",false])"}) {
        EXPECT_FALSE(read_identity(body).has_value()) << body;
    }
}

}  // namespace
}  // namespace vantor::auth
