/*
 * Connects the dispatcher to the checkout store with a snapshot stream and a handler for the
 * player's actions. The registered functions hold shared pointers, so the store and the sessions
 * live as long as they do.
 */
#include "game_checkout/handlers.h"

#include "game_checkout/answer.h"
#include "game_checkout/checkout.h"
#include "game_page/game_page.h"
#include "server/dispatcher.h"

namespace vantor::game_checkout {

namespace asio = boost::asio;
using protocol::CommandKind;
using protocol::Response;

void register_handlers(server::Dispatcher& dispatcher, std::shared_ptr<CheckoutStore> checkout,
                       std::shared_ptr<game_page::AccountSessions> sessions) {
    dispatcher.add_stream(CommandKind::game_checkout_watch,
                          {&checkout->snapshots(), false, nullptr, [checkout] { return checkout->subscribe(); }});
    // Tells whether the signed-in user is the given player; no sessions object or no session means
    // no. The id is a view read after the wait, so the caller must keep its text alive until then.
    auto live = std::make_shared<const SessionLive>([sessions](std::string_view player_id) -> asio::awaitable<bool> {
        if (!sessions) co_return false;
        const auto session = co_await sessions->current_session();
        co_return session && session->user_id == player_id;
    });
    dispatcher.on_request<protocol::command::GameCheckout>(
        [checkout, live](const protocol::command::GameCheckout& command) -> asio::awaitable<Response> {
            // The command is copied: the connection's buffer does not outlive the first wait.
            const protocol::command::GameCheckout held = command;
            auto snapshot = co_await handle_game_checkout(*checkout, *live, held.player_id, held.action);
            // A refused action is still a normal response, carrying the problem code.
            if (!snapshot) co_return protocol::response::GameCheckoutRejected{.problem = snapshot.error()};
            co_return protocol::response::GameCheckout{.checkout = std::move(*snapshot)};
        });
}

}  // namespace vantor::game_checkout
