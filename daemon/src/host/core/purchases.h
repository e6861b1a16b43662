#pragma once

// Checkout and Sparks purchases: the platform registers the game's purchase
// request and quotes it, the host checks the quote against the request and
// hands it to the trusted presenter, and the game's acknowledgement of the
// outcome goes to the platform and then to the presenter. The host keeps no
// purchase state of its own.

#include <optional>
#include <string_view>

#include "host/core/execution.h"
#include "host/core/upstream.h"

namespace vantor::host::core {

bool is_purchase_operation(std::string_view name);

// 409 "unavailable" unless a checkout presenter is installed and active;
// checked before anything of the request is read.
std::expected<void, HostProblem> checkout_presentable(HostState& host);

// request_checkout (its request already in canonical form),
// ack_checkout_outcome, request_sparks_purchase, ack_sparks_purchase_outcome.
// Answers are private JSON; every platform answer is wiped once read.
Outcome run_purchase_operation(HostState& host, std::string_view name, json::Value request,
                               std::optional<std::string_view> idempotency_key, const UpstreamExecutor& execute);

}  // namespace vantor::host::core
