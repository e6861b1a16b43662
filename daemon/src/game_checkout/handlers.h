#pragma once

#include <memory>

namespace vantor::server {
class Dispatcher;
}
namespace vantor::game_page {
class AccountSessions;
}

namespace vantor::game_checkout {

class CheckoutStore;

// The checkout stream and the checkout actions.
void register_handlers(server::Dispatcher& dispatcher, std::shared_ptr<CheckoutStore> checkout,
                       std::shared_ptr<game_page::AccountSessions> sessions);

}  // namespace vantor::game_checkout
