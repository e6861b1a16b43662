// The writer against Node: what JSON.stringify(JSON.parse(x)) prints is what
// to_text(parse_content(x)) must print, wherever the two are meant to agree.
//
// They agree on strings, literals and structure. They part on purpose where
// JavaScript loses what we keep:
//  - numbers: we pass each number through as the text it was read with (a
//    record's 64-bit id or exact amount must not go through a double), while
//    JavaScript prints the shortest form of the nearest double. So the cases
//    hold only numbers JavaScript prints as written: integers below 2^53 and
//    decimals already in shortest form;
//  - repeated keys: we keep both, JavaScript the last;
//  - keys that are array indices ("0", "17"): JavaScript moves them first.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "json/value.h"
#include "json/writer.h"
#include "tests/support/peer_script.h"

namespace vantor::json {
namespace {

namespace fs = std::filesystem;
using testing::run_peer;

std::string node_path() { return testing::shell_output("command -v node 2>/dev/null"); }

#define SKIP_WITHOUT_NODE()               \
    const std::string node = node_path(); \
    if (node.empty()) GTEST_SKIP() << "node is not on the PATH"

// Our text for each input next to Node's, one failure per difference.
void expect_same_as_node(const std::string& node, const std::vector<std::string>& inputs) {
    auto expected = run_peer(node, testing::kNodeStringifyParsed, inputs);
    ASSERT_EQ(expected.size(), inputs.size()) << "node printed a line per case";
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        auto value = parse_content(inputs[i]);
        ASSERT_TRUE(value.has_value()) << inputs[i] << ": " << value.error().to_string();
        EXPECT_EQ(to_text(*value), expected[i]) << "input: " << inputs[i];
    }
}

std::vector<std::string> text_cases() {
    std::vector<std::string> cases = {
        // strings
        R"("")",
        R"("plain")",
        R"("\"quoted\" and \\ back\\slashed \\\"")",
        R"("a/b\/c\/")",
        R"("\b\f\n\r\t")",
        "\"\x7f and \\u007f\"",
        "\"\xe2\x80\xa8\xe2\x80\xa9 and \\u2028\\u2029\"",
        "\"caf\xc3\xa9 \\u00e9 \xe6\x97\xa5\xe6\x9c\xac \\u65e5\"",
        "\"\xf0\x9f\x98\x80 \\ud83d\\ude00 \\uD83D\\uDE00 \xf4\x8f\xbf\xbf \\udbff\\udfff\"",
        R"("\u0080\u07ff\u0800\ufeff\ufffd\uffff")",
        R"("\u0000")",
        // literals and numbers JavaScript prints as written
        "null",
        "true",
        "false",
        "0",
        "-1",
        "42",
        "9007199254740991",
        "-9007199254740991",
        "0.5",
        "-12.25",
        "3.14",
        "1.5e-7",
        "1e+21",
        // structure and white space
        "[]",
        "{}",
        " [ 1 , [ ] , { } , \"x\" ] \n",
        R"({"a":[1,{"b":null}],"c":{"d":[true,false,[]],"e":{}}})",
        R"({"z":1,"a":2,"m":{"y":[],"b":{}}})",
        R"({"key \"quoted\"":"v","\u0000\n":"\u001f","\ud83d\ude00":"\u2028"})",
        R"([{"":""},[[[]]],"",0])",
    };
    // Every control character, alone and within text.
    std::string all = "\"";
    for (int c = 0; c < 0x20; ++c) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04x", c);
        cases.push_back(std::string("[\"") + escape + "\",\"x" + escape + "y\"]");
        all += escape;
    }
    cases.push_back(all + "\"");
    cases.push_back("{" + all + "\":" + all + "\"}");
    // Deep but within the budget.
    cases.push_back(std::string(100, '[') + "\"deep\"" + std::string(100, ']'));
    return cases;
}

TEST(JsonWriterNode, WritesWhatJsonStringifyWrites) {
    SKIP_WITHOUT_NODE();
    expect_same_as_node(node, text_cases());
}

// Whether JavaScript would print this value as we do (see the top of file).
bool node_agrees_on(const Value& value) {
    switch (value.kind()) {
    case Kind::number: {
        const auto& n = value.as_number();
        constexpr std::uint64_t kExact = std::uint64_t{1} << 53;
        if (n.cls == NumberClass::unsigned_integer) return n.u <= kExact;
        if (n.cls == NumberClass::signed_integer) return n.i >= -static_cast<std::int64_t>(kExact);
        return false;
    }
    case Kind::array:
        for (const auto& element : value.as_array()) {
            if (!node_agrees_on(element)) return false;
        }
        return true;
    case Kind::object: {
        const auto& members = value.as_object();
        for (std::size_t i = 0; i < members.size(); ++i) {
            const std::string& key = members[i].key;
            bool index = !key.empty() && key.size() <= 10 && key.find_first_not_of("0123456789") == std::string::npos &&
                         (key == "0" || key[0] != '0') && std::stoull(key) < 4294967295u;
            if (index || !node_agrees_on(members[i].value)) return false;
            for (std::size_t j = 0; j < i; ++j) {
                if (members[j].key == key) return false;
            }
        }
        return true;
    }
    default: return true;
    }
}

TEST(JsonWriterNode, WritesCorpusFilesAsJsonStringifyDoes) {
    SKIP_WITHOUT_NODE();
    const fs::path parsing = fs::path(VANTOR_JSON_TEST_SUITE) / "test_parsing";
    ASSERT_TRUE(fs::is_directory(parsing)) << "no JSONTestSuite at " << parsing;
    std::vector<std::string> inputs;
    for (const auto& entry : fs::directory_iterator(parsing)) {
        if (!entry.path().filename().string().starts_with("y_")) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        auto value = parse_content(text);
        if (value && node_agrees_on(*value)) inputs.push_back(text);
    }
    EXPECT_GT(inputs.size(), 60u);
    expect_same_as_node(node, inputs);
}

