#pragma once

// The companion of a game's task that stops the task once the player's
// session ends.

#include <boost/asio/awaitable.hpp>

#include <memory>

#include "runtime/watch.h"

namespace vantor::library {

// Raises `stop` once the session's end signal changes or its channel
// closes (at once when it already reads true); an aborted forwarder raises
// nothing.
boost::asio::awaitable<void> forward_session_end(runtime::Watch<bool>::Receiver cancel,
                                                 std::shared_ptr<runtime::Watch<bool>> stop);

}  // namespace vantor::library
