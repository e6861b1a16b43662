/*
 * Connects the front-page command to handle_front_page and maps its result to one of two protocol
 * responses: the page, or a rejection carrying the Problem.
 */
#include "front_page/handlers.h"

#include "catalog/catalog.h"
#include "protocol/response.h"
#include "server/dispatcher.h"

namespace vantor::front_page {

void register_handlers(server::Dispatcher& dispatcher, game_page::StoreServices services,
                       const catalog::PublicCatalog& catalog, LibraryRefresh library) {
    // The closure owns its values, with catalog copied although it arrives by reference, because
    // requests come after this function has returned. The coroutine reads them through the
    // closure, which must therefore outlive it.
    dispatcher.on_request<protocol::command::FrontPage>(
        [services = std::move(services), catalog, library = std::move(library)](
            const protocol::command::FrontPage& command) -> boost::asio::awaitable<protocol::Response> {
            auto page = co_await handle_front_page(services, catalog, library, command);
            if (!page) co_return protocol::response::GamePageRejected{.problem = page.error()};
            co_return protocol::response::FrontPage{.page = std::move(*page)};
        });
}

}  // namespace vantor::front_page
