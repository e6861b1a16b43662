/*
 * Turns a calendar time into milliseconds since 1970, either as a signed count that goes negative
 * before the epoch or as an unsigned one that is withheld when it would not fit. The forms without
 * arguments pass the present to the forms that take a time point.
 */
#include "clock/clock.h"

namespace vantor::clock {

namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

}  // namespace

std::int64_t unix_millis_at(std::chrono::system_clock::time_point now) {
    // Floor, so that 1 ms before the epoch is -1, not 0.
    return std::chrono::floor<milliseconds>(now.time_since_epoch()).count();
}

std::int64_t unix_millis() { return unix_millis_at(std::chrono::system_clock::now()); }

std::optional<std::uint64_t> unix_millis_checked_at(std::chrono::system_clock::time_point now) {
    const auto since = now.time_since_epoch();
    if (since < std::chrono::system_clock::duration::zero()) return std::nullopt;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    // What is left after the whole seconds, 0 to 999 ms: 1.9996 s splits into 1 and 999.
    const auto rest = duration_cast<milliseconds>(since - seconds);
    constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
    const auto whole = static_cast<std::uint64_t>(seconds.count());
    // Tested before the multiplication, which could otherwise wrap; the 1000 taken off leaves room
    // for the rest.
    if (whole > (kLimit - 1000) / 1000) return std::nullopt;
    const std::uint64_t millis = whole * 1000 + static_cast<std::uint64_t>(rest.count());
    if (millis >= kLimit) return std::nullopt;
    return millis;
}

std::optional<std::uint64_t> unix_millis_checked() { return unix_millis_checked_at(std::chrono::system_clock::now()); }

}  // namespace vantor::clock
