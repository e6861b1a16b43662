#pragma once

// The discovery queue: a new queue with its first games, and the player's
// feedback on one game of a queue.

#include <boost/asio/awaitable.hpp>

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "game_page/records.h"
#include "game_page/services.h"

namespace vantor::game_page {

using DiscoveryResult = std::expected<discovery::Discovery, Problem>;

inline constexpr std::size_t kQueueItemLimit = 100;
inline constexpr std::size_t kQueueGames = 12;

// The created queue's id ("queueId", an opaque key).
std::expected<std::string, Problem> read_created_queue(const json::Value& answer);
// "items" (at most 100): each string "gameId" that is a bounded key, first
// occurrence only, the first 12 of them.
std::expected<std::vector<std::string>, Problem> read_queue_games(const json::Value& answer);

boost::asio::awaitable<DiscoveryResult> send_discovery(const StoreServices& services, std::string_view access_token,
                                                       std::string_view player_id, std::string_view platform,
                                                       const discovery::DiscoveryAction& action);

boost::asio::awaitable<DiscoveryResult> handle_discovery(const StoreServices& services,
                                                         const protocol::command::Discovery& command);

}  // namespace vantor::game_page
