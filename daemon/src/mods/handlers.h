#pragma once

#include <memory>

namespace vantor::server {
class Dispatcher;
}
namespace vantor::auth {
class AuthService;
}

namespace vantor::mods {

class Manager;

// The mod command; actions other than `status` need a signed-in player.
void register_handlers(server::Dispatcher& dispatcher, std::shared_ptr<Manager> mods,
                       std::shared_ptr<auth::AuthService> account);

}  // namespace vantor::mods
