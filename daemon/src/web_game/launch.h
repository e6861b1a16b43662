#pragma once

// A web game's launch record: its store listing read as the player, and its
// play address checked against the one the game's own origin gives.

#include <boost/asio/awaitable.hpp>

#include <expected>
#include <string_view>

#include "game_page/records.h"
#include "game_page/services.h"
#include "web_game/records.h"

namespace vantor::web_game {

using LaunchResult = std::expected<Launch, game_page::Problem>;

// The listing as read_game_link checks it for the production host.
LaunchResult read_launch(const json::Value& listing, std::string_view player_id, std::string_view game_id);

boost::asio::awaitable<LaunchResult> send_web_game(const game_page::StoreServices& services,
                                                   std::string_view access_token, std::string_view player_id,
                                                   std::string_view game_id);

// The game id checked before anything is asked, then the listing.
boost::asio::awaitable<LaunchResult> handle_web_game(const game_page::StoreServices& services,
                                                     const protocol::command::WebGame& command);

}  // namespace vantor::web_game
