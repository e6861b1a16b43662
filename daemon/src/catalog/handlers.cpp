/*
 * Answers the catalogue commands by turning each one into a read on a PublicCatalog and wrapping
 * the result in the matching protocol response. The closures that register_handlers installs run
 * race_catalog_request, which awaits handle_catalog_request and replaces an error with the
 * rejection. Reads that may depend on the player go through read_as, which chooses between the
 * player's token and an anonymous read; the others use the catalogue as given. Fresh shelf pages
 * and game details are also shown to the LibraryRefresh callbacks before they are moved into the
 * answer.
 */
#include "catalog/handlers.h"

#include "catalog/catalog.h"
#include "catalog/checks.h"
#include "game_page/game_page.h"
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
    // The template argument is the whole Read<T>, so a signed-in read that ran and failed still
    // counts as a result: its error is returned and no anonymous retry follows. Only when the
    // session gives no result at all does control reach the anonymous read at the end.
    if (player_id) {
        auto signed_in = co_await game_page::with_player_session<Read<T>>(
            account, *player_id, [&](const json::SecretText& token) -> asio::awaitable<Read<T>> {
                // The copy lives in this coroutine's frame until the read is finished. The read
                // takes the catalogue by reference, so returning its awaitable without awaiting it
                // here would leave that reference dangling.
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
    // Must come before the return, which moves the detail away. The callback is tested first
    // because calling an empty std::function throws.
    if (library.game) library.game(detail->game);
    co_return protocol::response::GameDetail{.detail = std::move(*detail)};
}

// The player's own pictures are read with the active session's token, if
// there is one; any other picture anonymously.
asio::awaitable<Read<std::string>> artwork_read(const std::string& path, const PublicCatalog& catalog,
                                                game_page::AccountSessions& account) {
    std::optional<std::string> player;
    if (is_me_image_path(path)) {
        // The id is kept as a string of its own, since the session object ends with this
        // statement. read_as then asks for the session again by that id, so a sign-out in between
        // leads to an anonymous read.
        if (auto session = co_await account.current_session()) player = session->user_id;
    }
    co_return co_await read_as<std::string>(account, player, catalog,
                                            [&](const PublicCatalog& client) -> asio::awaitable<Read<std::string>> {
                                                co_return co_await client.artwork(path);
                                            });
}

// A read's payload in its response, or its error.
template <typename T, typename Wrap>
Answer answer_with(Read<T> read, Wrap wrap) {
    // The wrapper runs only on a payload; an error passes through unchanged and is turned into the
    // rejection later, in race_catalog_request.
    if (!read) return std::unexpected(read.error());
    return wrap(std::move(*read));
}

// Shared by the artwork and passport_artwork commands, so both are answered with the same Artwork
// response.
Answer picture_answer(Read<std::string> data) {
    return answer_with(std::move(data),
                       [](std::string d) { return protocol::response::Artwork{.data = std::move(d)}; });
}

}  // namespace

// The command is a variant, so at most one of the branches below matches. All four parameters are
// references held in the coroutine frame, so the caller must keep their targets alive until the
// answer is there.
asio::awaitable<Answer> handle_catalog_request(const protocol::Command& command, const PublicCatalog& catalog,
                                               game_page::AccountSessions& account, const LibraryRefresh& library) {
    if (const auto* shelf = std::get_if<protocol::command::Catalog>(&command)) {
        auto page = co_await catalog.catalog(shelf->cursor, shelf->shelf);
        if (!page) co_return std::unexpected(page.error());
        // The library sees the page only when the read succeeded, and before the next line moves
        // it out.
        if (library.page) library.page(*page);
        co_return protocol::response::Catalog{.page = std::move(*page)};
    }
    if (const auto* detail = std::get_if<protocol::command::GameDetail>(&command))
        co_return co_await detail_answer(*detail, catalog, account, library);
    if (const auto* artwork = std::get_if<protocol::command::Artwork>(&command))
        co_return picture_answer(co_await artwork_read(artwork->path, catalog, account));
    if (const auto* asked = std::get_if<protocol::command::Ideas>(&command)) {
        co_return answer_with(co_await catalog.ideas(asked->query),
                              [](ideas::IdeasReply r) { return protocol::response::Ideas{.reply = std::move(r)}; });
    }
    if (const auto* comments = std::get_if<protocol::command::GameComments>(&command)) {
        // This lambda is no coroutine: it hands back the client's awaitable, which read_as awaits
        // while the client still exists. The captured pointer looks into the command, which
        // outlives the read.
        auto read = co_await read_as<Comments>(account, comments->player_id, catalog, [&](const PublicCatalog& client) {
            return client.game_comments_page(comments->game, comments->query);
        });
        co_return answer_with(std::move(read),
                              [](Comments c) { return protocol::response::GameComments{.comments = std::move(c)}; });
    }
    if (const auto* updates = std::get_if<protocol::command::GameUpdates>(&command)) {
        auto read = co_await read_as<UpdateHistory>(
            account, updates->player_id, catalog,
            [&](const PublicCatalog& client) { return client.game_update_history(updates->game, updates->cursor); });
        co_return answer_with(std::move(read),
                              [](UpdateHistory u) { return protocol::response::GameUpdates{.updates = std::move(u)}; });
    }
    if (const auto* items = std::get_if<protocol::command::StoreItems>(&command)) {
        // Without a game, the item list across games: always anonymous.
        Read<ItemPage> read = std::unexpected(invalid_response());
        // The error set above is only a starting value, as both branches overwrite it. The player
        // id is used only when a game is named.
        if (!items->game) {
            read = co_await catalog.store_items(items->cursor);
        } else {
            read = co_await read_as<ItemPage>(account, items->player_id, catalog, [&](const PublicCatalog& client) {
                return client.game_store_items(*items->game, items->cursor);
            });
        }
        co_return answer_with(std::move(read),
                              [](ItemPage p) { return protocol::response::StoreItems{.page = std::move(p)}; });
    }
    if (const auto* passport = std::get_if<protocol::command::PassportArtwork>(&command))
        co_return picture_answer(co_await catalog.passport_artwork(passport->url, passport->digest));
    // The dispatcher hands this handler only the catalogue's commands.
    co_return std::unexpected(invalid_response());
}

// Waits for the handler to finish and folds every error into one code, so callers get a plain
// response with no error to handle.
asio::awaitable<protocol::Response> race_catalog_request(const protocol::Command& command, const PublicCatalog& catalog,
                                                         game_page::AccountSessions& account,
                                                         const LibraryRefresh& library) {
    auto answer = co_await handle_catalog_request(command, catalog, account, library);
    if (!answer) co_return protocol::rejected_answer(protocol::RejectedCode::catalog_unavailable);
    co_return std::move(*answer);
}

void register_handlers(server::Dispatcher& dispatcher, const PublicCatalog& catalog,
                       std::shared_ptr<game_page::AccountSessions> account, LibraryRefresh library) {
    // Each kind listed here needs its own branch in handle_catalog_request. A kind without one
    // would end in the invalid response at the bottom there and so be rejected each time.
    for (auto kind : {CommandKind::catalog, CommandKind::artwork, CommandKind::game_detail, CommandKind::ideas,
                      CommandKind::game_comments, CommandKind::game_updates, CommandKind::store_items,
                      CommandKind::passport_artwork}) {
        // The server races every request against its shutdown flag.
        dispatcher.add_request(kind, [catalog, account, library](const protocol::Command& command) {
            // The closure owns a copy of the catalogue and of the callbacks, and shares ownership
            // of the account. The coroutine only refers to them and to the command, so closure and
            // command must both outlive the awaitable.
            return race_catalog_request(command, catalog, *account, library);
        });
    }
}

}  // namespace vantor::catalog
