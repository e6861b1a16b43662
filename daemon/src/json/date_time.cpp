#include "json/date_time.h"

namespace vantor::json {
namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;
constexpr std::uint32_t kNanosPerSecond = 1'000'000'000;

struct Civil {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// Howard Hinnant's days_from_civil / civil_from_days on 64 bits: exact for
// every year, so formatting never overflows, unlike <chrono>'s 16-bit year.
constexpr std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146'097 + static_cast<std::int64_t>(doe) - 719'468;
}

constexpr Civil civil_from_days(std::int64_t z) {
    z += 719'468;
    const std::int64_t era = (z >= 0 ? z : z - 146'096) / 146'097;
    const auto doe = static_cast<unsigned>(z - era * 146'097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

static_assert(days_from_civil(1970, 1, 1) == 0);
static_assert(days_from_civil(0, 1, 1) * kSecondsPerDay == DateTime::kMinUnixSeconds);
static_assert(days_from_civil(9999, 12, 31) * kSecondsPerDay + kSecondsPerDay - 1 == DateTime::kMaxUnixSeconds);
static_assert(civil_from_days(-1).year == 1969 && civil_from_days(-1).day == 31);

constexpr bool is_leap(std::int64_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

constexpr unsigned days_in_month(std::int64_t y, unsigned m) {
    constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// A cursor over the text that reads fixed-width decimal fields.
struct Cursor {
    std::string_view text;
    std::size_t pos = 0;

    bool digit_at(std::size_t at) const { return at < text.size() && text[at] >= '0' && text[at] <= '9'; }

    bool number(std::size_t width, unsigned& out) {
        unsigned value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            if (!digit_at(pos + i)) return false;
            value = value * 10 + static_cast<unsigned>(text[pos + i] - '0');
        }
        pos += width;
        out = value;
        return true;
    }

    // One of the given characters (a letter's two cases, or a sign).
    bool one_of(char a, char b, char* which = nullptr) {
        if (pos >= text.size() || (text[pos] != a && text[pos] != b)) return false;
        if (which != nullptr) *which = text[pos];
        ++pos;
        return true;
    }
};

void put_number(std::string& out, std::uint64_t value, int width) {
    char digits[20];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = n; i < width; ++i) out.push_back('0');
    while (n > 0) out.push_back(digits[--n]);
}

}  // namespace

DateTime::DateTime(std::int64_t unix_seconds, std::uint32_t nanos)
    : seconds_(unix_seconds + nanos / kNanosPerSecond), nanos_(nanos % kNanosPerSecond) {}

DateTime DateTime::from_unix_millis(std::int64_t millis) {
    std::int64_t seconds = floor_div(millis, 1000);
    auto ms = static_cast<std::uint32_t>(millis - seconds * 1000);
    return DateTime(seconds, ms * 1'000'000);
}

std::int64_t DateTime::unix_millis() const noexcept { return seconds_ * 1000 + nanos_ / 1'000'000; }

std::optional<DateTime> DateTime::parse_rfc3339(std::string_view text) { return parse_rfc3339(text, {}); }

std::optional<DateTime> DateTime::parse_rfc3339(std::string_view text, Rfc3339Options options) {
    if (options.space_separator && text.size() > 10 && text[10] == ' ') {
        std::string with_t(text);
        with_t[10] = 'T';
        return parse_rfc3339(with_t, {});
    }
    Cursor c{text};
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!c.number(4, year) || !c.one_of('-', '-') || !c.number(2, month) || !c.one_of('-', '-') || !c.number(2, day) ||
        !c.one_of('T', 't') || !c.number(2, hour) || !c.one_of(':', ':') || !c.number(2, minute) ||
        !c.one_of(':', ':') || !c.number(2, second))
        return std::nullopt;
    // Second 60 is refused: a leap second has no Unix time of its own, and
    // the peers we exchange texts with never send one.
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 || minute > 59 ||
        second > 59)
        return std::nullopt;

    std::uint32_t nanos = 0;
    if (c.one_of('.', '.')) {
        if (!c.digit_at(c.pos)) return std::nullopt;
        int kept = 0;
        for (; c.digit_at(c.pos); ++c.pos) {
            if (kept == 9) continue;  // past nanoseconds: truncated
            nanos = nanos * 10 + static_cast<std::uint32_t>(c.text[c.pos] - '0');
            ++kept;
        }
        for (; kept < 9; ++kept) nanos *= 10;
    }

    std::int64_t offset = 0;
    char sign = 0;
    if (c.one_of('+', '-', &sign)) {
        unsigned oh = 0, om = 0;
        if (!c.number(2, oh) || !c.one_of(':', ':') || !c.number(2, om) || oh > 23 || om > 59) return std::nullopt;
        offset = (sign == '-' ? -1 : 1) * static_cast<std::int64_t>(oh * 3600 + om * 60);
    } else if (!c.one_of('Z', 'z')) {
        return std::nullopt;
    }
    if (c.pos != text.size()) return std::nullopt;

    // Local time minus its offset is UTC: 12:00+02:00 is 10:00Z.
    std::int64_t seconds =
        days_from_civil(year, month, day) * kSecondsPerDay + hour * 3600 + minute * 60 + second - offset;
    if (seconds < kMinUnixSeconds || seconds > kMaxUnixSeconds) return std::nullopt;
    return DateTime(seconds, nanos);
}

std::string DateTime::to_rfc3339() const {
    std::int64_t days = floor_div(seconds_, kSecondsPerDay);
    auto of_day = static_cast<unsigned>(seconds_ - days * kSecondsPerDay);
    Civil civil = civil_from_days(days);

    std::string out;
    out.reserve(30);
    if (civil.year < 0) out.push_back('-');
    put_number(out, static_cast<std::uint64_t>(civil.year < 0 ? -civil.year : civil.year), 4);
    out.push_back('-');
    put_number(out, civil.month, 2);
    out.push_back('-');
    put_number(out, civil.day, 2);
    out.push_back('T');
    put_number(out, of_day / 3600, 2);
    out.push_back(':');
    put_number(out, of_day / 60 % 60, 2);
    out.push_back(':');
    put_number(out, of_day % 60, 2);
    if (nanos_ != 0) {
        out.push_back('.');
        if (nanos_ % 1'000'000 == 0)
            put_number(out, nanos_ / 1'000'000, 3);
        else if (nanos_ % 1000 == 0)
            put_number(out, nanos_ / 1000, 6);
        else
            put_number(out, nanos_, 9);
    }
    out.push_back('Z');
    return out;
}

std::string DateTime::to_rfc3339_millis() const {
    DateTime whole(seconds_, nanos_ / 1'000'000 * 1'000'000);
    std::string out = whole.to_rfc3339();
    if (whole.nanos_ == 0) out.insert(out.size() - 1, ".000");
    return out;
}

}  // namespace vantor::json
