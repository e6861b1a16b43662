// The queue between a sequence's handler and the connection's writes: the
// handler waits while it is full, the writer drains it after it closes, and
// a writer that leaves releases the handler.

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "server/answer_queue.h"

namespace vantor::server {
namespace {

namespace asio = boost::asio;
using protocol::Response;

Response answer(std::uint32_t n) { return protocol::response::Ready{.version = n}; }

TEST(AnswerQueue, TheHandlerWaitsWhileItIsFull) {
    asio::io_context io;
    // Room for two answers: pushes 1 and 2 complete at once and push 3 suspends.
    AnswerQueue queue(2);
    int pushed = 0;
    bool last_taken = true;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            for (std::uint32_t n = 1; n <= 5; ++n) {
                Response next = answer(n);
                last_taken = co_await queue.push(next);
                ++pushed;
            }
            queue.close();
        },
        asio::detached);
    // poll() runs what is ready and returns instead of blocking. The suspended handler still
    // counts as work for the context, so the later run() needs no restart().
    io.poll();
    EXPECT_EQ(pushed, 2) << "the third waits for room";
    EXPECT_EQ(queue.size(), 2u);

    std::vector<std::uint32_t> taken;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            // An empty result from pop ends the loop. It comes only after the queue is closed and
            // its last answer has been taken.
            while (auto next = co_await queue.pop())
                taken.push_back(std::get<protocol::response::Ready>(*next).version);
        },
        asio::detached);
    io.run();
    EXPECT_EQ(taken, (std::vector<std::uint32_t>{1, 2, 3, 4, 5})) << "in order, all of them after the close";
    // Overwritten by each push, so this speaks for the fifth one only.
    EXPECT_TRUE(last_taken);
}

TEST(AnswerQueue, AWriterThatLeavesReleasesTheHandler) {
    asio::io_context io;
    AnswerQueue queue(1);
    std::vector<bool> results;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            for (std::uint32_t n = 1; n <= 3; ++n) {
                Response next = answer(n);
                results.push_back(co_await queue.push(next));
            }
        },
        asio::detached);
    io.poll();
    // With room for one, the first push has returned and the second is suspended, so only one
    // result exists yet.
    EXPECT_EQ(results, (std::vector<bool>{true}));
    queue.drop_receiver();
    io.run();
    // The second push is woken with false, and the third gets false without waiting for room that
    // nobody would make.
    EXPECT_EQ(results, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(queue.size(), 0u) << "what was queued is dropped";
}

}  // namespace
}  // namespace vantor::server
