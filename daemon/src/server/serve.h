#pragma once

// The daemon's serve loop. Include only in the daemon's entry: it brings in
// Asio.

#include <boost/asio/awaitable.hpp>

#include <filesystem>
#include <memory>

#include "platform/io_error.h"
#include "server/watch.h"

namespace vantor::server {

// Set once, from the standard-input watcher (through the run time), when the
// daemon's input has ended.
using EndOfInput = Watch<bool>;

inline constexpr std::size_t kMaxConnections = 16;

// Locks the data directory, listens on its socket and serves connections
// until the end of input or the `shutdown` command; then stops in order.
boost::asio::awaitable<platform::IoResult<void>> serve(std::filesystem::path data_dir,
                                                       std::shared_ptr<EndOfInput> end_of_input);

}  // namespace vantor::server
