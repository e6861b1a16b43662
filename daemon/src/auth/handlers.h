#pragma once

#include <memory>

namespace vantor::server {
class Dispatcher;
}

namespace vantor::auth {

class AuthService;

// Sign-in, sign-out, the account stream and private versions.
void register_handlers(server::Dispatcher& dispatcher, std::shared_ptr<AuthService> account);

}  // namespace vantor::auth
