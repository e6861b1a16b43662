/*
 * Reads the player's library page by page, following the cursor each answer gives until there is
 * none or the page limit is reached. One walk looks for a single game among the favourites, the
 * other gathers the whole library into two lists. They share the page request but treat the limit
 * differently: the search fails, the listing returns what it has.
 */
#include "game_page/library_games.h"

#include <algorithm>

#include "game_page/store_json.h"
#include "provider/field_checks.h"
#include "text/url.h"

namespace vantor::game_page {

namespace asio = boost::asio;

// Requests one page of up to 100 games. An empty cursor optional asks for the first page; a later
// call passes the cursor of the page before, with the same filter. The client is checked here,
// before it is dereferenced below.
asio::awaitable<std::expected<LibraryPage, Problem>> fetch_library_page(const StoreServices& services,
                                                                        std::string_view access_token,
                                                                        bool favourites_only,
                                                                        const std::optional<std::string>& cursor) {
    auto url = provider::url_with_segments(services.api_base, {"v1", "me", "library", "games"});
    if (!url || !services.client) co_return std::unexpected(Problem::invalid_request);
    std::vector<std::pair<std::string, std::string>> query{{"limit", "100"}};
    if (favourites_only) {
        query.emplace_back("favorite", "true");
    } else {
        query.emplace_back("sort", "addedAt");
        query.emplace_back("direction", "desc");
        query.emplace_back("hidden", "false");
    }
    if (cursor) query.emplace_back("cursor", *cursor);
    url->query = text::serialize_urlencoded(query);
    auto answer = co_await send_store_json(*services.client, "GET", url->href(), access_token, std::nullopt, nullptr);
    if (!answer) co_return std::unexpected(answer.error());
    co_return read_library_page(*answer);
}

asio::awaitable<std::expected<bool, Problem>> library_games_query(const StoreServices& services,
                                                                  std::string_view access_token,
                                                                  std::string_view game_id) {
    std::optional<std::string> cursor;
    // Counting starts at 1, so the limit is compared with the number of pages already read.
    for (std::size_t pages = 1;; ++pages) {
        auto page = co_await fetch_library_page(services, access_token, true, cursor);
        if (!page) co_return std::unexpected(page.error());
        // The entry's own flag is the answer, so a listed game that is not marked favourite still
        // gives false.
        for (const auto& entry : page->entries)
            if (entry.game_id == game_id) co_return entry.favorite;
        if (!page->next_cursor) co_return false;
        // The game may be on a page not yet read, so answering false here would be a guess.
        if (pages == kLibraryPageLimit) co_return std::unexpected(Problem::unavailable);
        cursor = std::move(page->next_cursor);
    }
}

asio::awaitable<std::expected<SavedGames, Problem>> send_saved_games(const StoreServices& services,
                                                                     std::string_view access_token,
                                                                     std::string_view player_id) {
    // Starts as incomplete; only reaching a page without a cursor changes that.
    SavedGames saved{.player_id = std::string(player_id), .game_ids = {}, .account_game_ids = {}, .complete = false};
    std::optional<std::string> cursor;
    for (std::size_t pages = 1;; ++pages) {
        auto page = co_await fetch_library_page(services, access_token, false, cursor);
        if (!page) co_return std::unexpected(page.error());
        for (auto& entry : page->entries) {
            // Skips malformed ids and games already in either list. If a game turns up on two
            // pages, once as favourite and once not, the first sighting decides its list.
            if (!provider::is_bounded_key(entry.game_id) ||
                std::ranges::find(saved.game_ids, entry.game_id) != saved.game_ids.end() ||
                std::ranges::find(saved.account_game_ids, entry.game_id) != saved.account_game_ids.end())
                continue;
            (entry.favorite ? saved.game_ids : saved.account_game_ids).push_back(std::move(entry.game_id));
        }
        if (!page->next_cursor) {
            saved.complete = true;
            co_return saved;
        }
        // Stopping at the limit is still a success: the games so far are returned, with complete
        // left false to tell the caller that more exist.
        if (pages == kLibraryPageLimit) co_return saved;
        cursor = std::move(page->next_cursor);
    }
}

asio::awaitable<std::expected<SavedGames, Problem>> handle_saved_games(const StoreServices& services,
                                                                       const protocol::command::SavedGames& command) {
    co_return co_await require_player_session<SavedGames>(
        *services.account, command.player_id, Problem::sign_in_required,
        [&](const json::SecretText& token) -> asio::awaitable<std::expected<SavedGames, Problem>> {
            co_return co_await send_saved_games(services, token.view(), command.player_id);
        });
}

}  // namespace vantor::game_page
