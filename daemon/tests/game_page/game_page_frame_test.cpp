/*
 * Tests the frame that runs a platform call for one player under that player's session, giving the
 * call's output only if the session held throughout. A fake session source on a manual clock lets
 * each test sign out, renew or expire at an exact moment. FrameTest starts the frame as a
 * coroutine, then advances the clock and polls until nothing is ready, so no test waits in real
 * time. What the frame returned, how often it made the call and which token it passed are
 * collected in one Outcome.
 */
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <optional>
#include <string>

#include "daemon/tests/clock/manual_clock.h"
#include "game_page/game_page.h"

namespace vantor::game_page {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// A session on the manual clock that the test signs out, renews or lets
// expire while a call runs.
class ClockSessions final : public AccountSessions {
public:
    // One signed-in session. The generation tells it from a later session of the same player,
    // which the user id alone cannot do.
    struct Held {
        std::string user_id = "player-1";
        std::string token = "token-1";
        auth::Instant expires;
        host::SessionGate gate{"Player"};
        // Publishing true here tells subscribers that the session has ended, separately from the
        // record being changed or removed.
        std::unique_ptr<runtime::Watch<bool>> ended = std::make_unique<runtime::Watch<bool>>(false);
        std::uint64_t generation = 1;
    };
    auth::ManualClock time;
    std::optional<Held> held;

    void sign_in(std::chrono::nanoseconds valid) {
        held.emplace();
        held->expires = time.now() + valid;
    }
    // The signal goes out before the reset, because the watch belongs to the record that the reset
    // destroys.
    void sign_out() {
        held->ended->publish(true);
        held.reset();
    }
    // The comparison is strict: a session whose expiry equals the present moment is no longer
    // usable.
    bool usable(std::uint64_t generation) const {
        return held && held->generation == generation && !held->gate.is_closed() && time.now() < held->expires;
    }

    asio::awaitable<std::optional<auth::CurrentSession>> current_session() override {
        // Presence only: the token's own expiry is the frame's to weigh.
        if (!held) co_return std::nullopt;
        co_return auth::CurrentSession{held->user_id, held->gate, held->ended->subscribe(), held->generation};
    }
    asio::awaitable<std::optional<auth::SessionToken>> session_token(std::uint64_t generation) override {
        // A caller holding an older generation gets no token, so it cannot carry on under a newer
        // session.
        if (!held || held->generation != generation) co_return std::nullopt;
        // Hands out the time left, not the expiry itself; it is zero when the token expires right
        // now.
        co_return auth::SessionToken{json::SecretText(held->token), held->expires - time.now()};
    }
    asio::awaitable<bool> still_current(std::uint64_t generation) override { co_return usable(generation); }
    auth::Clock& clock() override { return time; }
};

struct Outcome {
    // The outer optional says whether the frame returned. The inner one is its answer, empty when
    // the call was refused or dropped.
    std::optional<std::optional<int>> result;  // set once the frame returned
    int calls = 0;
    std::string token_seen;
};

class FrameTest : public ::testing::Test {
protected:
    asio::io_context io;
    ClockSessions sessions;
    Outcome outcome;

