/*
 * Connects the passport command to the dispatcher. Each command is passed to the feature's
 * coroutine, and the result becomes either a page response or a rejection with its problem.
 */
#include "passport/handlers.h"

#include "passport/passport.h"
#include "protocol/response.h"
#include "server/dispatcher.h"

namespace vantor::passport {

void register_handlers(server::Dispatcher& dispatcher, game_page::StoreServices services) {
    // The handler keeps its own copy of the services and lends it to each run by reference, so it
    // must outlive them.
    dispatcher.on_request<protocol::command::Passport>(
        [services = std::move(services)](
            const protocol::command::Passport& command) -> boost::asio::awaitable<protocol::Response> {
            auto page = co_await handle_passport(services, command);
            if (!page) co_return protocol::response::PassportRejected{.problem = page.error()};
            co_return protocol::response::Passport{.passport = std::move(*page)};
        });
}

}  // namespace vantor::passport
