#pragma once

// capture_analytics: one product event of the game as one platform batch,
// with pseudonymous ids made from the player and the request's key, the
// game's context, and the platform's persistence acknowledgement read back.

#include <expected>
#include <string_view>

#include "host/core/execution.h"
#include "host/core/upstream.h"

namespace vantor::host::core {

// The platform request of one event.
std::expected<model::UpstreamRequest, HostProblem> capture_analytics(HostState& host, const json::Value& request,
                                                                     std::string_view idempotency_key);
// The acknowledgement as the game's answer {"status"}.
Outcome read_analytics_ack(std::expected<UpstreamAnswer, UpstreamFailure> outcome);
// The same function under the name the lane uses.
inline Outcome analytics_acknowledgement(std::expected<UpstreamAnswer, UpstreamFailure> outcome) {
    return read_analytics_ack(std::move(outcome));
}
// Build, send, read: the dispatcher's road.
Outcome run_capture_analytics(HostState& host, const json::Value& request, std::string_view idempotency_key,
                              const UpstreamExecutor& execute);

// Set by the first capture, never replaced.
void set_analytics_session_id(HostState& host, std::string_view idempotency_key);
// The world session a capture reports, when there is one to report.
const AllocationGrant* analytics_allocation(const HostState& host);

}  // namespace vantor::host::core
