#include "runtime/watch.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <string>
#include <vector>

namespace vantor::runtime {
namespace {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;

TEST(Watch, BurstsReachAFollowerAsTheNewestValue) {
    asio::io_context io;
    auto channel = std::make_unique<Watch<std::string>>("first");
    std::vector<std::string> seen;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            auto receiver = channel->subscribe();
            seen.push_back(receiver.borrow_and_update());
            while (co_await receiver.changed()) seen.push_back(receiver.borrow_and_update());
            seen.push_back("publisher gone");
        },
        asio::detached);
    asio::post(io, [&] {
        // Three publications before the follower runs again: one change.
        channel->publish("second");
        channel->publish("third");
        channel->publish("fourth");
        asio::post(io, [&] { channel.reset(); });
    });
    io.run();
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "fourth", "publisher gone"}));
}

TEST(Watch, AWaitThatLosesARaceEnds) {
    asio::io_context io;
    Watch<bool> flag(false);
    int outcome = -1;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            auto receiver = flag.subscribe();
            asio::steady_timer timer(io, std::chrono::milliseconds(10));
            auto result = co_await (receiver.changed() || timer.async_wait(asio::use_awaitable));
            outcome = static_cast<int>(result.index());
        },
        asio::detached);
    io.run();
    EXPECT_EQ(outcome, 1);  // the timer won, and the wait on the flag did not hang
    // A value published before the wait is seen at once.
    auto receiver = flag.subscribe();
    flag.publish(true);
    EXPECT_TRUE(receiver.has_changed());
}

// Waits that lose their races leave nothing behind, however many there are,
// and a wait under way is still woken by a publication.
TEST(Watch, LostWaitsLeaveNoWaiterBehind) {
    asio::io_context io;
    Watch<int> channel(0);
    std::size_t lost = 0;
    std::size_t waiting_meanwhile = 0;
    bool woken = false;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            auto receiver = channel.subscribe();
            for (int i = 0; i < 5000; ++i) {
                asio::steady_timer now(io, std::chrono::steady_clock::time_point::min());
                auto result = co_await (receiver.changed() || now.async_wait(asio::use_awaitable));
                if (result.index() == 1) ++lost;
            }
            asio::post(io, [&] {
                waiting_meanwhile = channel.waiting();
                channel.publish(1);
            });
            woken = co_await receiver.changed();
        },
        asio::detached);
    io.run();
    EXPECT_EQ(lost, 5000u);
    EXPECT_EQ(waiting_meanwhile, 1u);
    EXPECT_TRUE(woken);
    EXPECT_EQ(channel.waiting(), 0u);
}

}  // namespace
}  // namespace vantor::runtime
