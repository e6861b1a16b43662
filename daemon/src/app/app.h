#pragma once

// The daemon's features: their services created in start-up order, their
// handlers registered, and the services stopped in shutdown order.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <filesystem>
#include <memory>

#include "platform/io_error.h"
#include "server/serve.h"

namespace vantor::social {
class Social;
}
namespace vantor::library {
class Library;
}

namespace vantor::app {

// Creates every service and registers every command's handler; the
// services' own tasks run on `executor`.
platform::IoResult<std::unique_ptr<server::Features>> start(const std::filesystem::path& data_dir,
                                                            server::Dispatcher& dispatcher,
                                                            const boost::asio::any_io_executor& executor);

// The local clean-up after the platform has signed the player out of every
// device: social first, then the running games. Never fails; the caller
// bounds it.
boost::asio::awaitable<void> sign_out_features(std::shared_ptr<social::Social> social,
                                               std::shared_ptr<library::Library> library);

}  // namespace vantor::app
