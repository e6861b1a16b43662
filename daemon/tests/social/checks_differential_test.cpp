// The checks of what players type and what the platform names them against
// small Python programs written from the same rules, over many random texts
// made of the pieces where such checks go wrong: Unicode white space and
// controls, letters whose lower case changes length, look-alike letters,
// lengths at the limits.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "json/value.h"
#include "social/friend_checks.h"
#include "social/outbox.h"
#include "social/presentation.h"
#include "tests/support/peer_script.h"

namespace vantor::social {
namespace {

constexpr std::string_view kOracle = R"(
import re, sys, unicodedata

# Unicode's White_Space property.
WS = {chr(c) for c in [*range(0x09, 0x0E), 0x20, 0x85, 0xA0, 0x1680, *range(0x2000, 0x200B),
                       0x2028, 0x2029, 0x202F, 0x205F, 0x3000]}
CODE = set("0123456789ABCDEFGHJKMNPQRSTVWXYZ")

def trim(t):
    i, j = 0, len(t)
    while i < j and t[i] in WS: i += 1
    while j > i and t[j - 1] in WS: j -= 1
    return t[i:j]

def handle(t):
    h = trim(t).lower()
    if h.startswith("@"): h = h[1:]
    return h if re.fullmatch(r"[a-z][a-z0-9_]{2,23}", h) else None

def code(t):
    kept = []
    for c in t:
        if c == "-" or c in WS: continue
        if "a" <= c <= "z": c = c.upper()
        if c not in CODE or len(kept) == 16: return None
        kept.append(c)
    if len(kept) != 16: return None
    k = "".join(kept)
    return "-".join(k[i:i + 4] for i in range(0, 16, 4))

def message(t):
    m = trim(t)
    return m if 1 <= len(m) <= 4000 and "\0" not in m else None

def display(t):
    d = trim(t)
    if not d or any(unicodedata.category(c) == "Cc" for c in d): return None
    return d[:64]

# One line per input, the empty text an empty line.
for line in open(sys.argv[1], encoding="latin-1").read().split("\n")[:-1]:
    t = bytes.fromhex(line).decode("utf-8")
    out = "\x01".join("\x02" if r is None else r for r in (handle(t), code(t), message(t), display(t)))
    print(out.encode("utf-8").hex())
)";

const std::vector<std::string> kPieces = {
    "a",
    "k",
    "z",
    "A",
    "K",
    "Z",
    "0",
    "9",
    "_",
    "@",
    "-",
    ".",
    " ",
    "\t",
    "\n",
    "\r",
    "\v",
    "\f",
    "O",
    "I",
    "L",
    "U",
    "o",
    "i",
    "l",
    "u",
    "Q",
    "x",
    std::string(1, '\0'),
    "\x1c",
    "\x1f",
    "\x7f",
    "\xc2\x80",          // a C1 control
    "\xc2\x85",          // NEXT LINE: white space and a control
    "\xc2\xa0",          // NO-BREAK SPACE
    "\xe1\x9a\x80",      // OGHAM SPACE MARK
    "\xe2\x80\x83",      // EM SPACE
    "\xe2\x80\x8b",      // ZERO WIDTH SPACE, not white space
    "\xe3\x80\x80",      // IDEOGRAPHIC SPACE
    "\xe2\x84\xaa",      // KELVIN SIGN: lower case k
    "\xc4\xb0",          // I WITH DOT ABOVE: two characters in lower case
    "\xc3\x89",          // É
    "\xe1\xba\x9e",      // CAPITAL SHARP S
    "\xce\xa3",          // Σ: final sigma in lower case
    "\xef\xbc\xa1",      // FULLWIDTH A
    "\xf0\x9f\x8e\xae",  // a four-byte character
};

std::string random_text(std::mt19937& random) {
    std::string out;
    const int shape = std::uniform_int_distribution<int>(0, 9)(random);
    if (shape == 0) {
        // Near the message and display limits, with white space around.
        const int n = std::uniform_int_distribution<int>(0, 1)(random)
                          ? std::uniform_int_distribution<int>(60, 68)(random)
                          : std::uniform_int_distribution<int>(3995, 4005)(random);
        for (int i = 0; i < 3; ++i) out += kPieces[random() % kPieces.size()];
        for (int i = 0; i < n; ++i) out += std::uniform_int_distribution<int>(0, 3)(random) ? "a" : "\xc3\x89";
        for (int i = 0; i < 3; ++i) out += kPieces[random() % kPieces.size()];
        return out;
    }
    if (shape <= 3) {
        // Mostly friend-code characters.
        static const std::string kCode = "0123456789ABCDEFGHJKMNPQRSTVWXYZabcdefgh-- ";
        const int n = std::uniform_int_distribution<int>(12, 22)(random);
        for (int i = 0; i < n; ++i) {
            if (random() % 12 == 0)
                out += kPieces[random() % kPieces.size()];
            else
                out += kCode[random() % kCode.size()];
        }
        return out;
    }
    const int n = std::uniform_int_distribution<int>(0, 28)(random);
    for (int i = 0; i < n; ++i) out += kPieces[random() % kPieces.size()];
    return out;
}

std::string ours(const std::string& text) {
    auto part = [](const std::optional<std::string>& value) { return value.value_or("\x02"); };
    const json::Value as_json(text);
    return part(wire::normalize_handle(text)) + "\x01" + part(wire::normalize_friend_code(text)) + "\x01" +
           part(messages::validate_message_text(text)) + "\x01" + part(wire::display_text(&as_json));
}

TEST(SocialChecksAgainstPython, HandlesCodesMessageAndDisplayTexts) {
    const auto seed = std::random_device{}();
    std::mt19937 random(seed);
    std::vector<std::string> inputs;
    for (int i = 0; i < 20000; ++i) inputs.push_back(random_text(random));
    const auto python = testing::run_peer("/usr/bin/python3", kOracle, inputs, "checks.py");
    ASSERT_EQ(python.size(), inputs.size()) << "seed " << seed;
    std::size_t differ = 0, handles = 0, codes = 0;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const std::string mine = ours(inputs[i]);
        handles += wire::normalize_handle(inputs[i]).has_value();
        codes += wire::normalize_friend_code(inputs[i]).has_value();
        if (mine == python[i]) continue;
        if (++differ <= 5)
            ADD_FAILURE() << "seed " << seed << " input " << testing::to_hex(inputs[i]) << "\nours   "
                          << testing::to_hex(mine) << "\npython " << testing::to_hex(python[i]);
    }
    EXPECT_EQ(differ, 0u) << "seed " << seed;
    // The texts reached the accepting side of the checks too.
    EXPECT_GT(handles, 50u);
    EXPECT_GT(codes, 50u);
}

}  // namespace
}  // namespace vantor::social
