#pragma once

// The answer of GET "/v1/bootstrap": the bootstrap record, capability list
// included, as its protocol-buffer message. A record that does not read is
// the core's fault: 502 "response_invalid".

#include <cstdint>
#include <expected>
#include <vector>

#include "host/records.h"
#include "json/value.h"

namespace vantor::host::wire {

std::expected<std::vector<std::uint8_t>, HostProblem> encode_bootstrap_context(const json::Value& bootstrap);

}  // namespace vantor::host::wire
