#pragma once

// A store game's page for the signed-in player: saved, liked and the like
// count, read or changed, and comments posted.

#include <boost/asio/awaitable.hpp>

#include <expected>
#include <optional>
#include <string_view>

#include "game_page/records.h"
#include "game_page/services.h"
#include "game_page/web_records.h"

namespace vantor::game_page {

using SnapshotResult = std::expected<Snapshot, Problem>;

// The like read (no wanted value) or the like set, whose answer must carry
// the wanted value.
boost::asio::awaitable<std::expected<LikeState, Problem>> send_like(const StoreServices& services,
                                                                    std::string_view access_token,
                                                                    std::string_view game_id,
                                                                    std::optional<bool> wanted);

boost::asio::awaitable<SnapshotResult> send_game_page_action(const StoreServices& services,
                                                             std::string_view access_token, std::string_view player_id,
                                                             std::string_view game_id, const Action& action);

boost::asio::awaitable<SnapshotResult> handle_game_page(const StoreServices& services,
                                                        const protocol::command::GamePage& command);

}  // namespace vantor::game_page
