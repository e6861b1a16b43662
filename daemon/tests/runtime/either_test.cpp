/*
 * Runs timed coroutines against each other through `either` and compares the outcome with Asio's
 * own operator. Racers append to a log as they end, whether they finish, throw or are cancelled,
 * so the log's order shows what the race did to the losers. Each race runs on a fresh io_context,
 * and its result is copied into locals that are checked after the loop has drained.
 */
#include "runtime/either.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantor::runtime {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// One racer: waits `after`, then returns its value, returns nothing or
// throws, and notes how it ended in `log`.
struct Racer {
    std::chrono::milliseconds after;
    enum class Ends { value, throws } ends = Ends::value;
};

// The racer and its value are taken by copy because the coroutine starts only when awaited and
// then outlives suspensions. The log is a reference, so its owner must outlast the race.
asio::awaitable<std::string> typed(Racer r, std::string value, std::vector<std::string>& log) {
    asio::steady_timer timer(co_await asio::this_coro::executor, r.after);
    boost::system::error_code ec;
    // Cancellation arrives as an error code instead of an exception, which lets the racer log it
    // before throwing.
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    if (ec) {
        log.push_back(value + " cancelled");
        throw std::runtime_error(value + " cancelled");
    }
    if (r.ends == Racer::Ends::throws) {
        log.push_back(value + " threw");
        throw std::runtime_error(value);
    }
    log.push_back(value + " done");
    co_return value;
}

// Same race behaviour with the value dropped, so that void and value racers can be mixed.
asio::awaitable<void> untyped(Racer r, std::string name, std::vector<std::string>& log) {
    (void)co_await typed(r, std::move(name), log);
}

template <typename F>
void run(F body) {
    asio::io_context io;
    // An exception that leaves the body is rethrown from the completion handler and so comes out
    // of io.run() into the test. The call returns only when no work is left, which is why bodies
    // may capture the test's locals by reference.
    asio::co_spawn(io, body, [](std::exception_ptr e) {
        if (e) std::rethrow_exception(e);
    });
    io.run();
}

// The same races through Asio's `||`, whose results and order of events
// `either` must keep.
TEST(Either, WinsAndLosesAsAsiosOrDoes) {
    using R = Racer;
    using E = Racer::Ends;
    struct Case {
        const char* name;
        R a, b;
    };
    // A throw does not end the race. In the third case the first racer throws at 10ms, the second
    // carries on and wins at 50ms, and the log reads "a threw", "b done".
    const Case cases[] = {
        {"the first finishes first", {10ms}, {200ms}},
        {"the second finishes first", {200ms}, {10ms}},
        {"the first throws, the second wins later", {10ms, E::throws}, {50ms}},
        {"the second throws, the first wins later", {50ms}, {10ms, E::throws}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> ours, asios;
        // 9 is no racer's index, so a race that never stored a winner stands out from one that
        // did.
        std::size_t our_index = 9, asio_index = 9;
        std::string our_value, asio_value;
        run([&]() -> asio::awaitable<void> {
            auto won = co_await either(typed(c.a, "a", ours), untyped(c.b, "b", ours));
            our_index = won.index();
            // Only the first racer yields a string, and std::get throws if another alternative is
            // held, so the index is tested first.
            if (won.index() == 0) our_value = std::get<0>(won);
        });
        run([&]() -> asio::awaitable<void> {
            using namespace asio::experimental::awaitable_operators;
            auto won = co_await (typed(c.a, "a", asios) || untyped(c.b, "b", asios));
            asio_index = won.index();
            if (won.index() == 0) asio_value = std::get<0>(won);
        });
        EXPECT_EQ(our_index, asio_index) << c.name;
        EXPECT_EQ(our_value, asio_value) << c.name;
        // The loser was cancelled and awaited before the race returned.
        EXPECT_EQ(ours, asios) << c.name;
        // Two equal logs could both lack the loser; the count makes sure that both racers recorded
        // an ending.
        EXPECT_EQ(ours.size(), 2u) << c.name;
    }
}

TEST(Either, ThreeRacersAndTheWinnersValue) {
    std::vector<std::string> log;
    std::size_t index = 9;
    std::string value;
    run([&]() -> asio::awaitable<void> {
        // The third racer finishes at 10ms, long before the others' 200ms, so the winner has index
        // 2 and its string is read from that alternative. The two losers are then logged as
        // cancelled in argument order.
        auto won = co_await either(untyped({200ms}, "a", log), typed({200ms}, "b", log), typed({10ms}, "c", log));
        index = won.index();
        value = std::get<2>(won);
    });
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(value, "c");
    EXPECT_EQ(log, (std::vector<std::string>{"c done", "a cancelled", "b cancelled"}));
}

TEST(Either, WhenEveryRacerThrowsTheRaceThrows) {
    std::vector<std::string> log;
    bool threw = false;
    run([&]() -> asio::awaitable<void> {
        // Caught inside the body, so it does not reach the rethrow in run. The first throw at 10ms
        // leaves the second racer running until its own at 20ms, and only then does the race fail;
        // neither is logged as cancelled.
        try {
            co_await either(typed({10ms, Racer::Ends::throws}, "a", log),
                            untyped({20ms, Racer::Ends::throws}, "b", log));
        } catch (const std::exception&) {
            threw = true;
        }
    });
    EXPECT_TRUE(threw);
    EXPECT_EQ(log, (std::vector<std::string>{"a threw", "b threw"}));
}

}  // namespace
}  // namespace vantor::runtime