constexpr std::string_view kStringifyNumbers = R"(
const fs = require('fs');
const lines = fs.readFileSync(process.argv[2], 'latin1').split('\n').filter((l) => l.length > 0);
for (const line of lines) {
  const x = Number(Buffer.from(line, 'hex').toString('latin1'));
  const out = JSON.stringify(x);
  // For finite numbers JSON.stringify is String(x); keep the two honest.
  if (Number.isFinite(x) && out !== String(x)) throw new Error('stringify and String differ');
  process.stdout.write(Buffer.from(out, 'latin1').toString('hex') + '\n');
}
)";

// %.17g reads back as the same double in both languages.
std::string exact_text(double x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", x);
    return buffer;
}

TEST(JsonWriterNode, WritesDoublesAsJavaScriptDoes) {
    SKIP_WITHOUT_NODE();
    std::vector<double> doubles = {
        0.0,
        -0.0,
        1.0,
        -1.0,
        0.1,
        0.2 + 0.1,
        1.0 / 3,
        1.5,
        4.35,
        100,
        123456789,
        // where JavaScript switches between plain digits and exponents
        1e20,
        1e21,
        9.999999999999999e20,
        123456789012345680000.0,
        1.2345678901234567e21,
        1e-6,
        0.000001,
        1.5e-6,
        1e-7,
        1.5e-7,
        9.99999e-7,
        0.00000123,
        // edges of the double range
        5e-324,
        2.2250738585072014e-308,
        1.7976931348623157e308,
        -1.7976931348623157e308,
        9007199254740992.0,
        9007199254740993.0,
        18446744073709551616.0,
        1e100,
        1e-100,
        1.7e-300,
        // written as null
        std::nan(""),
        HUGE_VAL,
        -HUGE_VAL,
    };
    // Random doubles: random bit patterns, and short decimals at every scale.
    std::mt19937_64 random(20240611);
    for (int i = 0; i < 2000; ++i) {
        std::uint64_t bits = random();
        double x;
        static_assert(sizeof x == sizeof bits);
        std::memcpy(&x, &bits, sizeof x);
        doubles.push_back(x);
    }
    for (int exponent = -30; exponent <= 30; ++exponent) {
        for (int i = 0; i < 20; ++i) {
            doubles.push_back(static_cast<double>(random() % 100000) * std::pow(10.0, exponent));
        }
    }

    std::vector<std::string> inputs;
    for (double x : doubles) inputs.push_back(exact_text(x));
    auto expected = run_peer(node, kStringifyNumbers, inputs);
    ASSERT_EQ(expected.size(), inputs.size()) << "node printed a line per case";
    int wrong = 0;
    for (std::size_t i = 0; i < doubles.size(); ++i) {
        std::string ours;
        write_double(ours, doubles[i]);
        if (ours != expected[i] && ++wrong <= 20) {
            ADD_FAILURE() << inputs[i] << ": we write " << ours << ", JavaScript " << expected[i];
        }
    }
    EXPECT_EQ(wrong, 0);
}

// Bytes that are not UTF-8: each maximal invalid subpart becomes one U+FFFD,
// as the browsers' decoders (and Node's) turn such bytes into text.
constexpr std::string_view kStringifyDecoded = R"(
const fs = require('fs');
const lines = fs.readFileSync(process.argv[2], 'latin1').split('\n').filter((l) => l.length > 0);
for (const line of lines) {
  const out = JSON.stringify(Buffer.from(line, 'hex').toString('utf8'));
  process.stdout.write(Buffer.from(out, 'utf8').toString('hex') + '\n');
}
)";

TEST(JsonWriterNode, WritesBytesThatAreNotUtf8AsReplacementCharacters) {
    SKIP_WITHOUT_NODE();
    std::vector<std::string> inputs = {
        "\x80",
        "a\xff"
        "b",
        "\xc0\xaf",                  // overlong
        "\xe0\x80\xaf",              // overlong, three bytes
        "\xed\xa0\x80\xed\xbf\xbf",  // surrogates
        "\xf4\x90\x80\x80",          // above U+10FFFF
        "\xe2\x82",                  // cut short at the end
        "\xe2\x82x\"\n",             // cut short, then text to escape
        "\xf0\x9f\x98",              // a four-byte sequence cut short
        "ok \xc3\xa9 \xc3 \xf0\x9f\x98\x80\xbf",
        std::string("\0\xfe\xfe\x01", 4),
    };
    auto expected = run_peer(node, kStringifyDecoded, inputs);
    ASSERT_EQ(expected.size(), inputs.size()) << "node printed a line per case";
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        std::string ours;
        write_string(ours, inputs[i]);
        EXPECT_EQ(ours, expected[i]) << "input: " << testing::to_hex(inputs[i]);
        std::string exact;
        EXPECT_FALSE(write_exact_string(exact, inputs[i])) << testing::to_hex(inputs[i]);
        EXPECT_EQ(exact, "");
    }
    // Well-formed text is written whole by both.
    std::string exact;
    EXPECT_TRUE(write_exact_string(exact, "caf\xc3\xa9 \xf0\x9f\x98\x80"));
    EXPECT_EQ(exact, "\"caf\xc3\xa9 \xf0\x9f\x98\x80\"");
}

}  // namespace
}  // namespace vantor::json
