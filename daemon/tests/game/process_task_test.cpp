// A game's blocking launch run as a task of the run time: its result passes
// unchanged, a job that throws is launch_failed, and a task given up or
// dropped leaves its job running to its end. The launch settings' identifier
// rules beside them.

#include "game/process_task.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "host/launch_settings.h"
#include "tests/support/run_awaitable.h"

namespace vantor::game {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// Runs the io context until `done` holds; the jobs run on threads of their own.
template <typename Pred>
void run_until(asio::io_context& io, Pred done) {
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        // ASSERT_LT returns from this helper alone, so after ten seconds without `done` the
        // calling test is marked failed but carries on with its next line. Callers therefore still
        // check what they waited for.
        ASSERT_LT(std::chrono::steady_clock::now(), limit) << "never happened";
        // An io_context that ran out of work stays stopped, and run_one_for would then return at
        // once without running handlers that a job's thread posted later. The 5ms bound lets
        // `done` and the deadline be looked at again even when no handler comes.
        io.restart();
        io.run_one_for(5ms);
    }
}

std::optional<Outcome> run_to_end(ProcessTask::Job job) {
    asio::io_context io;
    ProcessTask task(std::move(job));
    // Three levels: the outer optional is set once the coroutine has finished, the middle one says
    // whether the wait gave an outcome, and the Outcome inside is empty for success or holds a
    // Problem.
    std::optional<std::optional<Outcome>> result;
    asio::co_spawn(
        io, [&]() -> asio::awaitable<void> { result = co_await task.wait(); }, asio::detached);
    run_until(io, [&] { return result.has_value(); });
    // If the deadline passed, the outer level is still empty and the caller gets nullopt, which
    // its ASSERT_TRUE on has_value reports.
    return result.value_or(std::nullopt);
}

TEST(ProcessTask, TheJobsResultPassesUnchangedAndAThrowIsLaunchFailed) {
    struct Case {
        const char* name;
        ProcessTask::Job job;
        Outcome expected;
    };
    // Not const, because each job is moved out of its case into the task that runs it.
    Case cases[] = {
        {"success", [] { return Outcome{}; }, std::nullopt},
        {"the launcher's own launch_failed", [] { return Outcome{Problem::launch_failed}; }, Problem::launch_failed},
        {"another problem", [] { return Outcome{Problem::storage_unavailable}; }, Problem::storage_unavailable},
        {"sign_in_required", [] { return Outcome{Problem::sign_in_required}; }, Problem::sign_in_required},
        {"a thrown error", []() -> Outcome { throw std::runtime_error("broken"); }, Problem::launch_failed},
        {"a thrown non-error", []() -> Outcome { throw 42; }, Problem::launch_failed},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = run_to_end(std::move(c.job));
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, c.expected);
    }
}

TEST(ProcessTask, AWaitThatLosesARaceLeavesTheJobRunningAndALaterWaitGetsItsResult) {
    using namespace asio::experimental::awaitable_operators;
    asio::io_context io;
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<int> runs = 0;
    ProcessTask task([released, &runs]() -> Outcome {
        ++runs;
        // Holds the job on its own thread until release.set_value() below, so the first wait
        // cannot win the race by the job ending early.
        released.wait();
        return Problem::busy;
    });
    // Constructing the task does not start the job; the first wait does.
    EXPECT_FALSE(task.started());
    bool timed_out = false;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            asio::steady_timer timer(io, 20ms);
            // The operator cancels the loser and resumes only when both sides have completed. With
            // the job still blocked, getting past this line shows that the cancelled wait returns
            // without the job's end. The variant's index is 0 for the wait and 1 for the timer.
            auto first = co_await (task.wait() || timer.async_wait(asio::use_awaitable));
            timed_out = first.index() == 1;
        },
        asio::detached);
    run_until(io, [&] { return timed_out; });
    EXPECT_TRUE(task.started());
    EXPECT_FALSE(task.result().has_value());

    std::optional<std::optional<Outcome>> result;
    // The second wait does not begin until run_until drives the context, after the release. The
    // job may end before or after that moment, and the result must arrive either way.
    asio::co_spawn(
        io, [&]() -> asio::awaitable<void> { result = co_await task.wait(); }, asio::detached);
    release.set_value();
    run_until(io, [&] { return result.has_value(); });
    EXPECT_EQ(*result, Outcome{Problem::busy});
    EXPECT_EQ(runs.load(), 1);  // started once
}

