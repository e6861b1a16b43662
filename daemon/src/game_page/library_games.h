#pragma once

// The player's library on the platform, read in pages: the saved games
// (favourites) and the other games, and whether one game is saved.

#include <boost/asio/awaitable.hpp>

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game_page/answers.h"
#include "game_page/records.h"
#include "game_page/services.h"

namespace vantor::game_page {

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
