#pragma once

// Blocking file work, run off the run time's one thread so that no
// connection waits behind a slow disk. Include only in daemon code that
// already uses Asio.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <type_traits>
#include <utility>

namespace vantor::runtime {

// The process's pool for blocking work, made on first use; it is joined
// when the process ends normally, after the work under way has finished.
boost::asio::thread_pool& blocking_pool();

// Runs `work` on the blocking pool and resumes the caller on its own
// executor with the result (or the exception) of `work`.
template <typename F>
boost::asio::awaitable<std::invoke_result_t<F&>> run_blocking(F work) {
    using Result = std::invoke_result_t<F&>;
    // Named: g++ 12 destroys a lambda temporary of a co_await expression
    // twice, which breaks captures that own something.
    auto task = [work = std::move(work)]() mutable -> boost::asio::awaitable<Result> { co_return work(); };
    co_return co_await boost::asio::co_spawn(blocking_pool().get_executor(), std::move(task),
                                             boost::asio::use_awaitable);
}

}  // namespace vantor::runtime
