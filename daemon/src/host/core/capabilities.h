#pragma once

// What GET "/v1/bootstrap" and the event stream's checks are given: the
// bootstrap object with the capabilities this host grants, in their fixed
// order.

#include <expected>
#include <string_view>
#include <vector>

#include "host/core/execution.h"

namespace vantor::host::core {

std::vector<std::string_view> capability_list(const HostState& host);

// The bootstrap object with "capabilities" replaced; 503 "host_closed" when
// the session has ended or the host is shut down (checked before and after,
// without shutting the host down).
std::expected<json::Value, HostProblem> capabilities(const HostState& host, const json::Value& bootstrap);

}  // namespace vantor::host::core
