#include "game_checkout/checkout.h"

namespace vantor::game_checkout {

// No prompt is pending.
CheckoutStore::CheckoutStore() : snapshots_(protocol::response::GameCheckout{.checkout = Snapshot{}}) {}

std::shared_ptr<CheckoutStore> CheckoutStore::create(std::filesystem::path) {
    return std::make_shared<CheckoutStore>();
}

}  // namespace vantor::game_checkout
