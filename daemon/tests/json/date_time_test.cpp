/*
 * Checks DateTime through its RFC 3339 text, its Unix seconds and milliseconds, and its ordering.
 * The first tests walk tables of fixed cases: texts that parse, texts that must be refused, and
 * instants on both sides of the epoch. The last two draw their input from seeded generators; one
 * compares the results with Python's datetime, run through a shell, and the other reads back what
 * DateTime wrote. The tests share no state, so they may run in any order.
 */
#include "json/date_time.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace vantor::json {
namespace {

using testing::shell_output;

// Each input is parsed, written and parsed again. The offset is subtracted to reach UTC:
// 10:00:00.5 at +23:59 becomes 10:01:00.5 on the day before, 30 April.
TEST(DateTime, ParsesAndWritesBackInUtc) {
    struct Case {
        std::string_view in;
        std::string_view out;
    };
    for (auto c : {
             Case{"2024-05-01T10:00:00Z", "2024-05-01T10:00:00Z"},
             Case{"2024-05-01t10:00:00z", "2024-05-01T10:00:00Z"},
             // fraction: 3, 6 or 9 digits, whichever is exact
             Case{"2024-05-01T10:00:00.12Z", "2024-05-01T10:00:00.120Z"},
             Case{"2024-05-01T10:00:00.000Z", "2024-05-01T10:00:00Z"},
             Case{"2024-05-01T10:00:00.000001Z", "2024-05-01T10:00:00.000001Z"},
             Case{"2024-05-01T10:00:00.1234Z", "2024-05-01T10:00:00.123400Z"},
             Case{"2024-05-01T10:00:00.000000001Z", "2024-05-01T10:00:00.000000001Z"},
             Case{"2024-05-01T10:00:00.1234567Z", "2024-05-01T10:00:00.123456700Z"},
             Case{"2024-05-01T10:00:00.999999999Z", "2024-05-01T10:00:00.999999999Z"},
             // past nine digits the rest is cut, never rounded up
             Case{"2024-05-01T10:00:00.9999999999999Z", "2024-05-01T10:00:00.999999999Z"},
             Case{"2024-05-01T10:00:00.0000000009Z", "2024-05-01T10:00:00Z"},
             Case{"2024-05-01T10:00:00.1230000001Z", "2024-05-01T10:00:00.123Z"},
             // offsets are taken off
             Case{"2024-05-01T12:00:00+02:00", "2024-05-01T10:00:00Z"},
             Case{"2024-05-01T10:00:00-00:00", "2024-05-01T10:00:00Z"},
             Case{"2024-05-01T05:15:00-04:45", "2024-05-01T10:00:00Z"},
             Case{"2024-05-01T10:00:00.5+23:59", "2024-04-30T10:01:00.500Z"},
             Case{"2024-12-31T23:30:00-01:00", "2025-01-01T00:30:00Z"},
             Case{"2025-01-01T00:30:00+01:00", "2024-12-31T23:30:00Z"},
             Case{"2024-03-01T01:00:00+02:00", "2024-02-29T23:00:00Z"},
             Case{"2023-03-01T01:00:00+02:00", "2023-02-28T23:00:00Z"},
             // calendar edges
             Case{"2024-02-29T00:00:00Z", "2024-02-29T00:00:00Z"},
             Case{"2000-02-29T23:59:59Z", "2000-02-29T23:59:59Z"},
             Case{"1970-01-01T00:00:00Z", "1970-01-01T00:00:00Z"},
             Case{"1969-12-31T23:59:59.999Z", "1969-12-31T23:59:59.999Z"},
             Case{"0000-01-01T00:00:00Z", "0000-01-01T00:00:00Z"},
             Case{"0000-02-29T12:00:00Z", "0000-02-29T12:00:00Z"},  // year 0 is a leap year
             Case{"0000-01-01T01:00:00+01:00", "0000-01-01T00:00:00Z"},
             Case{"9999-12-31T23:59:59.999999999Z", "9999-12-31T23:59:59.999999999Z"},
             Case{"9999-12-31T22:59:59-01:00", "9999-12-31T23:59:59Z"},
         }) {
        auto parsed = DateTime::parse_rfc3339(c.in);
        ASSERT_TRUE(parsed.has_value()) << c.in;
        EXPECT_EQ(parsed->to_rfc3339(), c.out) << c.in;
        // The offset is not part of the value, so 12:00+02:00 and the written 10:00Z must give
        // equal objects. Inputs with more than nine digits must match here too, which shows that
        // the surplus is not kept.
        EXPECT_EQ(DateTime::parse_rfc3339(c.out), parsed) << c.in;
    }
}

// Legal fields are not enough. In the last three cases each field is in range, and the text fails
// once the offset is taken off: 0000-01-01T00:59:59+01:00 would be 23:59:59 on the last day of
// year -1. One second later it is accepted, as the table above shows.
TEST(DateTime, RefusesTextsThatAreNotRfc3339) {
    for (std::string_view in : {
             "",
             "2024-05-01T10:00:00",     // no offset
             "2024-05-01",              // date only
             "2024-05-01 10:00:00Z",    // space for T
             "2024-05-01T10:00Z",       // no seconds
             "2024-05-01T10:00:00.Z",   // point without digits
             "2024-05-01T10:00:00,5Z",  // comma fraction
             "2024-05-01T10:00:00Z ",   // trailing text
             " 2024-05-01T10:00:00Z",   // leading text
             "2024-05-01T10:00:00ZZ",
             "2024-05-01T10:00:00+02",    // offset without minutes
             "2024-05-01T10:00:00+0200",  // offset without colon
             "2024-05-01T10:00:00+2:00",
             "2024-05-01T10:00:00+24:00",  // offset hour
             "2024-05-01T10:00:00+02:60",  // offset minute
             "2024-05-01T10:00:00+02:00Z",
             "2024-13-01T10:00:00Z",  // month
             "2024-00-01T10:00:00Z",
             "2024-05-00T10:00:00Z",  // day
             "2024-04-31T10:00:00Z",
             "2024-02-30T10:00:00Z",
             "2023-02-29T10:00:00Z",  // not a leap year
             "1900-02-29T10:00:00Z",  // divisible by 100, not by 400
             "2024-05-01T24:00:00Z",  // hour
             "2024-05-01T10:60:00Z",  // minute
             "2016-12-31T23:59:60Z",  // leap second
             "24-05-01T10:00:00Z",    // short year
             "+2024-05-01T10:00:00Z",
             "-0001-12-31T23:59:59Z",
             "10000-01-01T00:00:00Z",  // five-digit year
             "2024-5-01T10:00:00Z",
             "2024-05-1T10:00:00Z",
             "2024-05-01T1:00:00Z",
             "2024/05/01T10:00:00Z",
             "2024-05-01X10:00:00Z",
             "2024-05-01T10:00:00.5",  // fraction, no offset
             "2024-05-01T10:00:00z\n",
             "２024-05-01T10:00:00Z",      // a non-ASCII digit
             "0000-01-01T00:59:59+01:00",  // lands in year -1
             "9999-12-31T23:59:59-00:01",  // lands in year 10000
             "9999-12-31T23:00:00-01:00",
         }) {
        EXPECT_FALSE(DateTime::parse_rfc3339(in).has_value()) << in;
    }
}

// Nanoseconds count forward from the second, also before 1970, so the second is a floor and the
// fraction is not negative. For -1001 ms the floor is -2 s, and 2000 - 1001 leaves 999 ms. Plain
// integer division would give -1 s and a remainder of -1 ms.
TEST(DateTime, UnixTimeAndMillis) {
    struct Case {
        std::int64_t millis;
        std::string_view text;
        std::int64_t seconds;
        std::uint32_t nanos;
    };
    for (auto c : {
             Case{0, "1970-01-01T00:00:00Z", 0, 0},
             Case{1, "1970-01-01T00:00:00.001Z", 0, 1'000'000},
             Case{-1, "1969-12-31T23:59:59.999Z", -1, 999'000'000},
             Case{-1000, "1969-12-31T23:59:59Z", -1, 0},
             Case{-1001, "1969-12-31T23:59:58.999Z", -2, 999'000'000},
             Case{1'714'557'600'120, "2024-05-01T10:00:00.120Z", 1'714'557'600, 120'000'000},
             Case{-62'167'219'200'000, "0000-01-01T00:00:00Z", DateTime::kMinUnixSeconds, 0},
             Case{253'402'300'799'999, "9999-12-31T23:59:59.999Z", DateTime::kMaxUnixSeconds, 999'000'000},
         }) {
        DateTime t = DateTime::from_unix_millis(c.millis);
        EXPECT_EQ(t.unix_seconds(), c.seconds) << c.millis;
        EXPECT_EQ(t.nanoseconds(), c.nanos) << c.millis;
        EXPECT_EQ(t.unix_millis(), c.millis);
        EXPECT_EQ(t.to_rfc3339(), c.text);
        EXPECT_EQ(DateTime::parse_rfc3339(c.text), t);
    }
    // Sub-millisecond parts round down, before and after the epoch.
    EXPECT_EQ(DateTime(-1, 999'999'999).unix_millis(), -1);
    // 5 s is 5000 ms and 1'999'999 ns holds one whole millisecond, hence 5001; rounding to nearest
    // would give 5002.
    EXPECT_EQ(DateTime(5, 1'999'999).unix_millis(), 5001);
    // Whole seconds given as nanoseconds carry over.
    EXPECT_EQ(DateTime(5, 2'000'000'001), DateTime(7, 1));
    EXPECT_EQ(DateTime(), DateTime(0, 0));
}

// Unlike to_rfc3339, which drops a zero fraction, this form has a fixed width. Surplus digits are
// cut, so 999'999'999 ns stays .999 and does not carry into the next second.
TEST(DateTime, MillisecondFormAlwaysHasThreeDigits) {
    EXPECT_EQ(DateTime(0, 0).to_rfc3339_millis(), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(DateTime(1, 120'000'000).to_rfc3339_millis(), "1970-01-01T00:00:01.120Z");
    EXPECT_EQ(DateTime(1, 999'999'999).to_rfc3339_millis(), "1970-01-01T00:00:01.999Z");
    EXPECT_EQ(DateTime::from_unix_millis(-1).to_rfc3339_millis(), "1969-12-31T23:59:59.999Z");
}

TEST(DateTime, OrdersByInstantWhateverTheOffset) {
    // value() throws when a text does not parse, so a typo here fails the test. Comparing the
    // optionals themselves would let two failed parses count as equal.
    auto at = [](std::string_view text) { return DateTime::parse_rfc3339(text).value(); };
    EXPECT_EQ(at("2024-05-01T12:00:00+02:00"), at("2024-05-01T10:00:00Z"));
    EXPECT_EQ(at("2024-05-01T12:00:00+02:00") <=> at("2024-05-01T05:00:00-05:00"), std::strong_ordering::equal);
    EXPECT_LT(at("2024-05-01T10:00:00.999999999Z"), at("2024-05-01T10:00:01Z"));
    EXPECT_LT(at("2024-05-01T10:00:00.000000001Z"), at("2024-05-01T10:00:00.000000002Z"));
    // Sorts the other way from the text: 11:59 at +02:00 is 09:59 UTC, which is before 10:00.
    EXPECT_LT(at("2024-05-01T11:59:00+02:00"), at("2024-05-01T10:00:00Z"));
    // The earlier instant has the larger nanosecond part, so seconds must be compared first.
    EXPECT_GT(at("1970-01-01T00:00:00Z"), at("1969-12-31T23:59:59.999999999Z"));
    EXPECT_LT(at("0000-01-01T00:00:00Z"), at("9999-12-31T23:59:59Z"));
}

// Texts drawn at random, all in the shape RFC 3339 allows, some with days the
// month lacks; Python's datetime converts them to UTC. Python has no year 0
// and keeps microseconds, so it gets the text with six fraction digits at
// most and in upper case, and a conversion that leaves its years 1..9999 must
// be one that we refuse or that lands in year 0.
TEST(DateTime, AgreesWithPythonOnRandomTexts) {
    // The fixed seed repeats the same draws with a given standard library. The minimum counts at
    // the end depend on them, so adding, removing or reordering a pick call changes the later
    // texts and may shift the counts.
    std::mt19937_64 rng(20240501);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto two = [](int v) {
        char b[8];
        std::snprintf(b, sizeof b, "%02d", v);
        return std::string(b);
    };

    std::vector<std::string> ours, python;
    for (int i = 0; i < 90; ++i) {
        // The first twenty sit on the first and last day of the range, with
        // offsets that may carry them out of it.
        int edge = i < 20 ? i % 2 + 1 : 0;
        // Edge 1 is the first day Python knows, 0001-01-01, edge 2 is 9999-12-31, and 0 means a
        // free draw. Even i gives 1 and odd i gives 2, so each edge gets ten texts.
        int year = edge == 1 ? 1 : edge == 2 ? 9999 : pick(1, 9999);
        int month = edge == 1 ? 1 : edge == 2 ? 12 : pick(1, 12);
        // About one free draw in three takes a day from 29 to 31, which some months lack, such as
        // 31 April; these feed the invalid count.
        int day = edge == 1 ? 1 : edge == 2 ? 31 : pick(0, 2) == 0 ? pick(29, 31) : pick(1, 28);
        char date[16];
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", year, month, day);
        std::string clock = two(pick(0, 23)) + ":" + two(pick(0, 59)) + ":" + two(pick(0, 59));
        std::string fraction;
        for (int n = pick(0, 3) == 0 ? 0 : pick(1, 12); n > 0; --n)
            fraction.push_back(static_cast<char>('0' + pick(0, 9)));
        // The edge signs push outward. A plus offset is subtracted, so 0001-01-01T05:00:00+06:00
        // falls at 23:00 on the last day of year 0; a minus offset is added and can carry
        // 9999-12-31 into year 10000.
        const char* sign = edge == 1 ? "+" : edge == 2 ? "-" : pick(0, 1) == 0 ? "+" : "-";
        std::string offset = edge == 0 && pick(0, 3) == 0 ? "Z" : sign + two(pick(0, 23)) + ":" + two(pick(0, 59));
        bool lower = pick(0, 4) == 0;
        std::string fraction_part = fraction.empty() ? "" : "." + fraction;
        ours.push_back(date + std::string(lower ? "t" : "T") + clock + fraction_part +
                       (lower && offset == "Z" ? "z" : offset));
        // Cutting to six digits loses nothing the later check needs, because it divides our
        // nanoseconds by 1000 and so drops the same digits.
        python.push_back(date + std::string("T") + clock + (fraction.empty() ? "" : "." + fraction.substr(0, 6)) +
                         offset);
    }

    // Prints one line per argument, in argument order. Floor division keeps second and microsecond
    // in step before 1970: half a second before the epoch prints -1 and 500000. A day the month
    // lacks raises ValueError, a shift outside years 1 to 9999 OverflowError. The script uses
    // double quotes because the shell wraps it in single ones.
    std::string command =
        "python3 -c '\n"
        "import sys\n"
        "from datetime import datetime, timedelta, timezone\n"
        "epoch = datetime(1970, 1, 1, tzinfo=timezone.utc)\n"
        "for text in sys.argv[1:]:\n"
        "    try:\n"
        "        u = datetime.fromisoformat(text).astimezone(timezone.utc)\n"
        "    except ValueError:\n"
        "        print(\"invalid\")\n"
        "        continue\n"
        "    except OverflowError:\n"
        "        print(\"overflow\")\n"
        "        continue\n"
        "    print((u - epoch) // timedelta(seconds=1), u.microsecond, u.isoformat()[:19])\n"
        "'";
    // The texts go in unquoted, which works because they hold just digits, T, Z, points, colons,
    // plus and minus signs; the shell neither splits nor expands these.
    for (const auto& text : python) command += " " + text;
    std::istringstream answers(shell_output(command));

    int checked = 0, invalid = 0, out_of_range = 0, year_zero = 0, across_day = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        std::string line;
        ASSERT_TRUE(std::getline(answers, line)) << "python gave no answer for " << python[i];
        auto got = DateTime::parse_rfc3339(ours[i]);
        if (line == "invalid") {
            EXPECT_FALSE(got.has_value()) << ours[i];
            ++invalid;
            continue;
        }
        // An overflow has two valid outcomes, because DateTime starts one year before Python does.
        // A shift below year 1 gives a value in year 0, and a shift past 9999 gives none.
        if (line == "overflow") {
            if (got) {
                EXPECT_EQ(got->to_rfc3339().substr(0, 5), "0000-") << ours[i];
                ++year_zero;
            } else {
                ++out_of_range;
            }
            continue;
        }
        std::istringstream fields(line);
        std::int64_t seconds = 0;
        std::uint32_t micros = 0;
        std::string iso;
        fields >> seconds >> micros >> iso;
        ASSERT_TRUE(got.has_value()) << ours[i] << " python: " << line;
        EXPECT_EQ(got->unix_seconds(), seconds) << ours[i];
        EXPECT_EQ(got->nanoseconds() / 1000, micros) << ours[i];
        EXPECT_EQ(got->to_rfc3339().substr(0, 19), iso) << ours[i];
        // Counts the texts whose offset moved them to another date, which shows that the carry
        // across midnight was exercised.
        if (got->to_rfc3339().substr(0, 10) != ours[i].substr(0, 10)) ++across_day;
        ++checked;
    }
    // Every outcome must turn up, or the comparison proves little.
    EXPECT_GE(checked, 50);
    EXPECT_GE(invalid, 3);
    // Free draws rarely leave the range, so this count and the next rest mainly on the ten texts
    // made for each edge.
    EXPECT_GE(out_of_range, 3);
    EXPECT_GE(year_zero, 3);
    EXPECT_GE(across_day, 10);
}

// Whatever instant we write, we read back the same instant.
TEST(DateTime, WritesTextsThatReadBack) {
    std::mt19937_64 rng(7);
    std::uniform_int_distribution<std::int64_t> seconds(DateTime::kMinUnixSeconds, DateTime::kMaxUnixSeconds);
    std::uniform_int_distribution<std::uint32_t> nanos(0, 999'999'999);
    for (int i = 0; i < 2000; ++i) {
        std::uint32_t n = nanos(rng);
        // The remainder of i picks the precision: nanoseconds, whole milliseconds, whole
        // microseconds or no fraction. From 123'456'789 these two lines leave 123'000'000 and
        // 123'456'000. Plain random values would hardly ever reach the shorter written forms.
        if (i % 4 == 1) n -= n % 1'000'000;
        if (i % 4 == 2) n -= n % 1000;
        if (i % 4 == 3) n = 0;
        DateTime t(seconds(rng), n);
        auto back = DateTime::parse_rfc3339(t.to_rfc3339());
        ASSERT_TRUE(back.has_value()) << t.to_rfc3339();
        EXPECT_EQ(*back, t) << t.to_rfc3339();
    }
}

}  // namespace
}  // namespace vantor::json
