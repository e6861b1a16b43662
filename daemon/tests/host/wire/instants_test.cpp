// The instants of the wire records (quote expiries, receipt times) beside
// Python's datetime: the same texts accepted, the same Unix milliseconds,
// floored.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "economy/sparks_purchase_checks.h"
#include "json/date_time.h"
#include "tests/support/temp_dir.h"

namespace vantor {
namespace {

std::string two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

std::vector<std::string> instants() {
    // The fixed seed gives the same random sequence on each run, so a failing text can be produced
    // again.
    std::mt19937 random(3339);
    std::vector<std::string> texts;
    for (int i = 0; i < 4000; ++i) {
        // Every tenth year is drawn from 2 to 9997, the others from 1900 to 2199. The wide range
        // stays clear of datetime's limits of 1 and 9999, so an offset of up to 23:59 cannot cross
        // them.
        const int year = i % 10 == 0 ? 2 + static_cast<int>(random() % 9996) : 1900 + static_cast<int>(random() % 300);
        char date[16];
        // The day is drawn up to 31 whatever the month, and the second below up to 60, so some
        // texts name a day such as February 30 or a leap second, and both sides must refuse them.
        std::snprintf(date, sizeof date, "%04d-%s-%s", year, two(1 + random() % 12).c_str(),
                      two(1 + random() % 31).c_str());
        std::string text = date;
        text += " Tt"[random() % 3];
        text += two(random() % 24) + ":" + two(random() % 60) + ":" + two(random() % 61);
        if (random() % 2) {
            text += ".";
            for (int d = 1 + static_cast<int>(random() % 9); d > 0; --d) text += static_cast<char>('0' + random() % 10);
        }
        switch (random() % 4) {
        case 0: text += "Z"; break;
        case 1: text += "z"; break;
        default: text += (random() % 2 ? "+" : "-") + two(random() % 24) + ":" + two(random() % 60);
        }
        texts.push_back(text);
    }
    return texts;
}

TEST(Instants, AgreeWithPythonsDatetime) {
    const auto texts = instants();
    const testing::TempDir peer;  // the peer's input goes with it
    const std::string path = (peer.path() / "instants.txt").string();
    {
        // The stream closes with this scope, so the file is complete before Python reads it.
        std::ofstream out(path);
        for (const auto& text : texts) out << text << '\n';
    }
    // The script first rewrites what fromisoformat may not take: the separator, a lowercase z, and
    // a fraction that is not six digits long. Cutting the fraction to six digits cannot change the
    // result, which needs three. The // on timedeltas floors, so half a millisecond before the
    // epoch gives -1, not 0. A refused text prints x, keeping one output line per input line.
    const std::string script =
        "import sys, datetime\n"
        "epoch = datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc)\n"
        "for line in open(sys.argv[1]):\n"
        "    s = line.rstrip('\\n')\n"
        "    s = s[:10] + 'T' + s[11:]\n"
        "    s = s[:-1] + 'Z' if s.endswith('z') else s\n"
        "    head, dot, rest = s.partition('.')\n"
        "    if dot:\n"
        "        i = 0\n"
        "        while i < len(rest) and rest[i].isdigit(): i += 1\n"
        "        s = head + '.' + (rest[:i] + '000000')[:6] + rest[i:]\n"
        "    try:\n"
        "        t = datetime.datetime.fromisoformat(s.replace('Z', '+00:00'))\n"
        "        print((t - epoch) // datetime.timedelta(milliseconds=1))\n"
        "    except (ValueError, OverflowError):\n"
        "        print('x')\n";
    std::string quoted = "'";
    // Inside single quotes the shell has no escape, so each quote closes the string, adds an
    // escaped quote and opens it again.
    for (char c : script) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    FILE* pipe = popen((std::string(VANTOR_PYTHON) + " -c " + quoted + " " + path).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::size_t accepted = 0;
    for (const auto& text : texts) {
        char line[64] = {};
        ASSERT_NE(fgets(line, sizeof line, pipe), nullptr);
        // Drops the newline that fgets keeps.
        const std::string expected(line, std::strlen(line) - 1);
        const auto ours = json::DateTime::parse_rfc3339(text, {.space_separator = true});
        EXPECT_EQ(ours ? std::to_string(ours->unix_millis()) : "x", expected) << text;
        accepted += expected != "x";
    }
    pclose(pipe);
    // Guards against an empty comparison: many texts must be accepted, and at least one refused.
    EXPECT_GT(accepted, 1000u);
    EXPECT_LT(accepted, texts.size());
}

TEST(Instants, ReceiptTimesFloorToTheMillisecond) {
    economy::SparksPurchaseQuote quote;
    quote.request_id = "req";
    quote.game_id = "game";
    quote.version = 1;
    quote.state = economy::SparksPurchaseState::purchased;
    quote.payment = economy::SparksPurchasePayment{economy::SparksPurchaseProvider::stripe, "p", 1};
    quote.receipt = economy::SparksPurchaseHttpReceipt{"rc", "2025-01-01t00:00:00.999999999-00:30", 1,
                                                       economy::SparksPurchaseProvider::stripe};
    // The offset -00:30 puts the instant 1800 seconds after midnight UTC: 1735689600 + 1800 =
    // 1735691400. The nine nines floor to 999 milliseconds.
    EXPECT_EQ(economy::to_status(quote)->receipt->completed_at_unix_msec, 1735691400999);
    quote.receipt->completed_at = "2016-12-31T23:59:60Z";
    // Second 60 is refused, and the whole status with it, instead of being moved to the next
    // minute.
    EXPECT_EQ(economy::to_status(quote), std::nullopt);
}

}  // namespace
}  // namespace vantor
