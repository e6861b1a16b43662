#pragma once

// The AI character service's six operations, from the game's message to a
// checked upstream request and back. Pure: no I/O, no state; the game
// client asks `encode_request_body` and `decode_response_body` on the way.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/model/upstream_request.h"
#include "host/records.h"
#include "json/value.h"

namespace vantor::router {

using host::HostProblem;
using Bytes = std::span<const std::uint8_t>;

struct Route {
    std::string_view method;  // "GET" or "POST"
    std::string_view suffix;  // after "/v1/router/"
};

bool is_router_operation(std::string_view name);
std::optional<Route> route_for(std::string_view name);
// The operation of "/v1/router/{suffix}" or "/v1/games/{id}/router/{suffix}".
std::optional<std::string_view> operation_for_path(std::string_view path);

// The game's request body as the operation's payload (snake_case keys).
std::expected<json::Value, HostProblem> payload_from_protobuf(std::string_view name, Bytes body);
std::expected<model::UpstreamRequest, HostProblem> prepare_request(std::string_view name, const json::Value& payload);
// The decoded answer checked against the call; the response object.
std::expected<json::Value, HostProblem> check_response(std::string_view name, const json::Value& payload,
                                                       const json::Value& answer, std::string_view game_id);
std::expected<std::vector<std::uint8_t>, HostProblem> response_to_protobuf(std::string_view name,
                                                                           const json::Value& response);

struct EncodedRequest {
    enum class Outcome : std::uint8_t { not_router, no_body, body, invalid };
    Outcome outcome = Outcome::not_router;
    std::vector<std::uint8_t> bytes;
};
EncodedRequest encode_request_body(const model::UpstreamRequest& request);

struct DecodedAnswer {
    enum class Outcome : std::uint8_t { not_router, answer, invalid };
    Outcome outcome = Outcome::not_router;
    json::Value value;
};
DecodedAnswer decode_response_body(std::string_view path, Bytes body);

std::optional<std::string> game_scoped_path(std::string_view path, std::string_view game_id);
bool is_allowed_upstream_request(const model::UpstreamRequest& request);

}  // namespace vantor::router
