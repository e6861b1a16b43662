#include "catalog/handlers.h"

#include "auth/game_page.h"
#include "catalog/catalog.h"
#include "catalog/checks.h"
#include "server/dispatcher.h"

namespace vantor::catalog {

namespace asio = boost::asio;
using protocol::CommandKind;
using Answer = platform::IoResult<protocol::Response>;

namespace {

// The read as the signed-in player when `player_id` names the active
// session's player and it stands throughout; otherwise anonymously.
template <typename T, typename MakeRead>
asio::awaitable<Read<T>> read_as(game_page::AccountSessions& account, const std::optional<std::string>& player_id,
                                 const PublicCatalog& catalog, MakeRead make_read) {
    if (player_id) {
        auto signed_in = co_await game_page::with_player_session<Read<T>>(
            account, *player_id, [&](const json::SecretText& token) -> asio::awaitable<Read<T>> {
                const PublicCatalog copy = catalog.with_access_token(token.view());
                co_return co_await make_read(copy);
            });
        if (signed_in) co_return std::move(*signed_in);
    }
    co_return co_await make_read(catalog);
}

asio::awaitable<Answer> detail_answer(const protocol::command::GameDetail& command, const PublicCatalog& catalog,
                                      game_page::AccountSessions& account, const LibraryRefresh& library) {
    auto detail = co_await read_as<Detail>(account, command.player_id, catalog,
                                           [&](const PublicCatalog& client) -> asio::awaitable<Read<Detail>> {
                                               co_return co_await client.game_detail(command.game);
                                           });
    if (!detail) co_return std::unexpected(detail.error());
    if (library.game) library.game(detail->game);
    co_return protocol::response::GameDetail{.detail = std::move(*detail)};
}

}  // namespace

asio::awaitable<Answer> handle_catalog_request(const protocol::Command& command, const PublicCatalog& catalog,
                                               game_page::AccountSessions& account, const LibraryRefresh& library) {
    if (const auto* shelf = std::get_if<protocol::command::Catalog>(&command)) {
        auto page = co_await catalog.catalog(shelf->cursor, shelf->shelf);
        if (!page) co_return std::unexpected(page.error());
        if (library.page) library.page(*page);
        co_return protocol::response::Catalog{.page = std::move(*page)};
    }
    if (const auto* detail = std::get_if<protocol::command::GameDetail>(&command))
        co_return co_await detail_answer(*detail, catalog, account, library);
    // The other reads are not served yet: their answer is the rejection.
    co_return std::unexpected(invalid_response());
}

asio::awaitable<protocol::Response> race_catalog_request(const protocol::Command& command, const PublicCatalog& catalog,
                                                         game_page::AccountSessions& account,
                                                         const LibraryRefresh& library) {
    auto answer = co_await handle_catalog_request(command, catalog, account, library);
    if (!answer) co_return protocol::rejected_answer(protocol::RejectedCode::catalog_unavailable);
    co_return std::move(*answer);
}

void register_handlers(server::Dispatcher& dispatcher, const PublicCatalog& catalog,
                       std::shared_ptr<game_page::AccountSessions> account, LibraryRefresh library) {
    for (auto kind : {CommandKind::catalog, CommandKind::artwork, CommandKind::game_detail, CommandKind::ideas,
                      CommandKind::game_comments, CommandKind::game_updates, CommandKind::store_items,
                      CommandKind::passport_artwork}) {
        // The server races every request against its shutdown flag.
        dispatcher.add_request(kind, [catalog, account, library](const protocol::Command& command) {
            return race_catalog_request(command, catalog, *account, library);
        });
    }
}

}  // namespace vantor::catalog
