#pragma once

// An instant in UTC with nanosecond precision over the years 0000 to 9999.
// Held as whole seconds since the Unix epoch plus nanoseconds, because
// sys_time<nanoseconds> reaches only about 292 years either side of 1970.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantor::json {

class DateTime {
public:
    // 0000-01-01T00:00:00Z and 9999-12-31T23:59:59Z.
    static constexpr std::int64_t kMinUnixSeconds = -62'167'219'200;
    static constexpr std::int64_t kMaxUnixSeconds = 253'402'300'799;

    // The Unix epoch.
    DateTime() = default;
    // Nanoseconds of a second or more carry into the seconds.
    DateTime(std::int64_t unix_seconds, std::uint32_t nanos);

    // Floor division: -1 ms is 1969-12-31T23:59:59.999Z.
    static DateTime from_unix_millis(std::int64_t millis);

    // RFC 3339 date-time: an offset is required and the result is converted
    // to UTC; fraction digits past the ninth are dropped. Refuses leap
    // seconds and anything that lands outside the years 0000..9999.
    static std::optional<DateTime> parse_rfc3339(std::string_view text);
    struct Rfc3339Options {
        // Also take a space between the date and the time (RFC 3339's note
        // allows it; some peers write it so).
        bool space_separator = false;
    };
    static std::optional<DateTime> parse_rfc3339(std::string_view text, Rfc3339Options options);

    // "YYYY-MM-DDTHH:MM:SSZ", with ".mmm", ".uuuuuu" or ".nnnnnnnnn" before
    // the Z when the sub-second part is not zero (the shortest of the three
    // that is exact). Instants outside 0000..9999, which parse_rfc3339 never
    // makes, get a signed or longer year that RFC 3339 cannot hold.
    std::string to_rfc3339() const;
    // The same, always with exactly three fraction digits (truncated).
    std::string to_rfc3339_millis() const;

    std::int64_t unix_seconds() const noexcept { return seconds_; }
    std::uint32_t nanoseconds() const noexcept { return nanos_; }
    // Rounded down to the millisecond.
    std::int64_t unix_millis() const noexcept;

    friend auto operator<=>(const DateTime&, const DateTime&) = default;
    friend bool operator==(const DateTime&, const DateTime&) = default;

private:
    std::int64_t seconds_ = 0;
    std::uint32_t nanos_ = 0;  // always below 1'000'000'000
};

}  // namespace vantor::json
