#pragma once

// The player's library on the platform, read in pages: the saved games
// (favourites) and the other games, and whether one game is saved.

#include <boost/asio/awaitable.hpp>

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game_page/records.h"
#include "game_page/services.h"

namespace vantor::game_page {

inline constexpr std::size_t kLibraryPageLimit = 5;

struct LibraryEntry {
    std::string game_id;
    bool favorite = false;
};
struct LibraryPage {
    std::vector<LibraryEntry> entries;
    std::optional<std::string> next_cursor;
};

// Every item an object with a string "/game/gameId" and a boolean
// "favorite"; "nextCursor" absent, null or 1 to 2,048 bytes.
std::expected<LibraryPage, Problem> read_library_page(const json::Value& answer);

boost::asio::awaitable<std::expected<LibraryPage, Problem>> fetch_library_page(
    const StoreServices& services, std::string_view access_token, bool favourites_only,
    const std::optional<std::string>& cursor);

// Whether the game is among the first five pages of favourites;
// unavailable when more pages would have to be read.
boost::asio::awaitable<std::expected<bool, Problem>> library_games_query(const StoreServices& services,
                                                                         std::string_view access_token,
                                                                         std::string_view game_id);

boost::asio::awaitable<std::expected<SavedGames, Problem>> send_saved_games(const StoreServices& services,
                                                                            std::string_view access_token,
                                                                            std::string_view player_id);

boost::asio::awaitable<std::expected<SavedGames, Problem>> handle_saved_games(
    const StoreServices& services, const protocol::command::SavedGames& command);

}  // namespace vantor::game_page
