#pragma once

// The daemon's features: their services created in start-up order, their
// handlers registered, and the services stopped in shutdown order.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <filesystem>
#include <functional>
#include <memory>

#include "platform/io_error.h"
#include "server/serve.h"

namespace vantor::social {
class Social;
}
namespace vantor::library {
class Library;
}
namespace vantor::auth {
class AuthService;
}
namespace vantor::game_checkout {
class CheckoutStore;
}

namespace vantor::app {

// The started services that a launched game is wired to.
struct GameServices {
    std::shared_ptr<auth::AuthService> account;
    std::shared_ptr<game_checkout::CheckoutStore> checkout;
    std::shared_ptr<social::Social> social;
};

// Creates every service and registers every command's handler; the
// services' own tasks run on `executor`. `started`, when given, is handed
// the game services once they exist.
platform::IoResult<std::unique_ptr<server::Features>> start(
    const std::filesystem::path& data_dir, server::Dispatcher& dispatcher, const boost::asio::any_io_executor& executor,
    const std::function<void(const GameServices&)>& started = {});

// The local clean-up after the platform has signed the player out of every
// device: social first, then the running games. Never fails; the caller
// bounds it.
boost::asio::awaitable<void> sign_out_features(std::shared_ptr<social::Social> social,
                                               std::shared_ptr<library::Library> library);

}  // namespace vantor::app
