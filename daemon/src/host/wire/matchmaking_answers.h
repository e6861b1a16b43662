#pragma once

// The game's protocol-buffer answers of the matchmaking family, written from
// the operation's JSON result: the ticket, the preparation, the leave
// receipt and the leave status. A result that does not fit its message is
// 502 "response_invalid".

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "host/records.h"
#include "json/value.h"

namespace vantor::host::wire {

// Whether `name` answers with one of these messages.
bool has_matchmaking_answer(std::string_view name);
std::expected<std::vector<std::uint8_t>, HostProblem> encode_matchmaking_answer(std::string_view name,
                                                                                const json::Value& result);

}  // namespace vantor::host::wire
