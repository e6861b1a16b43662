#pragma once

// get_launch_delivery: the one-shot launch carrier of the host's current
// allocation, fetched once per allocation and idempotency key, kept for a
// repeat under the same key while it is valid, refused under any other.

#include <cstdint>
#include <string_view>

#include "host/core/execution.h"
#include "host/core/matchmaking.h"

namespace vantor::host::core {

// The problem of a launch failure kind (0 to 7).
HostProblem launch_failure_problem(std::uint8_t kind);

Outcome get_launch_delivery(HostState& host, const json::Value& request, std::string_view idempotency_key,
                            const MatchmakingServices& services);

}  // namespace vantor::host::core
