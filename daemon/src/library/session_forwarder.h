#pragma once

// The companion of a long task (an install, a launch, a storage move) that
// stops the task once the player's session ends.

#include <boost/asio/awaitable.hpp>

#include <functional>

#include "runtime/watch.h"

namespace vantor::library {

// Calls `raise` once the session's end signal changes or its channel closes
// (at once when it already reads true); an aborted forwarder calls nothing.
boost::asio::awaitable<void> forward_session_end(runtime::Watch<bool>::Receiver ended, std::function<void()> raise);

}  // namespace vantor::library
