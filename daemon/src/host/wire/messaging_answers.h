#pragma once

// The game's protocol-buffer answers of the messaging operations and of
// the consent request, written from the operation's JSON result. A result
// that does not fit its message is 502 "response_invalid". Every answer
// carries private content and is wiped once written.

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "host/records.h"
#include "json/value.h"

namespace vantor::host::wire {

bool has_messaging_answer(std::string_view name);
std::expected<std::vector<std::uint8_t>, HostProblem> encode_messaging_answer(std::string_view name,
                                                                              const json::Value& result);

}  // namespace vantor::host::wire
