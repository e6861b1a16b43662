#pragma once

// The game's protocol-buffer answers of the party operations, written from
// the operation's JSON result member by member: the party snapshot of the
// read and the two data writes, and whether a party screen was shown. A
// result that does not fit its message is 502 "response_invalid".

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "host/records.h"
#include "json/value.h"

namespace vantor::host::wire {

bool has_party_answer(std::string_view name);
std::expected<std::vector<std::uint8_t>, HostProblem> encode_party_answer(std::string_view name,
                                                                          const json::Value& result);

}  // namespace vantor::host::wire
