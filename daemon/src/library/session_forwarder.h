#pragma once

// The companions of a long task (an install, a launch, a storage move):
// small tasks beside it that forward its stop signal and the end of the
// player's session to it, aborted when the task ends.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/cancellation_signal.hpp>

#include <functional>
#include <memory>

#include "runtime/watch.h"

namespace vantor::library {

// A companion task, aborted by `abort` (or left to end on its own).
class Companion {
public:
    void start(const boost::asio::any_io_executor& executor, boost::asio::awaitable<void> work);
    void abort();

private:
    // Shared with the running companion: its slot must outlive it.
    std::shared_ptr<boost::asio::cancellation_signal> signal_ = std::make_shared<boost::asio::cancellation_signal>();
};

// Calls `raise` once the task's stop signal reads true. A signal whose
// senders are all gone can no longer ask for a stop: nothing is called.
boost::asio::awaitable<void> forward_stop(runtime::Watch<bool>::Receiver signal, std::function<void()> raise);

// Calls `raise` once the session's end signal changes or its channel closes
// (at once when it already reads true); an aborted forwarder calls nothing.
boost::asio::awaitable<void> forward_session_end(runtime::Watch<bool>::Receiver ended, std::function<void()> raise);

}  // namespace vantor::library
