#pragma once

// The game's answers of the checkout and Sparks purchase operations: the
// quote's JSON result read as its record and written as its message, the
// acknowledgement as its message. A result that does not fit is 502
// "response_invalid"; every message is wiped once written.

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "host/records.h"
#include "json/value.h"

namespace vantor::platform::v1 {
class SparksPurchaseQuote;
}

namespace vantor::host::wire {

// request_sparks_purchase's result as its message; the caller encodes it.
std::expected<platform::v1::SparksPurchaseQuote, HostProblem> convert_sparks_purchase_quote(const json::Value& result);

bool has_purchase_answer(std::string_view operation);
std::expected<std::vector<std::uint8_t>, HostProblem> encode_purchase_answer(std::string_view operation,
                                                                             const json::Value& result);

}  // namespace vantor::host::wire
