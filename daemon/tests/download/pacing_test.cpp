// Pacing before each piece, and the waits on the stop signal and the gate.

#include "download/gate_waits.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "library/download_gate.h"
#include "library/journal.h"
#include "library/library.h"
#include "runtime/watch.h"
#include "tests/support/run_awaitable.h"
#include "tests/support/temp_dir.h"

namespace vantor::download {
namespace {

namespace asio = boost::asio;
using namespace std::chrono;
using library::LibraryState;

// The fixture holds a library with one downloading record and a gate made for that record. store_
// and the direct calls share this gate, so close_gate acts on whichever wait a test has started.
// The folder is declared before the library and so is destroyed after it.
class Pacing : public ::testing::Test {
protected:
    void SetUp() override {
        LibraryState state;
        library::Record record;
        record.game_id = "game-1";
        record.status = library::Status::downloading;
        state.journal.records[key_] = record;
        state.journal.preferences.bytes_per_second = 1'048'576;
        library_ = std::make_shared<library::Library>(dir_.path(), nullptr, std::move(state));
        // The clock given to the gate returns a fixed time and counts its calls, so evaluations_
        // tells how often the gate was asked. The count is not reset, so a test's exact number
        // covers everything since SetUp began.
        gate_ = library::new_download_gate(library_, key_, [this] {
            ++evaluations_;
            return library::LocalTime{600, 0};
        });
        store_.gate = gate_;
    }
    void set_limit(std::uint64_t limit) {
        // This changes the limit without note_change, since the tests call it before a wait has
        // begun. close_gate does call it, as its waits are already under way.
        library_->with_state([&](LibraryState& state) { state.journal.preferences.bytes_per_second = limit; });
    }
    // Any game running holds downloads while the pause is set.
    void close_gate() {
        library_->with_state([&](LibraryState& state) {
            state.journal.preferences.pause_while_playing = true;
            state.run["other"].launch = library::LaunchPhase::running;
            library_->note_change(state);
        });
    }

    // The action is taken by value because the coroutine body starts after the caller's statement
    // has ended; a reference to a temporary lambda would dangle by then.
    asio::awaitable<void> after(milliseconds delay, std::function<void()> action) {
        asio::steady_timer timer(co_await asio::this_coro::executor, delay);
        co_await timer.async_wait(asio::use_awaitable);
        action();
    }

