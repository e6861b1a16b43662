#pragma once

// The one ISO 8601 reader of the Player Host's platform times: the
// upstream answers' times and the leave completions' times read alike.

#include <cstdint>
#include <expected>
#include <string_view>

#include "json/date_time.h"

namespace vantor::model {

enum class IsoTimeError : std::uint8_t { unreadable, out_of_range };

// A date and time with a UTC offset, at most 64 characters, each "Z" read
// as "+00:00": a calendar date (YYYY-MM-DD or YYYYMMDD) or a week date
// (YYYY-Www-D, YYYY-Www, YYYYWwwD, YYYYWww; a week without a day is its
// Monday), year 0000 refused; exactly one separator character; a time of
// day hh:mm:ss, hh:mm, hh, hhmmss or hhmm, its last part with an optional
// decimal fraction after "." or ","; and an offset "+" or "-" of hh:mm,
// hhmm or hh (seconds after the minutes as ISO 8601 allows). Leap seconds
// are refused. `out_of_range` for an instant outside 0000..9999.
std::expected<json::DateTime, IsoTimeError> read_iso_instant(std::string_view text);

}  // namespace vantor::model
