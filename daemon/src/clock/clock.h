#pragma once

// Unix milliseconds from the calendar clock: one that cannot fail, for the
// game's player events, and one that refuses a clock before 1970 or past 63
// bits, for the launch-ticket check.

#include <chrono>
#include <cstdint>
#include <optional>

namespace vantor::clock {

std::int64_t unix_millis();
std::int64_t unix_millis_at(std::chrono::system_clock::time_point now);

std::optional<std::uint64_t> unix_millis_checked();
std::optional<std::uint64_t> unix_millis_checked_at(std::chrono::system_clock::time_point now);

}  // namespace vantor::clock
