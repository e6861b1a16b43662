#pragma once

// The gate every platform call of a hosted game passes before it leaves the
// machine: the closed list of calls a game may make, each held to its
// method, path segments, key, headers, query and body; then the host path
// rewritten onto the game's own platform path, with the identity headers on
// the routes that carry them. A refused request is dropped whole and never
// reaches the body encoder.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "host/model/upstream_request.h"
#include "host/model/values.h"

namespace vantor::upstream_wire {

// Every byte but A-Z a-z 0-9 - . _ ~ as "%XX" (upper-case hex).
std::string encode_component(std::string_view text);
// "%XX" sequences decoded; none when a '%' is not followed by two hex
// digits or the result is not UTF-8.
std::optional<std::string> decode_component(std::string_view text);

// "X-Vantor-Platform", "X-Vantor-Release-ID", "X-Vantor-Build-ID".
std::map<std::string, std::string> identity_headers(const model::UpstreamIdentity& identity);
void apply_identity_headers(const model::UpstreamIdentity& identity, model::UpstreamRequest& request);

// The closed list of calls (world-channel and messaging calls are judged
// before it, by their own checks).
bool is_allowed_request(const model::UpstreamRequest& request);
// A world channel's messages or state of the bound game, identity headers
// applied; none when refused.
std::optional<model::UpstreamRequest> check_world_channel_request(const model::UpstreamIdentity& identity,
                                                                  model::UpstreamRequest request);
std::optional<model::UpstreamRequest> route_messaging_request(const model::UpstreamIdentity& identity,
                                                              model::UpstreamRequest request);

// The request checked and rewritten onto the platform's path for this game;
// none when refused.
std::optional<model::UpstreamRequest> game_request_path(const model::UpstreamIdentity& identity,
                                                        model::UpstreamRequest request);

// The largest answer accepted for the call: the character router's row
// limit on its paths, else 131072.
std::uint64_t response_limit_for(const model::UpstreamRequest& request);

}  // namespace vantor::upstream_wire
