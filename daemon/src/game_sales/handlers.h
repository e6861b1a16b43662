/*
 * Declares the one function that connects the purchase command to the dispatcher, with forward
 * declarations instead of the server and auth headers.
 */
#pragma once

#include <filesystem>
#include <memory>

namespace vantor::server {
class Dispatcher;
}
namespace vantor::auth {
class AuthService;
}

namespace vantor::game_sales {

// `game_purchase`, as the signed-in player.
void register_handlers(server::Dispatcher& dispatcher, std::shared_ptr<auth::AuthService> account,
                       std::filesystem::path data_dir);

}  // namespace vantor::game_sales
