// The launch carrier's request from a thread outside the run time, against
// the stand-in: its input rules, its body, and a raw
// answer handed back unjudged. The host's platform calls under the launch's
// stop, against delayed answers of the stand-in.

#include "auth/game/bridges.h"

#include <cstdio>
#include <functional>
#include <future>

#include "daemon/tests/auth/game/session_fixture.h"
#include "game/host_upstream.h"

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

class CallsUnderTheStop : public SpawnGateTest {
protected:
    // The path as it is, every answer read as null.
    static vantor::game::UpstreamCodec plain_codec() {
        return {[](const model::UpstreamRequest& request) -> std::optional<vantor::game::EncodedCall> {
                    return vantor::game::EncodedCall{request.method, request.path, {}, {}};
                },
                [](const model::UpstreamRequest&, std::uint16_t,
                   std::span<const std::uint8_t>) -> std::optional<json::Value> { return json::Value(nullptr); }};
    }
    static model::UpstreamRequest get(std::string path) {
        model::UpstreamRequest request;
        request.path = std::move(path);
        return request;
    }
    static std::size_t calls_to(const std::string& path) {
        std::size_t count = 0;
        for (const auto& call : calls()) count += call.find("path")->as_string() == path;
        return count;
    }
};

// For the host's calls and its raw page reads alike: a call the stop meets
// while the stand-in holds its answer ends unavailable, its answer never
// handed over; once the stop is raised nothing more is sent. Without a stop
// the same call is answered.
TEST_F(CallsUnderTheStop, ACallMetInFlightFailsUnavailableAndNothingLeavesAfterIt) {
    const auto identity =
        *model::UpstreamIdentity::make(model::GameBinding{"game_1", "build_1", true, false}, "rel_1", "windows");
    using Call = std::function<std::string(const PlayerSession&)>;
    const auto outcome = [](const auto& answer) -> std::string {
        if (answer) return std::to_string(answer->status);
        return answer.error().kind == host::core::UpstreamFailure::Kind::unavailable ? "unavailable" : "invalid";
    };
    struct Case {
        std::string name;
        std::string path;  // at the stand-in
        Call call;
    };
    const std::vector<Case> cases = {
        {"host call", kPath,
         [&](const PlayerSession& session) {
             auto execute = vantor::game::session_upstream_executor(session, plain_codec());
             return outcome(execute(get(kPath), 20000));
         }},
        {"raw page read", "/v1/games/game_1/player-data",
         [&](const PlayerSession& session) {
             auto read = vantor::game::session_raw_executor(session, identity);
             return outcome(read(get("/v1/player-data"), 20000));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standin_->reset();
        std::stop_source stop;
        PlayerSession session = player(*current_);
        session.stop = stop.get_token();

        answer(Answer{}, c.path);
        EXPECT_EQ(c.call(session), "200");

        answer(Answer{.delay_ms = 5000}, c.path);
        auto held = std::async(std::launch::async, [&] { return c.call(session); });
        for (int i = 0; i < 500 && calls_to(c.path) < 2; ++i) std::this_thread::sleep_for(10ms);
        ASSERT_EQ(calls_to(c.path), 2u);
        stop.request_stop();
        EXPECT_EQ(held.get(), "unavailable");

        answer(Answer{}, c.path);
        EXPECT_EQ(c.call(session), "unavailable");
        EXPECT_EQ(calls_to(c.path), 2u);
    }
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
