#include "runtime/watch.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <optional>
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

// A wait until a condition looks once at the start and once per
// publication: one that leaves the condition false waits for the next,
// rather than waking the wait at once. It ends when the condition holds, or
// when the publisher goes away first.
TEST(Watch, UntilLooksOncePerPublicationAndEndsWhenItHolds) {
    asio::io_context io;
    auto channel = std::make_unique<Watch<int>>(0);
    // Bounded: a wait that woke at once would look without end.
    int looks = 0, later_looks = 0;
    std::optional<bool> held, gone;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            auto receiver = channel->subscribe();
            held = co_await receiver.until([&] { return ++looks > 100 || channel->current() == 3; });
            auto later = channel->subscribe();
            gone = co_await later.until([&] { return ++later_looks > 100; });
        },
        asio::detached);
    // Each publication in a turn of its own, after the wait has looked.
    for (int value = 1; value <= 3; ++value) {
        io.restart();
        io.poll();
        channel->publish(value);
    }
    io.restart();
    io.poll();
    ASSERT_TRUE(held);
    EXPECT_TRUE(*held);
    EXPECT_EQ(looks, 4);  // at the start, then once for each of 1, 2 and 3
    EXPECT_FALSE(gone);   // still waiting, after its first look
    EXPECT_EQ(later_looks, 1);
    channel.reset();
    io.restart();
    io.run();
    ASSERT_TRUE(gone);
    EXPECT_FALSE(*gone);
    EXPECT_EQ(later_looks, 2);  // once more when the publisher went away
}

}  // namespace
}  // namespace vantor::runtime
