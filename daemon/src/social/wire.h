#pragma once

// The social features' exchange with the platform (their idempotency keys
// are provider/idempotency_key.h's `new_uuid_key`).

#include <boost/asio/awaitable.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/http_client.h"
#include "json/value.h"
#include "social/ids.h"
#include "social/records.h"
#include "social/wire_rules.h"

namespace vantor::auth {
class Clock;
}
namespace vantor::game_page {
class AccountSessions;
}

namespace vantor::social::wire {

struct ExchangeAnswer {
    std::uint16_t status = 0;
    std::vector<std::uint8_t> body;
    std::optional<std::uint64_t> retry_after;  // status 429 only
};

// The social problem codes these map to.
enum class ExchangeFailure : std::uint8_t { unavailable, invalid_response };

// The delay of a 429: 60 when missing or unusable, 0 → 1, at most 300.
std::uint64_t social_retry_after(const http::HeaderList& headers);

boost::asio::awaitable<std::expected<ExchangeAnswer, ExchangeFailure>> execute_request(const http::Request& request,
                                                                                       http::Client& client,
                                                                                       std::size_t limit);

// ---- The sender: every social request, made as the served player.

inline constexpr std::size_t kBodyLimit = 524'288;

struct Failure {
    Problem problem = Problem::unavailable;
    std::optional<std::uint64_t> retry_after{};  // seconds; 429 only
    bool operator==(const Failure&) const = default;
};

// What the wire needs of the social service.
struct Caller {
    std::string player_id{};
    std::shared_ptr<game_page::AccountSessions> account{};
    std::shared_ptr<http::Client> client{};
    std::string api_base{};
    std::shared_ptr<auth::Clock> clock{};
};

struct Request {
    std::optional<std::uint64_t> if_match{};
    QueryPairs query{};
    std::optional<json::Value> body{};
    std::string method = "GET";
    const Caller* caller = nullptr;
    std::string path{};
    std::vector<std::pair<std::string, std::string>> headers{};
    std::optional<std::string> idempotency_key{};
    std::size_t body_limit = kBodyLimit;
};

template <typename T>
using Sent = std::expected<T, Failure>;

// The installed build a game's request is made for.
struct GameIdentity {
    std::string game_id{};
    std::string build_id{};
    std::string release_id{};
    std::string platform{};
    bool operator==(const GameIdentity&) const = default;
};

boost::asio::awaitable<Sent<json::Value>> send_request(const Request& request);
boost::asio::awaitable<std::expected<json::Value, Problem>> send_json(const Caller& caller, std::string method,
                                                                      std::string path, std::optional<json::Value> body,
                                                                      std::optional<std::uint64_t> if_match,
                                                                      std::optional<std::string> idempotency_key);
// With the build's platform, release and build as headers, in that order.
boost::asio::awaitable<std::expected<json::Value, Problem>> send_with_identity(
    const Caller& caller, std::string method, std::string path, std::optional<json::Value> body,
    const GameIdentity& identity, std::optional<std::string> idempotency_key);
// The whole exchange raced against the deadline on the caller's clock;
// none when the deadline came first.
boost::asio::awaitable<std::optional<std::expected<json::Value, Problem>>> send_with_deadline(
    const Caller& caller, std::string method, std::string path, std::optional<json::Value> body,
    std::optional<std::string> idempotency_key, std::optional<std::uint64_t> if_match,
    std::chrono::steady_clock::time_point deadline);
boost::asio::awaitable<Sent<json::Value>> get_json_limited(const Caller& caller, std::string path, QueryPairs query,
                                                           std::size_t body_limit);
boost::asio::awaitable<std::expected<json::Value, Problem>> get_json(const Caller& caller, std::string path,
                                                                     QueryPairs query);

}  // namespace vantor::social::wire
