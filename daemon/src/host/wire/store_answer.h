#pragma once

// The game's answers of store_items_page (the page's JSON result as the
// StorePage message) and capture_analytics (AnalyticsCaptureResult). A
// result that does not fit is 502 "response_invalid".

#include <cstdint>
#include <expected>
#include <vector>

#include "host/records.h"
#include "json/value.h"

namespace vantor::host::wire {

std::expected<std::vector<std::uint8_t>, HostProblem> encode_store_items_page(const json::Value& result);
std::expected<std::vector<std::uint8_t>, HostProblem> encode_analytics_result(const json::Value& result);

}  // namespace vantor::host::wire
