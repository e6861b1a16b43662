#include "runtime/blocking.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_future.hpp>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace vantor::runtime {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

TEST(Blocking, WorkRunsOffTheRunTimeWhichKeepsServing) {
    asio::io_context io(1);
    std::atomic<bool> release{false};
    std::thread::id worker;
    bool timer_fired_while_blocked = false;

    // The blocking work waits until a timer on the run time releases it:
    // that only happens when the run time's thread is not the one blocked.
    // Named: a coroutine lambda's captures live in the lambda, which must
    // outlive the coroutine.
    auto block = [&]() -> asio::awaitable<int> {
        int value = co_await run_blocking([&] {
            worker = std::this_thread::get_id();
            while (!release) std::this_thread::sleep_for(1ms);
            return 42;
        });
        // Resumed on the run time's thread.
        EXPECT_TRUE(io.get_executor().running_in_this_thread());
        co_return value;
    };
    auto unblock = [&]() -> asio::awaitable<void> {
        asio::steady_timer timer(io, 20ms);
        co_await timer.async_wait(asio::use_awaitable);
        timer_fired_while_blocked = true;
        release = true;
    };
    auto blocked = asio::co_spawn(io, block(), asio::use_future);
    asio::co_spawn(io, unblock(), asio::use_future);
    io.run();
    EXPECT_EQ(blocked.get(), 42);
    EXPECT_TRUE(timer_fired_while_blocked);
    EXPECT_NE(worker, std::this_thread::get_id());
}

TEST(Blocking, VoidWorkAndExceptionsReachTheCaller) {
    asio::io_context io(1);
    bool ran = false;
    auto done = asio::co_spawn(io, run_blocking([&] { ran = true; }), asio::use_future);
    auto failed =
        asio::co_spawn(io, run_blocking([]() -> int { throw std::runtime_error("disk gone"); }), asio::use_future);
    io.run();
    done.get();
    EXPECT_TRUE(ran);
    EXPECT_THROW(failed.get(), std::runtime_error);
}

}  // namespace
}  // namespace vantor::runtime
