#pragma once

// Blocking work that a task's stop signal can interrupt: the signal lives
// on the run time's thread, so the work reads a flag that follows it.
// Include only in download code that already uses Asio.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <memory>
#include <type_traits>

#include "download/hash.h"
#include "runtime/blocking.h"
#include "runtime/either.h"
#include "runtime/watch.h"

namespace vantor::download {

// Raises the flag once the signal reads true; never completes by itself.
boost::asio::awaitable<void> follow_stop(runtime::Watch<bool>::Receiver stop, std::shared_ptr<StopFlag> flag);

// Runs `work(flag)` on the blocking pool; the flag rises with the signal.
template <typename F>
boost::asio::awaitable<std::invoke_result_t<F&, const StopFlag&>> run_stoppable(const runtime::Watch<bool>& stop,
                                                                                F work) {
    using Result = std::invoke_result_t<F&, const StopFlag&>;
    auto flag = std::make_shared<StopFlag>(stop.current());
    auto job = [flag, work = std::move(work)]() mutable -> Result { return work(*flag); };
    auto done = co_await runtime::either(runtime::run_blocking(std::move(job)), follow_stop(stop.subscribe(), flag));
    co_return std::get<0>(std::move(done));
}

}  // namespace vantor::download
