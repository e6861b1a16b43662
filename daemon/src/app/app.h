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

// The environment variable through which the desktop program, starting its
// daemon, says that a store window is about to ask for the store home.
inline constexpr const char* kStoreReadAheadVariable = "VANTOR_STORE_READ_AHEAD";

// Whether the variable says so; it is then removed, so that no game the
// daemon starts inherits it. Called before any thread of the process starts.
bool take_store_read_ahead();

// Creates every service and registers every command's handler; the
// services' own tasks run on `executor`. `started`, when given, is handed
// the game services once they exist. With `read_ahead_store` the store
// home's first reads go out at once, for the window's first asks.
platform::IoResult<std::unique_ptr<server::Features>> start(
    const std::filesystem::path& data_dir, server::Dispatcher& dispatcher, const boost::asio::any_io_executor& executor,
    const std::function<void(const GameServices&)>& started = {}, bool read_ahead_store = false);

// The local clean-up after the platform has signed the player out of every
// device: social first, then the running games. Never fails; the caller
// bounds it.
boost::asio::awaitable<void> sign_out_features(std::shared_ptr<social::Social> social,
                                               std::shared_ptr<library::Library> library);

}  // namespace vantor::app
