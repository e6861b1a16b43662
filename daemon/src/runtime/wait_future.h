#pragma once

// A thread outside the run time waiting for work it handed to the run time:
// the wait ends when the work is done, or when the run time has stopped and
// the work will never run.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <future>

namespace vantor::runtime {

// True once `future` is ready; false when the run time of `executor` stopped
// first.
template <typename T>
bool wait_unless_stopped(std::future<T>& future, const boost::asio::any_io_executor& executor) {
    const auto* target = executor.target<boost::asio::io_context::executor_type>();
    boost::asio::io_context* io = target != nullptr ? &target->context() : nullptr;
    while (future.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        if (io != nullptr && io->stopped()) return false;
    }
    return true;
}

}  // namespace vantor::runtime
