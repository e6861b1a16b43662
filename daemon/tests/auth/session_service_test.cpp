// The account session service on its run time: the clock rules of its waits
// on a clock the test drives, and the service's start, restore and shutdown
// against a real session file.

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <filesystem>
#include <fstream>
#include <vector>

#include "auth/auth.h"
#include "auth/sign_in_config.h"
#include "clock/session_clock.h"
#include "session_store/session_store.h"
#include "tests/support/run_awaitable.h"
#include "tests/support/temp_dir.h"

namespace vantor {
namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;

// Time moves only when the code under test sleeps; a scripted jump of the
// wall clock alone stands for a computer that was suspended.
class FakeClock final : public auth::Clock {
public:
    // Both clocks are read from members that sleep() alone changes, so two reads without a sleep
    // between them give the same instant and exact comparisons in the tests hold.
    auth::Instant now() const override { return steady_; }
    auth::WallTime wall_now() const override { return wall_; }
    // The coroutine finishes without suspending, so an hour of waiting takes no real time and the
    // recorded durations show how the wait was split up.
    asio::awaitable<void> sleep(std::chrono::nanoseconds duration) override {
        sleeps.push_back(duration);
        steady_ += std::chrono::duration_cast<auth::Instant::duration>(duration);
        wall_ += std::chrono::duration_cast<auth::WallTime::duration>(duration);
        // The count includes the sleep just recorded, so it is at least 1 here and the default
        // suspend_after of 0 means no suspend. The jump goes to the wall clock alone; steady_ has
        // moved by the sleep's own length.
        if (sleeps.size() == suspend_after) wall_ += suspended_for;
        co_return;
    }
    std::vector<std::chrono::nanoseconds> sleeps;
    std::size_t suspend_after = 0;
    std::chrono::seconds suspended_for{0};

private:
    // Starting an hour in keeps a deadline slightly in the past, such as now() - 60s, above the
    // clock's zero.
    auth::Instant steady_{std::chrono::hours(1)};
    auth::WallTime wall_{std::chrono::hours(24 * 365 * 50)};
};

TEST(SessionClock, SleepsInSteps_AndNoticesASuspendWithinOneStep) {
    FakeClock clock;
    auto start = clock.now();
    testing::run_awaitable(auth::sleep_until_deadline(clock, start + 100s));
    // The steps must add up to exactly 100 s: a last step that was not shortened to the time left
    // would overshoot.
    EXPECT_EQ(clock.now(), start + 100s);
    for (auto step : clock.sleeps) EXPECT_LE(step, 15s);

    // Two hours asleep in the middle of an hour's wait: the monotonic clock
    // stood still, the wall clock did not.
    FakeClock suspended;
    // The jump comes with the second sleep. By then the monotonic clock has gone 30 s and the wall
    // clock 30 s + 7200 s, which is past the 3540 s asked for, so the wait has to return after two
    // sleeps with 3510 s still left on the monotonic clock.
    suspended.suspend_after = 2;
    suspended.suspended_for = 2h;
    auto from = suspended.now();
    testing::run_awaitable(auth::sleep_until_deadline(suspended, from + 3540s));
    EXPECT_EQ(suspended.sleeps.size(), 2u);
    EXPECT_EQ(suspended.now(), from + 30s);
    // Only the wall half of this deadline has passed, so it alone makes the token due.
    EXPECT_TRUE(auth::token_due(suspended, auth::Deadline{from + 3540s, suspended.wall_now() - 1s}));
}

TEST(SessionClock, DeadlineIsDueOnEitherClock) {
    FakeClock clock;
    // Deadline::after takes a monotonic instant and fills in the matching wall time, so both
    // halves lie 60 s ahead here. The next checks replace one half at a time with the present
    // moment; reaching a deadline exactly already counts as due.
    auto deadline = auth::Deadline::after(clock, clock.now() + 60s);
    EXPECT_FALSE(auth::token_due(clock, deadline));
    EXPECT_TRUE(auth::token_due(clock, auth::Deadline{clock.now(), deadline.wall}));
    EXPECT_TRUE(auth::token_due(clock, auth::Deadline{deadline.instant, clock.wall_now()}));
    auto passed = auth::Deadline::after(clock, clock.now() - 60s);
    EXPECT_TRUE(auth::token_due(clock, passed));
}

TEST(SessionClock, BackOffDoublesToTheCap) {
    std::vector<std::int64_t> waits;
    std::chrono::nanoseconds backoff = 2s;
    for (int i = 0; i < 11; ++i) {
        waits.push_back(std::chrono::duration_cast<std::chrono::seconds>(backoff).count());
        backoff = auth::next_backoff(backoff);
    }
    // 256 s doubled would be 512 s, so the cap of 300 s takes over and then repeats.
    EXPECT_EQ(waits, (std::vector<std::int64_t>{2, 4, 8, 16, 32, 64, 128, 256, 300, 300, 300}));
    // Just over half the cap: 300 s and 2 ns is cut to 300 s. Below it, 149.5 s doubles to 299 s,
    // so fractions of a second are kept when doubling.
    EXPECT_EQ(auth::next_backoff(150s + 1ns), 300s);
    EXPECT_EQ(auth::next_backoff(149s + 500ms), 299s);
}

class SessionServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_DATA_HOME", home_.path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", home_.path().c_str(), 1);
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    // The environment belongs to the whole process, so the temporary paths are removed before
    // another test can pick them up.
    void TearDown() override {
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
    }
    std::shared_ptr<auth::AuthService> service() {
        // Nothing listens here: a request would fail as "unavailable".
        environment::Endpoints endpoints{"https://127.0.0.1:9", "https://127.0.0.1:9",
                                         "https://127.0.0.1:9", std::string("sb_publishable_test"),
                                         std::nullopt,          ""};
        auto config = auth::SignInConfig::for_endpoints(endpoints);
        EXPECT_TRUE(config);
        // The service gets its own copy of store_ with the same key, so a test can seed or inspect
        // the session file through store_. The system clock makes the spans given to run() real
        // time.
        return auth::AuthService::create_with(std::make_shared<const auth::SignInConfig>(std::move(*config)),
                                              std::make_shared<const session_store::SecureSessionStore>(store_),
                                              auth::system_clock());
    }
    // Runs the service's work for a while, then stops it.
    std::vector<auth::Account> run(std::shared_ptr<auth::AuthService> account, std::chrono::milliseconds span,
                                   int watches = 1) {
        // Everything the coroutines capture by reference outlives them in use, because io.run()
        // blocks this function until the io.stop() at the end.
        asio::io_context io;
        std::vector<auth::Account> seen;
        asio::co_spawn(
            io,
            [&]() -> asio::awaitable<void> {
                auto follower = account->account().subscribe();
                for (int i = 0; i < watches; ++i) co_await account->handle_account_watch();
                asio::steady_timer timer(io, span);
                auto collect = [&]() -> asio::awaitable<void> {
                    for (;;) {
                        // The present value is recorded before the first wait for a change, so
                        // seen has an entry even if nothing is published after the collector
                        // starts.
                        seen.push_back(std::get<protocol::response::Account>(follower.borrow_and_update()).account);
                        if (const auto awaited = co_await follower.changed(); !awaited) co_return;
                    }
                };
                asio::co_spawn(io, collect(), asio::detached);
                co_await timer.async_wait(asio::use_awaitable);
                // Read before stop(), since a stopped service hands out no session.
                current = co_await account->current_session();
                restoring = account->restoring_player().current();
                co_await account->stop();
                // The collector may still be waiting for a change, which would keep io.run() from
                // returning.
                io.stop();
            },
            asio::detached);
        io.run();
        return seen;
    }

    testing::TempDir home_;
    session_store::SecureSessionStore store_{session_store::storage_key("production", "/data/service")};
    // Filled in by run() just before it stops the service, for the tests to check afterwards.
    std::optional<auth::CurrentSession> current;
    std::optional<std::string> restoring;
};

