/*
 * Registers the coroutine that answers a web game command, turning a Launch into a WebGame
 * response and a Problem into GamePageRejected.
 */
#include "web_game/handlers.h"

#include "protocol/response.h"
#include "server/dispatcher.h"
#include "web_game/launch.h"

namespace vantor::web_game {

void register_handlers(server::Dispatcher& dispatcher, game_page::StoreServices services) {
    // The coroutine reads the services through this closure, so the closure must outlive each
    // running request.
    dispatcher.on_request<protocol::command::WebGame>(
        [services = std::move(services)](
            const protocol::command::WebGame& command) -> boost::asio::awaitable<protocol::Response> {
            auto launch = co_await handle_web_game(services, command);
            if (!launch) co_return protocol::response::GamePageRejected{.problem = launch.error()};
            co_return protocol::response::WebGame{.launch = std::move(*launch)};
        });
}

}  // namespace vantor::web_game