    testing::TempDir dir_;
    const std::string key_ = library::record_key("game-1");
    std::shared_ptr<library::Library> library_;
    std::shared_ptr<library::DownloadGateHandle> gate_;
    library::GameContents store_;
    runtime::Watch<bool> stop_{false};
    int evaluations_ = 0;
};

TEST_F(Pacing, APieceWaitsItsShareOfTheLimit) {
    // 65,536 / 1,048,576 is a sixteenth of a second, or 62,500 microseconds. One byte at 3 bytes a
    // second gives a third of a second, cut down to whole nanoseconds.
    EXPECT_EQ(pace_delay(65'536, 1'048'576), microseconds(62'500));
    EXPECT_EQ(pace_delay(1, 3), nanoseconds(333'333'333));
    auto start = steady_clock::now();
    auto result = testing::run_awaitable(pace(65'536, *gate_, stop_));
    EXPECT_FALSE(result.has_value());
    EXPECT_GE(steady_clock::now() - start, microseconds(62'500));
    EXPECT_EQ(evaluations_, 2);
}

TEST_F(Pacing, AScheduleLetsPiecesMakeUpForLatenessOfAtMostASecond) {
    PaceSchedule schedule;
    auto start = steady_clock::now();
    ASSERT_FALSE(testing::run_awaitable(pace(65'536, *gate_, stop_, &schedule)).has_value());
    EXPECT_GE(schedule.next, start + microseconds(62'500)) << "a fresh schedule waits the whole share";
    EXPECT_GE(steady_clock::now(), schedule.next);
    // The last piece was due 300 ms ago: this one is due a share after it.
    const auto due = steady_clock::now() - milliseconds(300);
    schedule.next = due;
    ASSERT_FALSE(testing::run_awaitable(pace(65'536, *gate_, stop_, &schedule)).has_value());
    // The next due time grows from the old one, not from now: 300 ms late plus a 62.5 ms share is
    // still 237.5 ms in the past, which later pieces can use to catch up.
    EXPECT_EQ(schedule.next, due + microseconds(62'500));
    // Far behind (a slow server): no credit, the whole share again.
    schedule.next = steady_clock::now() - seconds(10);
    start = steady_clock::now();
    ASSERT_FALSE(testing::run_awaitable(pace(65'536, *gate_, stop_, &schedule)).has_value());
    EXPECT_GE(schedule.next, start + microseconds(62'500));
}

TEST_F(Pacing, NoLimitReturnsAfterTwoGateQuestions) {
    // A limit of 0 means no pacing, yet the gate is still asked twice and a published stop still
    // wins.
    set_limit(0);
    EXPECT_FALSE(testing::run_awaitable(pace(65'536, *gate_, stop_)).has_value());
    EXPECT_EQ(evaluations_, 2);
    stop_.publish(true);
    EXPECT_EQ(testing::run_awaitable(pace(65'536, *gate_, stop_)), library::Problem::cancelled);
}

TEST_F(Pacing, CancellationIsSeenAtOnceAGateClosedAfterTheWait) {
    set_limit(1);  // 65,536 s for the piece
    asio::io_context io;
    std::optional<library::Problem> result;
    // The lambda is handed to co_spawn uncalled, so that co_spawn keeps it, and with it the
    // captures, for as long as the coroutine runs.
    asio::co_spawn(
        io, [&]() -> asio::awaitable<void> { result = co_await pace(65'536, *gate_, stop_); }, asio::detached);
    asio::co_spawn(io, after(milliseconds(50), [&] { stop_.publish(true); }), asio::detached);
    auto start = steady_clock::now();
    io.run();
    EXPECT_EQ(result, library::Problem::cancelled);
    // The full wait would be over 18 hours, so an end within 5 s has to come from the stop signal.
    EXPECT_LT(steady_clock::now() - start, seconds(5));

    runtime::Watch<bool> stop(false);
    set_limit(1'000);  // a second for 1,000 bytes
    asio::io_context io2;
    bool ended = false;
    asio::co_spawn(
        io2,
        [&]() -> asio::awaitable<void> {
            result = co_await pace(1000, *gate_, stop);
            ended = true;
        },
        asio::detached);
    // Closed once the wait has begun, whenever that is, rather than on a
    // timer that a slow start could let the wait outrun.
    io2.poll();
    // If the coroutine had already finished, the gate would close too late to matter. While it is
    // still waiting, the context keeps its work and run() below can go on without a restart.
    ASSERT_FALSE(ended);
    close_gate();
    io2.run();
    EXPECT_EQ(result, library::Problem::download_deferred);
}

TEST_F(Pacing, PollAndTheWaitForTheGateToClose) {
    EXPECT_EQ(poll_unless_cancelled(stop_, *gate_), 1'048'576u);
    EXPECT_FALSE(check_cancelled(stop_).has_value());
    asio::io_context io;
    bool slot_done = false;
    bool change_done = false;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            co_await wait_for_slot(store_);
            slot_done = true;
        },
        asio::detached);
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            co_await wait_for_change(stop_);
            change_done = true;
        },
        asio::detached);
    // Without a gate the wait never ends by itself, and leaves quietly when it loses a race.
    library::GameContents no_gate;
    bool timer_won = false;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            using namespace asio::experimental::awaitable_operators;
            asio::steady_timer timer(co_await asio::this_coro::executor, milliseconds(20));
            // The index of the variant names the winner, 1 being the timer; the operator cancels
            // the loser and waits for it to finish before it returns.
            auto raced = co_await (wait_for_slot(no_gate) || timer.async_wait(asio::use_awaitable));
            timer_won = raced.index() == 1;
        },
        asio::detached);
    // The timer's win is the sign that the waits above had their turn.
    EXPECT_TRUE(testing::run_until(io, [&] { return timer_won; }));
    EXPECT_FALSE(slot_done);
    EXPECT_FALSE(change_done);
    close_gate();
    stop_.publish(true);
    EXPECT_TRUE(testing::run_until(io, [&] { return slot_done && change_done; }));
    // Here the stop is set and the gate is closed, and the stop takes precedence. A new signal
    // that is still false then lets the closed gate show through.
    EXPECT_EQ(poll_unless_cancelled(stop_, *gate_).error(), library::Problem::cancelled);
    runtime::Watch<bool> stop(false);
    EXPECT_EQ(poll_unless_cancelled(stop, *gate_).error(), library::Problem::download_deferred);
    EXPECT_EQ(check_cancelled(stop_), library::Problem::cancelled);
}

}  // namespace
}  // namespace vantor::download