TEST(ProcessTask, MoreGamesRunAtOnceThanTheBlockingPoolHasThreads) {
    // Each job waits until all have begun: on a shared pool of max(4, cores)
    // threads the last ones would never start.
    const int games = static_cast<int>(std::max(4u, std::thread::hardware_concurrency())) * 2 + 2;
    asio::io_context io;
    std::atomic<int> begun = 0;
    std::vector<std::unique_ptr<ProcessTask>> tasks;
    int ended = 0;
    for (int i = 0; i < games; ++i) {
        // Held by unique_ptr so that a task keeps its address when the vector grows; the coroutine
        // below keeps a raw pointer to it.
        tasks.push_back(std::make_unique<ProcessTask>([&begun, games]() -> Outcome {
            ++begun;
            // The job's own limit lets its thread end even if the others never begin. It then
            // returns launch_failed, which is not counted in `ended`.
            const auto limit = std::chrono::steady_clock::now() + 10s;
            while (begun.load() < games && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(1ms);
            return begun.load() == games ? Outcome{} : Outcome{Problem::launch_failed};
        }));
        asio::co_spawn(
            io,
            [&, task = tasks.back().get()]() -> asio::awaitable<void> {
                auto result = co_await task->wait();
                // The first test asks for an outcome, the second for an empty one, which is
                // success. `ended` needs no atomic, as the coroutines run only on the thread that
                // drives the context.
                if (result && !*result) ++ended;
            },
            asio::detached);
    }
    run_until(io, [&] { return ended == games; });
    EXPECT_EQ(begun.load(), games);
}

TEST(ProcessTask, ADroppedTaskDoesNotStopItsJob) {
    // Kept for the whole run: the job's end may be handed to it after the
    // test has seen the job finish.
    static asio::io_context io;
    std::promise<void> release;
    auto released = release.get_future().share();
    // Shared with the job, which writes the flag after the task has been destroyed.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    {
        auto task = std::make_unique<ProcessTask>([released, finished]() -> Outcome {
            released.wait();
            *finished = true;
            return std::nullopt;
        });
        bool begun = false;
        asio::co_spawn(
            io,
            [&]() -> asio::awaitable<void> {
                asio::steady_timer timer(io, 10ms);
                using namespace asio::experimental::awaitable_operators;
                // Starts the job by waiting for it, then withdraws the wait after 10ms, so the
                // task is dropped with its job running and nobody waiting.
                co_await (task->wait() || timer.async_wait(asio::use_awaitable));
                begun = true;
            },
            asio::detached);
        run_until(io, [&] { return begun; });
        // The job is still blocked here and is released only further down, so a destructor that
        // joined its thread would never return.
        task.reset();
    }
    // Nothing of the waiter's is left to run: the one handler after the
    // release is the job's end.
    testing::run_ready(io);
    release.set_value();
    // The job's end is delivered to the run time even with nobody waiting.
    std::size_t delivered = 0;
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (delivered == 0 && std::chrono::steady_clock::now() < limit) {
        io.restart();
        // run_one_for returns the number of handlers it ran, 0 or 1, so the loop ends at the first
        // one delivered.
        delivered = io.run_one_for(5ms);
    }
    EXPECT_EQ(delivered, 1u);
    EXPECT_TRUE(finished->load());
}

TEST(ProcessTask, ReportsCrossFromTheJobsThreadToTheRunTime) {
    asio::io_context io;
    StartReport started;
    CrashReport crashed;
    StartReport never;
    auto start_sender = started.sender(io.get_executor());
    auto crash_sender = crashed.sender(io.get_executor());
    auto never_sender = never.sender(io.get_executor());
    // The senders move into the job, and `mutable` leaves the captured ones non-const for send.
    // `unused` is never sent from, so it goes away with the job itself, which may be after the
    // result has arrived; hence the separate wait for `never` to settle.
    ProcessTask task([start = std::move(start_sender), crash = std::move(crash_sender),
                      unused = std::move(never_sender)]() mutable -> Outcome {
        start.send(0);
        start.send(7);  // a second report is dropped
        library::Crash crash_record;
        crash_record.status = "exit code 1";
        crash.send(crash_record);
        return std::nullopt;
    });
    std::optional<std::optional<Outcome>> result;
    asio::co_spawn(
        io, [&]() -> asio::awaitable<void> { result = co_await task.wait(); }, asio::detached);
    run_until(io, [&] { return result.has_value(); });
    // Sent before the job ended, so they arrived before its result.
    EXPECT_EQ(started.value(), 0);
    ASSERT_TRUE(crashed.value().has_value());
    EXPECT_EQ(crashed.value()->status, "exit code 1");
    // A sender dropped without sending settles its report with no value.
    run_until(io, [&] { return never.settled(); });
    EXPECT_FALSE(never.value().has_value());
}

TEST(LaunchSettings, IdentifierRules) {
    // The longest accepted lengths, 160 for a game and 64 for a build; the cases add one character
    // to each to cross the bound.
    const std::string long_game(160, 'g');
    const std::string long_build(64, 'b');
    struct Case {
        std::string game;
        std::string build;
        bool accepted;
    };
    // The two rules differ: a game may hold capitals and a colon, a build neither. A build may not
    // start or end with a hyphen or have two separators in a row, so "a.b-c_d9" passes and
    // "bu._ild" does not.
    const Case cases[] = {
        {"game-1", "build_1", true},
        {"G4me.one:two_three-x", "a.b-c_d9", true},
        {long_game, long_build, true},
        {long_game + "g", "build", false},
        {"game", long_build + "b", false},
        {"", "build", false},
        {"game", "", false},
        {"-game", "build", false},
        {".game", "build", false},
        {"game/one", "build", false},
        {"game one", "build", false},
        {"gäme", "build", false},
        {"game", "Build", false},
        {"game", "-build", false},
        {"game", "build-", false},
        {"game", "bu--ild", false},
        {"game", "bu._ild", false},
        {"game", "bu:ild", false},
        {"game", "b", true},
        {"g", "1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.game + " / " + c.build);
        EXPECT_EQ(host::check_launch_ids(c.game, c.build), c.accepted);
        // make must agree with check_launch_ids on every case, giving no settings when either
        // identifier is refused.
        auto settings = host::LaunchSettings::make(c.game, c.build, false);
        EXPECT_EQ(settings.has_value(), c.accepted);
        if (settings) {
            // The extra parentheses keep the preprocessor from splitting the braced list at its
            // commas into further macro arguments.
            EXPECT_EQ(*settings, (host::LaunchSettings{c.game, c.build, false}));
        }
    }
}

}  // namespace
}  // namespace vantor::game