TEST_F(SessionServiceTest, NoStoredSessionEndsSignedOutAndLaterWatchesStartNothing) {
    auto seen = run(service(), 300ms, 3);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().status, auth::AccountStatus::signed_out);
    // The same revision is expected however many watches are made; a further restore that
    // published its own states would raise it.
    EXPECT_EQ(seen.back().revision, 2u);
    EXPECT_FALSE(current);
    EXPECT_EQ(restoring, std::nullopt);
}

TEST_F(SessionServiceTest, ServiceDownKeepsTheStoredTokenAndShowsRestoring) {
    auth::Stored stored{json::SecretText("rt_keep"), "sub", "usr_player"};
    ASSERT_TRUE(session_store::save(store_, &stored));
    // The first back-off lasts 2 s, so a span of 1 s covers the failed first attempt and ends
    // during the wait before the second.
    auto seen = run(service(), 1000ms);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().status, auth::AccountStatus::restoring);
    EXPECT_EQ(seen.back().problem, auth::account::Problem::unavailable);
    // The account names nobody; the player being restored is the stored one.
    EXPECT_EQ(seen.back().player, std::nullopt);
    EXPECT_EQ(restoring, "usr_player");
    // Shutdown kept the credentials for the next start.
    auto loaded = session_store::load(store_);
    // Two layers: the outer result says the file could be read, the inner optional that it holds a
    // session. A cleared file passes the first and fails the second.
    ASSERT_TRUE(loaded && *loaded);
    EXPECT_EQ((*loaded)->refresh_token.view(), "rt_keep");
}

TEST_F(SessionServiceTest, UnreadableSessionFileIsAnErrorAndStaysAsItIs) {
    auto path = session_store::session_file_path(store_.key()).value();
    // The service has not run yet, so the folder must be made here. Its mode is set outright to
    // owner-only, whatever the umask gave.
    std::filesystem::create_directories(path.parent_path());
    std::filesystem::permissions(path.parent_path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    { std::ofstream(path) << "damaged"; }
    auto seen = run(service(), 300ms);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().status, auth::AccountStatus::error);
    EXPECT_EQ(seen.back().problem, auth::account::Problem::secure_storage);
    // No user id could be read from the damaged file, so there is no player to name as being
    // restored.
    EXPECT_EQ(restoring, std::nullopt);
    // Read as plain bytes, not through the store, because the point is that the content was
    // neither cleared nor rewritten.
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "damaged");
}

}  // namespace
}  // namespace vantor
