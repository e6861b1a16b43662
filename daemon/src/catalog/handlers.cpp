#include "catalog/handlers.h"

#include "catalog/catalog.h"
#include "server/dispatcher.h"

namespace vantor::catalog {

using protocol::CommandKind;

namespace {

boost::asio::awaitable<protocol::Response> answer(const protocol::Command& command, PublicCatalog client) {
    auto answer = co_await handle_catalog_request(command, client);
    if (!answer) co_return protocol::rejected_answer(protocol::RejectedCode::catalog_unavailable);
    co_return std::move(*answer);
}

}  // namespace

void register_handlers(server::Dispatcher& dispatcher, const PublicCatalog& catalog) {
    for (auto kind : {CommandKind::catalog, CommandKind::artwork, CommandKind::game_detail, CommandKind::ideas,
                      CommandKind::game_comments, CommandKind::game_updates, CommandKind::store_items,
                      CommandKind::passport_artwork}) {
        dispatcher.add_request(kind, [catalog](const protocol::Command& command) { return answer(command, catalog); });
    }
}

}  // namespace vantor::catalog
