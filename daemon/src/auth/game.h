#pragma once

// One protocol-buffer exchange of the daemon's game client with the platform.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vantor::auth {
struct SignInConfig;
}

namespace vantor::auth::game {

struct GameCall {
    std::string method;  // "GET", "POST", … any token
    std::string path;    // joined to the API origin
    std::chrono::milliseconds time_limit{15000};
    std::string access_token;
    std::map<std::string, std::string> extra_headers;  // sent in ascending name order
    std::optional<std::string> idempotency_key;
    std::optional<std::span<const std::uint8_t>> body;  // not copied
    std::size_t limit = 0;
};

struct GameAnswer {
    std::uint16_t status = 0;
    std::vector<std::uint8_t> body;
    bool no_store = false;
};

enum class GameFailure : std::uint8_t { no_answer, refused };

// Every status is an answer, but only with the content type
// application/protobuf; nothing goes to the diagnostics log.
boost::asio::awaitable<std::expected<GameAnswer, GameFailure>> send_game_request(const GameCall& call,
                                                                                 const SignInConfig& config);

}  // namespace vantor::auth::game
