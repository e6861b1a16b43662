/*
 * Checks that lenient date texts become the right UTC instant or the right failure message. The
 * first test compares the instant written back as text, the second compares seconds and
 * nanoseconds with what a Python process works out. The second one needs /usr/bin/python3 on the
 * machine.
 */
#include "json/client_date_time.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace vantor::json {
namespace {

using testing::shell_output;

TEST(ClientDateTime, LenientFormsAndTheirFailures) {
    struct Case {
        std::string_view in;
        std::string_view out;  // the instant written back, or the failure
    };
    // An offset is subtracted to reach UTC, so 23:30 at -23:59 becomes 23:29 on the next day. `UT`
    // is the start of `UTC` and counts as cut short, while `GMT` fails on its letters.
    for (const auto& c : std::vector<Case>{
             {"2024-05-01T10:00:00+02:00", "2024-05-01T08:00:00Z"},
             {"2024-05-01 08:00:00 UTC", "2024-05-01T08:00:00Z"},
             {"2024-05-01t08:00:00utc", "2024-05-01T08:00:00Z"},
             {"2024-05-01T08:00:00.5 uTc  ", "2024-05-01T08:00:00.500Z"},
             {"2024-05-01T08:00:00\tz\n", "2024-05-01T08:00:00Z"},
             {"2024-05-01T23:30:00 -23:59", "2024-05-02T23:29:00Z"},
             {"2024-05-01", "premature end of input"},
             {"2024-05-01T08:00:00", "premature end of input"},
             {"2024-05-01T08:00:00 ", "premature end of input"},
             {"2024-05-01T08:00:00Z later", "trailing input"},
             {"2024-05-01T08:00:00ZZ", "trailing input"},
             {"2024-05-01_08:00:00Z", "input contains invalid characters"},
             {"2024-05-01T08:00:00 GMT", "input contains invalid characters"},
             {"2024-05-01T08:00:00UT", "premature end of input"},
             {"2024-05-01T08:00:00.Z", "input contains invalid characters"},
             {"2024-05-01T08:00:00+0200", "input contains invalid characters"},
             {"2024-05-01T08:00:00+24:00", "input is out of range"},
             {"2024-02-30T08:00:00Z", "input is out of range"},
             {"2024-05-01T08:00:60Z", "input is out of range"},
         }) {
        auto got = parse_client_date_time(c.in);
        EXPECT_EQ(got ? got->to_rfc3339() : std::string(got.error()), c.out) << c.in;
    }
}

// Python's datetime gives the instants; it takes the same texts once the
// lenient spellings are turned into its own (an offset for UTC, no spaces
// around the zone, an upper-case T).
TEST(ClientDateTime, InstantsAgreeWithPython) {
    // The first century text stays inside Python's range: 0001-01-02 at +23:59 is 00:01 on
    // 0001-01-01 in UTC. Fractions stop at six digits because datetime holds microseconds.
    const std::vector<std::string> texts = {
        "2024-05-01T10:00:00+02:00", "2024-05-01 10:00:00.25 -05:30", "1999-12-31t23:59:59.999999 utc ",
        "2000-02-29 00:00:00 UTC",   "2024-01-01T00:30:00+01:00",     "2024-05-01T08:00:00.000001 Z",
        "0001-01-02T00:00:00+23:59", "9999-12-31 23:59:59-00:00",
    };
    std::string command =
        "/usr/bin/python3 -c '\n"
        "import re, sys\n"
        "from datetime import datetime, timedelta, timezone\n"
        "epoch = datetime(1970, 1, 1, tzinfo=timezone.utc)\n"
        "for text in sys.argv[1:]:\n"
        "    t = re.sub(r\"\\s*(?i:utc|z)\\s*$\", \"+00:00\", text.strip())\n"
        "    t = re.sub(r\"\\s+(?=[+-]\\d\\d:\\d\\d$)\", \"\", t)\n"
        "    t = t[:10] + \"T\" + t[11:]\n"
        "    u = datetime.fromisoformat(t).astimezone(timezone.utc)\n"
        "    print((u - epoch) // timedelta(seconds=1), u.microsecond)\n"
        "'";
    // Some texts contain spaces, so each is quoted to arrive as one argument.
    for (const auto& text : texts) command += " " + testing::shell_quote(text);
    std::istringstream answers(shell_output(command));
    for (const auto& text : texts) {
        std::int64_t seconds = 0;
        std::uint32_t micros = 0;
        // Answers are matched to texts by order alone, so a missing one ends the test at once.
        ASSERT_TRUE(answers >> seconds >> micros) << "python gave no answer for " << text;
        auto got = parse_client_date_time(text);
        ASSERT_TRUE(got.has_value()) << text << ": " << got.error();
        EXPECT_EQ(got->unix_seconds(), seconds) << text;
        // At most 999999 microseconds give 999999000 nanoseconds, which fits 32 bits.
        EXPECT_EQ(got->nanoseconds(), micros * 1000) << text;
    }
}

}  // namespace
}  // namespace vantor::json
