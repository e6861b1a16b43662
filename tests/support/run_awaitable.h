#pragma once

// Runs one awaitable to its end on a run time of its own and gives back what
// it returned (or throws what it threw).

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace vantor::testing {

template <typename T>
T run_awaitable(boost::asio::awaitable<T> work) {
    boost::asio::io_context io;
    auto future = boost::asio::co_spawn(io, std::move(work), boost::asio::use_future);
    io.run();
    return future.get();
}

// Starts `work` on `io` and runs what is ready now; what it returned when it
// has ended by then, else nothing. Tasks it started may wait on.
template <typename T>
std::optional<T> poll_awaitable(boost::asio::io_context& io, boost::asio::awaitable<T> work) {
    auto result = std::make_shared<std::optional<T>>();
    boost::asio::co_spawn(io, std::move(work), [result](std::exception_ptr e, T value) {
        if (e) std::rethrow_exception(e);
        *result = std::move(value);
    });
    io.restart();
    io.poll();
    return std::move(*result);
}

// The same for work without a result: whether it has ended.
inline bool poll_awaitable(boost::asio::io_context& io, boost::asio::awaitable<void> work) {
    auto ended = std::make_shared<bool>(false);
    boost::asio::co_spawn(io, std::move(work), [ended](std::exception_ptr e) {
        if (e) std::rethrow_exception(e);
        *ended = true;
    });
    io.restart();
    io.poll();
    return *ended;
}

// Runs what is ready on `io`, and what that makes ready, until nothing is:
// after a fake clock's advance, every sleeper it woke has had its turn.
inline std::size_t run_ready(boost::asio::io_context& io) {
    io.restart();
    return io.poll();
}

// Runs `io` until `done()` holds, for at most `bound`: a busy machine may be
// slow to run what a test waits for, so a test waits for the event itself
// rather than for a span. Whether it held.
template <typename Done>
bool run_until(boost::asio::io_context& io, Done done, std::chrono::seconds bound = std::chrono::seconds(10)) {
    const auto limit = std::chrono::steady_clock::now() + bound;
    while (!done() && std::chrono::steady_clock::now() < limit) {
        // Out of work, the context stops: what it waits for may come from
        // another thread.
        if (io.stopped()) io.restart();
        io.run_one_for(std::chrono::milliseconds(20));
    }
    return done();
}

}  // namespace vantor::testing
