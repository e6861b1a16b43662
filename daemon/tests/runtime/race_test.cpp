/*
 * Each race pits a timed request against a cancel signal inside one io_context, so everything runs
 * on the calling thread and the plain flags need no lock. race() spawns the coroutine, lets the
 * caller's act touch the signal at 10 ms and returns what the request left behind.
 */
#include "runtime/race.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>

namespace vantor::runtime {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// A request that takes `duration` and notes that it ran.
asio::awaitable<int> slow_request(std::chrono::milliseconds duration, bool& started, bool& finished) {
    started = true;
    asio::steady_timer timer(co_await asio::this_coro::executor, duration);
    co_await timer.async_wait(asio::use_awaitable);
    finished = true;
    co_return 5;
}

struct Outcome {
    std::optional<int> result;
    bool started = false;
    bool finished = false;
};

// Runs one race; `act` may raise or drop the signal at 10 ms.
template <typename Act>
Outcome race(std::chrono::milliseconds request_time, bool raise_first, Act act) {
    asio::io_context io;
    // Held by pointer so that act can destroy the signal, not only publish through it, while the
    // receiver lives on.
    auto signal = std::make_unique<CancelSignal>(false);
    auto receiver = signal->subscribe();
    if (raise_first) signal->publish(true);
    Outcome out;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            out.result = co_await race_cancel(receiver, slow_request(request_time, out.started, out.finished));
        },
        asio::detached);
    asio::steady_timer later(io, 10ms);
    later.async_wait([&](auto) { act(signal); });
    // Returns once both the coroutine and the 10 ms timer are done, so act runs even after a 1 ms
    // request has won.
    io.run();
    return out;
}

TEST(RaceCancel, TheSessionEndingStopsTheWait) {
    auto cancelled = race(200ms, false, [](auto& signal) { signal->publish(true); });
    EXPECT_EQ(cancelled.result, std::nullopt);
    EXPECT_TRUE(cancelled.started);
    EXPECT_FALSE(cancelled.finished);  // dropped where it stood

    auto gone = race(200ms, false, [](auto& signal) { signal.reset(); });
    EXPECT_EQ(gone.result, std::nullopt);

    // slow_request is called here too, but an Asio awaitable runs none of its body until it is
    // awaited, so started can stay false.
    auto before = race(1ms, true, [](auto&) {});
    EXPECT_EQ(before.result, std::nullopt);
    EXPECT_FALSE(before.started);  // never sent

    auto completed = race(1ms, false, [](auto&) {});
    EXPECT_EQ(completed.result, 5);
}

}  // namespace
}  // namespace vantor::runtime
