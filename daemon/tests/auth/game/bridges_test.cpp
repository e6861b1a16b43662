// The launch carrier's request from a thread outside the run time, against
// the stand-in: its input rules, its body, and a raw
// answer handed back unjudged.

#include "auth/game/bridges.h"

#include <cstdio>

#include "daemon/tests/auth/game/session_fixture.h"

namespace vantor::auth::game {
namespace {

const std::string kLaunchPath = "/v1/sessions/ses_1:launch";

TEST(LaunchCarrierRules, ClientReferencesAreSlugsAndTheOtherInputsBounded) {
    struct Case {
        std::string_view text;
        bool slug;
    } slugs[] = {
        {"game-client.v2_a", true},
        {"a", true},
        {"a--b", false},
        {"-a", false},
        {"a-", false},
        {"Abc", false},
        {"a b", false},
        {"", false},
        {"a._b", false},
    };
    for (const auto& c : slugs) EXPECT_EQ(is_slug(c.text), c.slug) << c.text;
    EXPECT_TRUE(is_slug(std::string(64, 'a')));
    EXPECT_FALSE(is_slug(std::string(65, 'a')));
    EXPECT_TRUE(is_identifier("ses_1:a.b-c"));
    EXPECT_FALSE(is_identifier("_ses"));
    EXPECT_FALSE(is_identifier(std::string(161, 'a')));
    EXPECT_TRUE(is_bounded_token(std::string(256, '~')));
    EXPECT_FALSE(is_bounded_token(std::string(257, 'a')));
    EXPECT_FALSE(is_bounded_token("a b"));
}

class LaunchCarrier : public SpawnGateTest {};

TEST_F(LaunchCarrier, TheCarrierGoesOutUpToItsLimitAndTheAnswerComesBackRaw) {
    const PlayerSession session = player(*current_);
    const std::vector<std::uint8_t> over(kCarrierLimit + 1, 0x41);
    struct Refused {
        std::string name;
        std::string session_id, client_ref;
        std::size_t carrier;
        std::string key;
    } refused[] = {
        {"carrier over the limit", "ses_1", "client", kCarrierLimit + 1, "key-1"},
        {"empty carrier", "ses_1", "client", 0, "key-1"},
        {"client ref with two hyphens", "ses_1", "my--client", 10, "key-1"},
        {"client ref with a capital", "ses_1", "Client", 10, "key-1"},
        {"session id", "-ses", "client", 10, "key-1"},
        {"key with a space", "ses_1", "client", 10, "key 1"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        auto answer = request_launch(session, c.session_id, c.client_ref, std::span(over).first(c.carrier), c.key);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), kInvalid);
    }
    EXPECT_TRUE(calls().empty());

    // A 201 without no-store is the caller's to judge.
    answer(Answer{.status = 201, .cache_control = std::nullopt, .body_hex = "0a0178"}, kLaunchPath);
    const std::vector<std::uint8_t> carrier(kCarrierLimit, 0x42);
    auto answered = request_launch(session, "ses_1", "game-client.v2", carrier, "key-1");
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->status, 201);
    EXPECT_FALSE(answered->no_store);
    EXPECT_EQ(answered->body, bytes_of("0a0178"));
    const auto log = calls();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].find("method")->as_string(), "POST");
    EXPECT_EQ(log[0].find("path")->as_string(), kLaunchPath);
    EXPECT_EQ(log[0].find("idempotency_key")->as_string(), "key-1");
    // Field 1 the reference, field 2 the carrier with its 3-byte length.
    const std::string hex = log[0].find("body_hex")->as_string();
    EXPECT_EQ(hex.substr(0, 40), "0a0e67616d652d636c69656e742e763212808001");
    EXPECT_EQ(hex.size(), 2 * (2 + 14 + 1 + 3 + kCarrierLimit));
}

TEST(LaunchCarrierStopped, ARunTimeThatHasStoppedAnswersUnavailable) {
    asio::io_context io;
    io.stop();
    host::SessionGate gate("Player");
    Cancel cancel(false);
    const PlayerSession session{io.get_executor(), gate, cancel.subscribe(), 1, std::nullopt, std::nullopt, "game_1",
                                nullptr,           {}};
    const std::vector<std::uint8_t> carrier(10, 0x41);
    auto answer = request_launch(session, "ses_1", "client", carrier, "key-1");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), kUnavailable);
}

}  // namespace
}  // namespace vantor::auth::game
