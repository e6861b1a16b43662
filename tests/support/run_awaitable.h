#pragma once

// Runs one awaitable to its end on a run time of its own and gives back what
// it returned (or throws what it threw).

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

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

}  // namespace vantor::testing
