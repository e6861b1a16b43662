#pragma once

// The presence heartbeat of a player session and its withdrawal.

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "json/value.h"
#include "protocol/response.h"

namespace vantor::social {
struct SocialHandle;
}

namespace vantor::social::presence {

// The first public game of the player's library snapshot that is running;
// none for another player's snapshot.
std::optional<std::string> running_game(const protocol::Response& library, std::string_view player);
// {"gameId": …, "state": "playing"}, or {"state": "online"}.
json::Value heartbeat_body(const std::optional<std::string>& game);

// Presence shown by this session goes (one DELETE, 3 s at most).
boost::asio::awaitable<void> withdraw(const SocialHandle& handle);
// Runs until the session's task ends it, or the platform says presence is
// not for this player.
boost::asio::awaitable<void> fetch_presence(const SocialHandle& handle);
// fetch_presence, then idle until the session's task ends.
boost::asio::awaitable<void> run_presence(const SocialHandle& handle);

}  // namespace vantor::social::presence
