#pragma once

// Where an admitted, new operation goes: the groups that need an adapter,
// presenter or switch of the host are checked for it first, then every other
// operation is handed to its family as it stands, with the idempotency key
// only where the family takes one.

#include <functional>
#include <optional>
#include <string_view>

#include "host/core/execution.h"

namespace vantor::host::core {

using Family = std::function<Outcome(HostState& host, std::string_view name, json::Value request,
                                     std::optional<std::string_view> idempotency_key)>;

struct Families {
    // World channels, messaging and consent, party and router, once their
    // adapter or switch is there.
    Family groups;
    // Every operation of the routing table.
    Family operations;
};

// Whether get_session is offered to a game of this declared version: none,
// or below 0.7.4 (a pre-release of 0.7.4 counts as below).
bool get_session_offered(const std::optional<ReleaseVersion>& declared);

// 503 "upstream_unavailable" "authenticated player service is unavailable",
// retryable.
HostProblem retryable_unavailable();

// A family that is not there answers 503 "upstream_unavailable" (retryable).
Outcome dispatch_host_operation(HostState& host, std::string_view name, json::Value request,
                                std::string_view idempotency_key, const Families& families);

}  // namespace vantor::host::core
