#pragma once

// The discovery queue: a new queue with its first games, and the player's
// feedback on one game of a queue.

#include <boost/asio/awaitable.hpp>

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "game_page/answers.h"
#include "game_page/records.h"
#include "game_page/services.h"

namespace vantor::game_page {

using DiscoveryResult = std::expected<game_page::Discovery, Problem>;

boost::asio::awaitable<DiscoveryResult> send_discovery(const StoreServices& services, std::string_view access_token,
                                                       std::string_view player_id, std::string_view platform,
                                                       const game_page::DiscoveryAction& action);

boost::asio::awaitable<DiscoveryResult> handle_discovery(const StoreServices& services,
                                                         const protocol::command::Discovery& command);

}  // namespace vantor::game_page