    // Starts the frame with a call that `body` makes, and runs what is ready.
    template <typename Body>
    void start(std::string player, Body body) {
        // Player and body are captured by value, since start() returns while the coroutine may
        // still be sleeping.
        asio::co_spawn(
            io,
            [this, player = std::move(player), body]() -> asio::awaitable<void> {
                outcome.result = co_await with_player_session<int>(
                    sessions, player, [&](const json::SecretText& token) -> asio::awaitable<int> {
                        // Counted before the body runs, so a call dropped halfway still counts as
                        // made.
                        ++outcome.calls;
                        outcome.token_seen = std::string(token.view());
                        co_return co_await body();
                    });
            },
            asio::detached);
        poll();
    }
    void advance(std::chrono::nanoseconds by) {
        sessions.time.advance(by);
        poll();
    }
    // Runs what is ready without blocking. The restart is needed because a context that ran out of
    // work stays stopped.
    void poll() {
        io.restart();
        io.poll();
    }
};

TEST_F(FrameTest, AnswersWithTheCallsOutputWhileTheSessionStands) {
    sessions.sign_in(60s);
    start("player-1", [this]() -> asio::awaitable<int> {
        co_await sessions.time.sleep(5s);
        co_return 7;
    });
    // The call sleeps on the manual clock, so nothing returns until the test advances it.
    EXPECT_FALSE(outcome.result);
    advance(5s);
    ASSERT_TRUE(outcome.result);
    EXPECT_EQ(*outcome.result, std::optional<int>(7));
    EXPECT_EQ(outcome.token_seen, "token-1");
}

TEST_F(FrameTest, AnotherOrMalformedPlayerIsRefusedUncalled) {
    sessions.sign_in(60s);
    // Different case, nothing, a trailing space and a mere prefix: only the exact id is accepted.
    for (const char* player : {"Player-1", "", "player-1 ", "player-"}) {
        // Cleared on each round, or the previous player's result would satisfy the check.
        outcome = {};
        start(player, []() -> asio::awaitable<int> { co_return 1; });
        ASSERT_TRUE(outcome.result) << player;
        EXPECT_EQ(*outcome.result, std::nullopt) << player;
        EXPECT_EQ(outcome.calls, 0) << player;
    }
}

TEST_F(FrameTest, SignOutMidCallDropsTheCall) {
    sessions.sign_in(60s);
    start("player-1", [this]() -> asio::awaitable<int> {
        co_await sessions.time.sleep(10s);
        co_return 1;
    });
    // Two seconds into a ten-second call. The clock does not move again, so the result that
    // follows can only come from the sign-out.
    advance(2s);
    sessions.sign_out();
    poll();
    ASSERT_TRUE(outcome.result);
    EXPECT_EQ(*outcome.result, std::nullopt);
    EXPECT_EQ(outcome.calls, 1);  // the platform saw it all the same
}

TEST_F(FrameTest, EndSignalWinsOverAnAnswerOfTheSameWakeUp) {
    sessions.sign_in(60s);
    // Generation 1 is still held, its gate is open and 60 seconds remain, so usable() would say
    // yes. Only the published signal can make the frame drop the 1.
    start("player-1", [this]() -> asio::awaitable<int> {
        // The answer and the sign-out land together; the session record
        // itself still looks current.
        sessions.held->ended->publish(true);
        co_return 1;
    });
    ASSERT_TRUE(outcome.result);
    EXPECT_EQ(*outcome.result, std::nullopt);
    EXPECT_EQ(outcome.calls, 1);
}

TEST_F(FrameTest, TokenExpiringNowCountsAsExpired) {
    // Expiry and present moment coincide, leaving zero seconds, and the frame refuses without
    // making the call.
    sessions.sign_in(0s);
    start("player-1", []() -> asio::awaitable<int> { co_return 1; });
    ASSERT_TRUE(outcome.result);
    EXPECT_EQ(*outcome.result, std::nullopt);
    EXPECT_EQ(outcome.calls, 0);
}

TEST_F(FrameTest, CallOutlivingItsTokenIsDroppedEvenIfRenewed) {
    sessions.sign_in(30s);
    start("player-1", [this]() -> asio::awaitable<int> {
        co_await sessions.time.sleep(60s);
        co_return 1;
    });
    // The renewal comes at 20 s and pushes the expiry an hour ahead, but the running call was
    // started with token-1, which ends at 30 s.
    advance(20s);
    sessions.held->token = "token-2";
    sessions.held->expires = sessions.time.now() + 1h;
    // At 29 s the call is still pending; one second later it is dropped, long before its own sleep
    // would end at 60 s.
    advance(9s);
    EXPECT_FALSE(outcome.result);
    advance(1s);
    ASSERT_TRUE(outcome.result);
    EXPECT_EQ(*outcome.result, std::nullopt);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.token_seen, "token-1");
}

TEST_F(FrameTest, SessionChangedBeforeTheRecheckDiscardsTheOutput) {
    sessions.sign_in(60s);
    // The frame started under generation 1. When the body returns, the record holds 2, so
    // still_current(1) is false and the output is discarded even though no end signal was sent.
    start("player-1", [this]() -> asio::awaitable<int> {
        co_await sessions.time.sleep(1s);
        // A new session of the same player, without the old one's signal.
        sessions.held->generation = 2;
        co_return 1;
    });
    advance(1s);
    ASSERT_TRUE(outcome.result);
    EXPECT_EQ(*outcome.result, std::nullopt);
}

}  // namespace
}  // namespace vantor::game_page
