#include "game_page/handlers.h"

#include "game_page/discovery.h"
#include "game_page/store_events.h"
#include "protocol/response.h"
#include "server/dispatcher.h"

namespace vantor::game_page {

void register_handlers(server::Dispatcher& dispatcher, StoreServices services) {
    auto events = std::make_shared<store_events::StoreEventsState>(auth::system_clock());
    dispatcher.on_request<protocol::command::StoreEvents>(
        [services,
         events](const protocol::command::StoreEvents& command) -> boost::asio::awaitable<protocol::Response> {
            auto result = co_await store_events::handle_store_events(services, *events, command);
            if (!result) co_return protocol::response::GamePageRejected{.problem = result.error()};
            co_return protocol::response::StoreEvents{};
        });
    dispatcher.on_request<protocol::command::Discovery>(
        [services = std::move(services)](
            const protocol::command::Discovery& command) -> boost::asio::awaitable<protocol::Response> {
            auto result = co_await handle_discovery(services, command);
            if (!result) co_return protocol::response::GamePageRejected{.problem = result.error()};
            co_return protocol::response::Discovery{.discovery = std::move(*result)};
        });
}

}  // namespace vantor::game_page
