#pragma once

// The checks the player event feed holds its records to, and the two value
// readers they lean on. Each answers valid or invalid (or a problem whose
// text nobody shows): nothing is logged and nothing changes.

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "host/records.h"
#include "json/value.h"

namespace vantor::model {

using host::HostProblem;

// 1 to 256 bytes: an ASCII letter or digit, then letters, digits, '_', '.',
// ':', '/' or '-'. The length is tested first.
bool is_event_token(std::string_view text);
// "closed", "admission_ended" or "admission_replaced", byte for byte.
bool is_channel_close_reason(std::string_view text);

// A JSON string of 1 to `max` visible ASCII bytes, copied; else the problem
// "<label> was invalid" (502 upstream_invalid).
std::expected<std::string, HostProblem> require_visible_string(std::string_view label, const json::Value* value,
                                                               std::size_t max);
// The same for a text already in hand.
std::expected<std::string, HostProblem> require_visible_string(std::string_view label, std::string_view text,
                                                               std::size_t max);

// An instant in UTC, ordered chronologically: the day since 1970-01-01, the
// second of that day and the nanosecond.
struct UtcTime {
    std::int64_t day = 0;
    std::uint32_t second = 0;
    std::uint32_t nanosecond = 0;
    friend auto operator<=>(const UtcTime&, const UtcTime&) = default;
};

// A time as read_iso_instant (host/model/iso_time.h) reads it; else
// "<label> was invalid", an instant outside 0000..9999 too.
std::expected<UtcTime, HostProblem> parse_time_value(std::string_view label, const json::Value* value);
// The same for a text already in hand.
std::expected<UtcTime, HostProblem> parse_time_text(std::string_view label, std::string_view text);

}  // namespace vantor::model
