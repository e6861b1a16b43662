/*
 * Binds the store commands to their handlers and turns each outcome into a protocol response. A
 * problem becomes the same rejection for all of them, while a success is moved into the response
 * type of its own command. The handlers own their copies of the services, so they do not depend on
 * the caller's object after registration.
 */
#include "game_page/handlers.h"

#include "game_page/discovery.h"
#include "game_page/library_games.h"
#include "game_page/page.h"
#include "game_page/remix.h"
#include "game_page/store_events.h"
#include "protocol/response.h"
#include "server/dispatcher.h"

namespace vantor::game_page {

void register_handlers(server::Dispatcher& dispatcher, StoreServices services) {
    // Created once per registration and shared through the captured pointer, so successive store
    // event requests work on the same state instead of starting afresh.
    auto events = std::make_shared<store_events::StoreEventsState>(auth::system_clock());
    dispatcher.on_request<protocol::command::StoreEvents>(
        [services,
         events](const protocol::command::StoreEvents& command) -> boost::asio::awaitable<protocol::Response> {
            // The state is passed by reference; the captured pointer keeps it alive as long as the
            // lambda itself exists, which must therefore outlast the coroutine.
            auto result = co_await store_events::handle_store_events(services, *events, command);
            if (!result) co_return protocol::response::GamePageRejected{.problem = result.error()};
            // Success carries no data here, so the empty response is the acknowledgement.
            co_return protocol::response::StoreEvents{};
        });
    dispatcher.on_request<protocol::command::GamePage>(
        [services](const protocol::command::GamePage& command) -> boost::asio::awaitable<protocol::Response> {
            auto result = co_await handle_game_page(services, command);
            if (!result) co_return protocol::response::GamePageRejected{.problem = result.error()};
            co_return protocol::response::GamePage{.page = std::move(*result)};
        });
    dispatcher.on_request<protocol::command::SavedGames>(
        [services](const protocol::command::SavedGames& command) -> boost::asio::awaitable<protocol::Response> {
            auto result = co_await handle_saved_games(services, command);
            if (!result) co_return protocol::response::GamePageRejected{.problem = result.error()};
            co_return protocol::response::SavedGames{.saved = std::move(*result)};
        });
    dispatcher.on_request<protocol::command::Remix>(
        [services](const protocol::command::Remix& command) -> boost::asio::awaitable<protocol::Response> {
            auto result = co_await handle_remix(services, command);
            if (!result) co_return protocol::response::GamePageRejected{.problem = result.error()};
            // The grant is wrapped as a JSON tree, unlike the typed records of the other
            // responses.
            co_return protocol::response::Remix{.grant = json::TreeValue(std::move(*result))};
        });
    // This registration moves the services away instead of copying them, so it has to stay last: a
    // handler added below it would capture a moved-from object.
    dispatcher.on_request<protocol::command::Discovery>(
        [services = std::move(services)](
            const protocol::command::Discovery& command) -> boost::asio::awaitable<protocol::Response> {
            auto result = co_await handle_discovery(services, command);
            if (!result) co_return protocol::response::GamePageRejected{.problem = result.error()};
            co_return protocol::response::Discovery{.discovery = std::move(*result)};
        });
}

}  // namespace vantor::game_page
