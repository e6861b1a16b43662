#pragma once

#include <memory>

namespace vantor::server {
class Dispatcher;
}
namespace vantor::auth {
class AuthService;
}

namespace vantor::purchases {

// `purchases`: a page of the player's receipts, or one purchase's refunds.
void register_handlers(server::Dispatcher& dispatcher, std::shared_ptr<auth::AuthService> account);

}  // namespace vantor::purchases
