// The store's JSON sender against the platform stand-in over TLS.

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <string>

#include "auth/sign_in_config.h"
#include "game_page/store_json.h"
#include "json/value.h"
#include "tests/support/platform_standin.h"

namespace vantor::game_page {
namespace {

namespace asio = boost::asio;

class StoreJsonTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { standin_ = new testing::PlatformStandIn(); }
    static void TearDownTestSuite() {
        delete standin_;
        standin_ = nullptr;
    }
    // A failed ASSERT here ends SetUp and the test body is then skipped, so send can dereference
    // config_ without a check.
    void SetUp() override {
        standin_->reset();
        environment::Endpoints endpoints{standin_->origin(),   standin_->origin(), standin_->origin(), "key", {},
                                         standin_->ca_bundle()};
        auto config = auth::SignInConfig::for_endpoints(std::move(endpoints));
        ASSERT_TRUE(config);
        config_.emplace(std::move(*config));
    }

    // Blocks until the request is finished. The URL string and the caller's key and body are
    // passed to the coroutine and stay alive during that time, so their lifetimes cover the whole
    // exchange.
    StoreJson send(std::string_view method, std::string_view path, std::optional<std::string_view> key = std::nullopt,
                   const json::Value* body = nullptr) {
        const std::string url = standin_->origin() + std::string(path);
        // Needed for a second send in one test, as in the loop over failed answers: a stopped
        // io_context runs no handlers until it is restarted.
        io_.restart();
        auto future =
            asio::co_spawn(io_, send_store_json(*config_->client, method, url, "tok-1", key, body), asio::use_future);
        while (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) io_.run_one();
        return future.get();
    }
    // Requires that at least one request was logged, because back on an empty array is undefined.
    static json::Value last_request() {
        auto log = *json::parse_tree(standin_->log());
        return log.as_array().back();
    }
    // Returns the first header with that name, or nothing. Only the logged name is lowered, so
    // callers have to pass the name in lower case.
    static std::optional<std::string> header(const json::Value& entry, std::string_view name) {
        for (const auto& pair : entry.find("headers")->as_array()) {
            std::string got = pair.as_array()[0].as_string();
            // The cast to unsigned char in the parameter matters: tolower is undefined for
            // negative values other than EOF.
            std::transform(got.begin(), got.end(), got.begin(), [](unsigned char c) { return std::tolower(c); });
            if (got == name) return pair.as_array()[1].as_string();
        }
        return std::nullopt;
    }

