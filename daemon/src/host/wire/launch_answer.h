#pragma once

// The answer of get_launch_delivery: the launch payload's JSON object as the
// LaunchPayload message. Every member it copies is checked; a payload of
// another shape is 502 "response_invalid" and nothing of it is written. The
// message's texts are wiped once it is encoded.

#include <cstdint>
#include <expected>
#include <vector>

#include "host/records.h"
#include "json/value.h"

namespace vantor::host::wire {

std::expected<std::vector<std::uint8_t>, HostProblem> encode_launch_payload(const json::Value& payload);

}  // namespace vantor::host::wire
