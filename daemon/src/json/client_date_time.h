#pragma once

// How the clients read a date-time in a daemon response: RFC 3339, and also
// "t" or a space between date and time, "z" or the zone name UTC in any case,
// and white space before the zone and at the end. The daemon's own readings
// (commands, web answers, files) stay strict RFC 3339; a dialect chooses.

#include <expected>
#include <string_view>

#include "json/date_time.h"

namespace vantor::json {

// The instant in UTC, or the reason the text is none: "premature end of
// input", "input contains invalid characters", "trailing input" or "input is
// out of range".
std::expected<DateTime, std::string_view> parse_client_date_time(std::string_view text);

}  // namespace vantor::json
