#pragma once

// The game's messaging: friends, conversations, messages and read marks
// and the game's permissions, each a checked platform call whose answer
// must belong to this player; and the consent prompt, which goes to the
// presenter the launch installed and never to the platform.

#include <string_view>

#include "host/core/execution.h"
#include "host/core/upstream.h"

namespace vantor::host::core {

// The six messaging operations and request_game_consent.
Outcome run_messaging_operation(HostState& host, std::string_view name, json::Value request, std::string_view key,
                                const UpstreamExecutor& execute);

// A prepared messaging request run upstream, its answer's identity checked
// and mapped; the platform's answer is wiped whatever the outcome.
std::expected<json::Value, HostProblem> messaging_exchange(HostState& host, std::string_view name,
                                                           const json::Value& request, model::UpstreamRequest prepared,
                                                           const UpstreamExecutor& execute);

// 1 to 128 bytes, each visible ASCII.
bool is_consent_key(std::string_view key);

// The six character router operations.
Outcome run_router_operation(HostState& host, std::string_view name, const json::Value& request,
                             const UpstreamExecutor& execute);

}  // namespace vantor::host::core
