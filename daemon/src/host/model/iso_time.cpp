/*
 * Turns an ISO 8601 text with a UTC offset into Unix seconds and a nanosecond. read_iso_instant
 * writes each "Z" as an offset, then moves one Cursor through the date, a single separator, the
 * time and the offset, each reader starting where the one before it stopped. What a reader does
 * not take stays under the cursor, and read_offset insists on the end of the text, so leftovers
 * are refused. Calendar and week dates both become day numbers, so the final sum is the same for
 * either.
 */
#include "host/model/iso_time.h"

#include <array>
#include <optional>
#include <string>

namespace vantor::model {

namespace {

// A read position over a text it does not own, so the text must outlive it. A failed take, digits
// or skip_character leaves the position where it was, which lets a caller try another form.
class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}
    bool done() const { return at_ == text_.size(); }
    // The end reads as '\0', and so would a NUL byte in the text; take and digit_next therefore
    // ask done() first.
    char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
    bool take(char c) {
        if (done() || peek() != c) return false;
        ++at_;
        return true;
    }
    // Exactly `count` decimal digits.
    std::optional<int> digits(std::size_t count) {
        if (at_ + count > text_.size()) return std::nullopt;
        int value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const char c = text_[at_ + i];
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + (c - '0');
        }
        at_ += count;
        return value;
    }
    bool digit_next() const { return !done() && peek() >= '0' && peek() <= '9'; }
    std::size_t position() const { return at_; }
    void reset(std::size_t at) { at_ = at; }
    // One UTF-8 character, whatever it is.
    bool skip_character() {
        if (done()) return false;
        const auto lead = static_cast<unsigned char>(text_[at_]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (at_ + length > text_.size()) return false;
        for (std::size_t i = 1; i < length; ++i)
            if ((static_cast<unsigned char>(text_[at_ + i]) & 0xC0) != 0x80) return false;
        at_ += length;
        return true;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

bool is_leap(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so a leap day comes last and January and February belong to
    // the year before. For 1970-01-01: y 1969, era 4, yoe 369, doy 306, doe 135080, and 4 * 146097
    // + 135080 - 719468 = 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// 0 Monday .. 6 Sunday.
unsigned weekday(std::int64_t days) { return static_cast<unsigned>(((days % 7) + 7 + 3) % 7); }

// The result may lie in a neighbouring year. For 2020-W53-5, 4 January 2020 is a Saturday (5), so
// week 1 starts on 30 December 2019; 52 weeks and 4 days later is 1 January 2021.
std::optional<std::int64_t> week_date(int year, int week, int day) {
    if (week < 1 || day < 1 || day > 7) return std::nullopt;
    // 4 January always lies in week 1, so the Monday on or before it starts that week.
    const std::int64_t jan4 = days_from_civil(year, 1, 4);
    const std::int64_t week1_monday = jan4 - weekday(jan4);
    // A year has 53 weeks when it starts on a Thursday, or on a Wednesday in a leap year.
    const unsigned first = weekday(days_from_civil(year, 1, 1));
    const int weeks = first == 3 || (first == 2 && is_leap(year)) ? 53 : 52;
    if (week > weeks) return std::nullopt;
    return week1_monday + (week - 1) * 7 + (day - 1);
}

std::optional<std::int64_t> read_date(Cursor& in) {
    const auto year = in.digits(4);
    if (!year || *year == 0) return std::nullopt;
    // The first hyphen settles the form: "2024-0105" is refused for lacking the second,
    // "202401-05" for having one.
    const bool extended = in.take('-');
    if (in.take('W')) {
        const auto week = in.digits(2);
        if (!week) return std::nullopt;
        int day = 1;
        // The day is optional: a hyphen with no digit after it is given back and left to be the
        // separator.
        const std::size_t mark = in.position();
        if (extended ? in.take('-') : true) {
            if (const auto d = in.digits(1)) {
                day = *d;
            } else {
                in.reset(mark);
            }
        }
        return week_date(*year, *week, day);
    }
    const auto month = in.digits(2);
    if (!month || (extended && !in.take('-'))) return std::nullopt;
    const auto day = in.digits(2);
    if (!day || *month < 1 || *month > 12 || *day < 1) return std::nullopt;
    static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int last = *month == 2 && is_leap(*year) ? 29 : kDays[static_cast<std::size_t>(*month - 1)];
    if (*day > last) return std::nullopt;
    return days_from_civil(*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day));
}

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

// hh[:mm[:ss]] or hh[mm[ss]]; the last part read may carry a fraction.
// Nanoseconds of the day.
std::optional<std::int64_t> read_time(Cursor& in) {
    const auto hour = in.digits(2);
    // 24 is refused, so the midnight ending a day has to be written as 00 of the next.
    if (!hour || *hour > 23) return std::nullopt;
    std::int64_t seconds = std::int64_t{*hour} * 3600;
    std::int64_t unit = 3600;  // of the last part read
    // The character after the hour settles the form. "10:2030" leaves "30" unread and "1020:30"
    // leaves ":30", and read_offset then refuses both.
    const bool extended = in.peek() == ':';
    if (extended ? in.take(':') : in.digit_next()) {
        const auto minute = in.digits(2);
        if (!minute || *minute > 59) return std::nullopt;
        seconds += std::int64_t{*minute} * 60;
        unit = 60;
        if (extended ? in.take(':') : in.digit_next()) {
            const auto second = in.digits(2);
            if (!second || *second > 59) return std::nullopt;
            seconds += *second;
            unit = 1;
        }
    }
    std::int64_t nanos = seconds * kNanosPerSecond;
    if (in.peek() == '.' || in.peek() == ',') {
        in.take(in.peek());
        if (!in.digit_next()) return std::nullopt;
        // The fraction of the last part, truncated to the nanosecond: the
        // digits taken from the last, each step a floor division by ten,
        // which is exact. Past eighteen digits none changes a nanosecond.
        std::string taken;
        while (in.digit_next()) {
            const int digit = *in.digits(1);
            // Later digits are still consumed, or read_offset would meet them instead of the sign.
            if (taken.size() < 18) taken.push_back(static_cast<char>('0' + digit));
        }
        // "10:30,25" has a unit of 60 s: the loop gives 5 * 6e10 / 10 = 3e10, then (2 * 6e10 +
        // 3e10) / 10 = 1.5e10 ns, which is 15 s. The fraction stays below one unit, so the time
        // never reaches the next day.
        const std::int64_t part = unit * kNanosPerSecond;
        std::int64_t fraction = 0;
        for (auto digit = taken.rbegin(); digit != taken.rend(); ++digit)
            fraction = ((*digit - '0') * part + fraction) / 10;
        nanos += fraction;
    }
    return nanos;
}

// "+" or "-", then hh, hh:mm, hhmm, hh:mm:ss or hhmmss; seconds east.
std::optional<std::int64_t> read_offset(Cursor& in) {
    const char sign = in.peek();
    if (sign != '+' && sign != '-') return std::nullopt;
    in.take(sign);
    const auto hours = in.digits(2);
    if (!hours || *hours > 23) return std::nullopt;
    std::int64_t seconds = std::int64_t{*hours} * 3600;
    const bool extended = in.peek() == ':';
    if (extended ? in.take(':') : in.digit_next()) {
        const auto minutes = in.digits(2);
        if (!minutes || *minutes > 59) return std::nullopt;
        seconds += std::int64_t{*minutes} * 60;
        if (extended ? in.take(':') : in.digit_next()) {
            const auto s = in.digits(2);
            if (!s || *s > 59) return std::nullopt;
            seconds += *s;
        }
    }
    if (!in.done()) return std::nullopt;
    return sign == '-' ? -seconds : seconds;
}

// Skips UTF-8 continuation bytes, so a two-byte letter counts once.
std::size_t character_count(std::string_view text) {
    std::size_t count = 0;
    for (unsigned char c : text) count += (c & 0xC0) != 0x80;
    return count;
}

}  // namespace

std::expected<json::DateTime, IsoTimeError> read_iso_instant(std::string_view raw) {
    // The limit is on the text as received, before any "Z" grows to six characters.
    if (character_count(raw) > 64) return std::unexpected(IsoTimeError::unreadable);
    std::string text;
    text.reserve(raw.size() + 8);
    for (char c : raw) {
        if (c == 'Z') {
            text += "+00:00";
        } else {
            text += c;
        }
    }
    Cursor in(text);
    const auto days = read_date(in);
    if (!days || !in.skip_character()) return std::unexpected(IsoTimeError::unreadable);
    const auto time = read_time(in);
    if (!time) return std::unexpected(IsoTimeError::unreadable);
    const auto offset = read_offset(in);
    if (!offset) return std::unexpected(IsoTimeError::unreadable);
    // The offset is seconds east, so it is subtracted: 1970-01-01T01:30+02:00 gives 0 + 5400 -
    // 7200 = -1800. The time of day is never negative, so the nanosecond counts forward even
    // before 1970.
    const std::int64_t seconds = *days * 86400 + *time / kNanosPerSecond - *offset;
    // A year of at most 9999 can still pass the end: 9999-12-31T23:59-01:00 falls in year 10000.
    if (seconds < json::DateTime::kMinUnixSeconds || seconds > json::DateTime::kMaxUnixSeconds)
        return std::unexpected(IsoTimeError::out_of_range);
    return json::DateTime(seconds, static_cast<std::uint32_t>(*time % kNanosPerSecond));
}

}  // namespace vantor::model
