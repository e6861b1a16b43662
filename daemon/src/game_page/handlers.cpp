#include "game_page/handlers.h"

#include "game_page/discovery.h"
#include "protocol/response.h"
#include "server/dispatcher.h"

namespace vantor::game_page {

void register_handlers(server::Dispatcher& dispatcher, StoreServices services) {
    dispatcher.on_request<protocol::command::Discovery>(
        [services = std::move(services)](
            const protocol::command::Discovery& command) -> boost::asio::awaitable<protocol::Response> {
            auto result = co_await handle_discovery(services, command);
            if (!result) co_return protocol::response::GamePageRejected{.problem = result.error()};
            co_return protocol::response::Discovery{.discovery = std::move(*result)};
        });
}

}  // namespace vantor::game_page
