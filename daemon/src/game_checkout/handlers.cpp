#include "game_checkout/handlers.h"

#include "game_checkout/checkout.h"
#include "server/dispatcher.h"

namespace vantor::game_checkout {

using protocol::CommandKind;

void register_handlers(server::Dispatcher& dispatcher, std::shared_ptr<CheckoutStore> checkout) {
    dispatcher.add_stream(CommandKind::game_checkout_watch,
                          {&checkout->snapshots(), false, nullptr, [checkout] { return checkout->subscribe(); }});
    dispatcher.add_answer(CommandKind::game_checkout,
                          protocol::response::GameCheckoutRejected{.problem = Problem::unavailable});
}

}  // namespace vantor::game_checkout
