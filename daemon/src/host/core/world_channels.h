#pragma once

// The world-channel operations: open_world_channel, close_world_channel,
// send_channel_message and channel_messages_page. Each reads its request,
// consults the host's channel registry, calls the platform and checks the
// answer; the admission is checked on both sides of the call.

#include <optional>
#include <string_view>

#include "host/core/execution.h"
#include "host/core/upstream.h"

namespace vantor::host::core {

bool is_channel_operation(std::string_view name);

// With an idempotency key (only send_channel_message uses it).
Outcome run_channel_operation(HostState& host, std::string_view name, json::Value request,
                              std::optional<std::string_view> key, const UpstreamExecutor& execute);

// The operation's pass: an open's goes stale with the admission, a send's or
// a page's with its channel; anything else, a closed gate included, is the
// plain admission.
std::optional<GatePass> admit_channel_operation(const HostState& host, std::string_view name,
                                                const json::Value& request);

}  // namespace vantor::host::core