    asio::io_context io_;
    // Optional because the configuration can be built only in SetUp, once the server's origin is
    // known.
    std::optional<auth::SignInConfig> config_;
    static testing::PlatformStandIn* standin_;
};

testing::PlatformStandIn* StoreJsonTest::standin_ = nullptr;

TEST_F(StoreJsonTest, SendsTheHeadersKeyAndCompactBody) {
    standin_->script(R"({"path": "/v1/me/library/games", "status": 200, "body": "{\"ok\": true}"})");
    // The spaces in this text are deliberate. They must be gone from the bytes sent, which shows
    // that the body is written anew from the parsed value.
    auto body = *json::parse_tree(R"({ "gameId" : "g1" })");
    auto answer = send("PUT", "/v1/me/library/games", "key-1234567890", &body);
    ASSERT_TRUE(answer);
    EXPECT_EQ(json::to_text(*answer), R"({"ok":true})");
    const auto entry = last_request();
    EXPECT_EQ(entry.find("method")->as_string(), "PUT");
    EXPECT_EQ(header(entry, "authorization"), "Bearer tok-1");
    EXPECT_EQ(header(entry, "accept"), "application/json");
    EXPECT_EQ(header(entry, "cache-control"), "no-store");
    EXPECT_EQ(header(entry, "idempotency-key"), "key-1234567890");
    EXPECT_EQ(header(entry, "content-type"), "application/json");
    const std::string hex = entry.find("body_hex")->as_string();
    std::string sent;
    // The log holds the body as hex, two digits a byte, so 7b becomes an opening brace. The bound
    // i + 1 keeps a lone last digit from being read as a byte.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        sent.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    EXPECT_EQ(sent, R"({"gameId":"g1"})");
}

// Headers that would describe something absent are left out, not sent empty.
TEST_F(StoreJsonTest, WithoutKeyOrBodyNeitherHeaderIsSent) {
    standin_->script(R"({"path": "/v1/x", "status": 200, "body": "[]"})");
    ASSERT_TRUE(send("GET", "/v1/x"));
    const auto entry = last_request();
    EXPECT_EQ(header(entry, "idempotency-key"), std::nullopt);
    EXPECT_EQ(header(entry, "content-type"), std::nullopt);
}

TEST_F(StoreJsonTest, FailedAnswers) {
    struct Case {
        const char* script;
        Problem expected;
    };
    // An empty 200 is an invalid response, as is JSON that breaks off, but a 204 is unavailable.
    // 131073 bytes is one more than the size that LimitBodyIsRead accepts. Statuses without a
    // meaning of their own here, such as 418, also end up as unavailable.
    const Case cases[] = {
        {R"({"path": "/v1/x", "status": 204})", Problem::unavailable},
        {R"({"path": "/v1/x", "status": 302, "headers": [["Location", "/v1/y"]]})", Problem::unavailable},
        {R"({"path": "/v1/x", "status": 200, "body_size": 131073})", Problem::unavailable},
        {R"({"path": "/v1/x", "status": 200, "body": ""})", Problem::invalid_response},
        {R"({"path": "/v1/x", "status": 200, "body": "{\"a\":"})", Problem::invalid_response},
        {R"({"path": "/v1/x", "status": 418, "body": "{}"})", Problem::unavailable},
        {R"({"path": "/v1/x", "status": 400, "body": "{}"})", Problem::invalid_request},
        {R"({"path": "/v1/x", "status": 401, "body": "{}"})", Problem::sign_in_required},
        {R"({"path": "/v1/x", "status": 403, "body": "{}"})", Problem::forbidden},
        {R"({"path": "/v1/x", "status": 404, "body": "{}"})", Problem::not_found},
        {R"({"path": "/v1/x", "status": 409, "body": "{\"error\":{\"code\":\"not_addable\"}}"})", Problem::conflict},
        {R"({"path": "/v1/x", "status": 429, "body": "{}"})", Problem::rate_limited},
        {R"({"path": "/v1/x", "status": 503, "body": "{}"})", Problem::unavailable},
    };
    for (const auto& c : cases) {
        // Drops the previous script and log so that each case is answered by its own script.
        standin_->reset();
        standin_->script(c.script);
        auto answer = send("GET", "/v1/x");
        ASSERT_FALSE(answer) << c.script;
        EXPECT_EQ(answer.error(), c.expected) << c.script;
    }
}

// The size counts the JSON quotes: 131,070 letters plus two quotes make 131,072 bytes. The
// backslashes belong to the script's own escaping and are not part of the body.
TEST_F(StoreJsonTest, LimitBodyIsRead) {
    // 131,072 bytes of one JSON text.
    standin_->script(R"({"path": "/v1/x", "status": 200, "body": ")" + std::string("\\\"") + std::string(131070, 'a') +
                     "\\\"\"}");
    auto answer = send("GET", "/v1/x");
    ASSERT_TRUE(answer);
    // The parsed string is two shorter than the body because its quotes are gone.
    EXPECT_EQ(answer->as_string().size(), 131070u);
}

// A line break may not stand in a header value, so the key makes the request impossible to build.
// No answer is scripted, and the caller gets a problem instead of an exception.
TEST_F(StoreJsonTest, UnbuildableRequestIsInvalidRequest) {
    auto answer = send("GET", "/v1/x", std::string_view("bad\nkey"));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), Problem::invalid_request);
}

}  // namespace
}  // namespace vantor::game_page
