#pragma once

// The host status answer of GET "/v1/status", read from the core's status
// record (a JSON object); a record that does not read is the core's fault,
// answered 502 "response_invalid".

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "host/records.h"
#include "json/value.h"

namespace vantor::host::response {

// Absent or null: none; an unsigned 64-bit integer: it; anything else: 502.
std::expected<std::optional<std::uint64_t>, HostProblem> optional_u64_field(const json::Value& result,
                                                                            std::string_view key);

}  // namespace vantor::host::response

namespace vantor::host::wire {

std::expected<std::vector<std::uint8_t>, HostProblem> encode_status_response(const json::Value& status);

}  // namespace vantor::host::wire
