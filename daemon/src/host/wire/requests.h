#pragma once

// A game's operation request body read into the typed request its family
// reads: the row's size limit first, then the operation's message, then its
// own value checks. Pure; no state.

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include "host/records.h"
#include "json/value.h"

namespace vantor::host::wire {

// 404 "unsupported_operation" for a name without a row, 400
// "request_too_large" past the row's limit, 400 "invalid_request" for a body
// that does not decode or a value outside its list.
std::expected<json::Value, HostProblem> handle_operation_request(std::string_view name,
                                                                 std::span<const std::uint8_t> body);

}  // namespace vantor::host::wire
