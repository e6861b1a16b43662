// Python's json, with repeated keys and non-finite numbers refused, as the
// peer of the byte-form readers over their fuzz corpus: what we read, Python
// parses too.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catalog/web_records.h"
#include "game_checkout/decision_journal.h"
#include "json/codec.h"
#include "mods/receipts.h"
#include "mods/release.h"
#include "mods/system_answers.h"
#include "navigation/navigation.h"
#include "social/outbox.h"
#include "tests/support/peer_script.h"

namespace vantor {
namespace {

namespace fs = std::filesystem;

// Python's json.loads would keep the last of two equal keys and take NaN and Infinity, so the two
// hooks raise instead. The pairs hook sees an object's members before they become a dict, while a
// repeat still shows. Bad UTF-8 raises in decode and is answered as refused too.
constexpr std::string_view kPythonStrictJson = R"(
import json, sys
def pairs(items):
    keys = [k for k, _ in items]
    if len(set(keys)) != len(keys):
        raise ValueError('repeated key')
    return dict(items)
def constant(name):
    raise ValueError(name)
for line in open(sys.argv[1]).read().split():
    try:
        json.loads(bytes.fromhex(line).decode('utf-8'), object_pairs_hook=pairs, parse_constant=constant)
        out = 'accepted'
    except Exception:
        out = 'refused'
    print(out.encode().hex())
)";

// The input must not be empty, since its first byte is read as the selector. A lone selector byte
// leaves an empty text.
bool we_read(std::string_view input) {
    const std::string_view text = input.substr(1);
    // The first byte picks the reader as it does for the fuzz target.
    switch (static_cast<unsigned char>(input[0]) % 8) {
    case 0: return store::parse_store_page(text).has_value();
    case 1: return json::read_text<consent::Journal>(text).has_value();
    case 2: return json::read_text<social::OutboxRecord>(text).has_value();
    case 3: return navigation::read_request(text).has_value();
    case 4: return mods::read_release(text).has_value();
    case 5: return json::read_text<mods::RuntimeReceipt>(text).has_value();
    // Four readers share this selector, and one acceptance is enough, as Python judges only the
    // JSON and not the record's shape.
    case 6:
        return mods::read_games(text).has_value() || mods::read_processes(text).has_value() ||
               json::read_text<mods::Receipt>(text).has_value() || json::read_text<mods::Session>(text).has_value();
    default: return json::parse_tree(text).has_value();
    }
}

TEST(ByteRecordsPeer, PythonParsesWhatWeRead) {
    std::vector<std::string> inputs;
    for (const auto& entry : fs::directory_iterator(VANTOR_BYTE_RECORDS_CORPUS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes{std::istreambuf_iterator<char>(in), {}};
        if (!bytes.empty()) inputs.push_back(std::move(bytes));
    }
    ASSERT_GE(inputs.size(), 12u);
    std::vector<std::string> texts;
    // Built in the order of inputs, so python[i] answers for inputs[i].
    for (const auto& input : inputs) texts.push_back(input.substr(1));
    auto python = testing::run_peer("/usr/bin/python3", kPythonStrictJson, texts, "strict.py");
    ASSERT_EQ(python.size(), inputs.size());
    std::size_t read = 0;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        // The check runs one way: Python may accept JSON that does not fit the chosen record.
        if (!we_read(inputs[i])) continue;
        ++read;
        EXPECT_EQ(python[i], "accepted") << inputs[i];
    }
    // Without this floor the test would pass even if our readers refused everything.
    EXPECT_GE(read, 6u);
    // And Python refuses the repeats that we refuse.
    EXPECT_EQ(testing::run_peer("/usr/bin/python3", kPythonStrictJson, {R"({"items":[],"items":[]})"}, "strict.py"),
              std::vector<std::string>{"refused"});
    EXPECT_FALSE(store::parse_store_page(R"({"items":[],"items":[]})"));
}

}  // namespace
}  // namespace vantor
