/*
 * Exercises write_json_value against real files in a temporary folder: the size cap, the exact
 * text written, and what a failed write leaves behind. A failure of any tried kind gives the same
 * storage problem, the earlier file keeps its content, and no other file stays in the folder.
 */
#include "persist/persist.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "json/value.h"
#include "library/record_file.h"
#include "library/records.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace vantor::persist {
namespace {

namespace fs = std::filesystem;
using json::Array;
using json::Object;
using json::Value;
using library::Problem;
using testing::names_in;
using testing::read_file;
using testing::TempDir;

// Keeps the tables short and makes plain integer literals unsigned 64-bit JSON numbers.
Value n(std::uint64_t number) { return Value::from_u64(number); }

// {"a":"xx…x"} of exactly `bytes` bytes.
Value padded(std::size_t bytes) { return Object{{"a", std::string(bytes - 8, 'x')}}; }

// The array case is k nulls, which take 5k + 1 bytes with commas and brackets. With k at a quarter
// of the cap that is about 1.25 times the cap, so the limit must hold for the written text and not
// for one long string.
TEST(WriteJsonValue, TakesExactlyTheCapAndNotOneByteMore) {
    TempDir dir;
    const fs::path path = dir.path() / "value.json";
    // The padding is the asked size less the 8 bytes of {"a":" and "}, so this file is exactly as
    // long as the cap.
    ASSERT_TRUE(write_json_value(path, padded(library::kRecordFileLimit)));
    const std::string kept = read_file(path);
    EXPECT_EQ(kept.size(), library::kRecordFileLimit);
    EXPECT_EQ(kept.substr(0, 8), R"({"a":"xx)");
    EXPECT_EQ(write_json_value(path, padded(library::kRecordFileLimit + 1)),
              std::unexpected(Problem::storage_unavailable));
    // An array of many small values passes the cap part way through.
    EXPECT_EQ(write_json_value(path, Array(library::kRecordFileLimit / 4, Value(nullptr))),
              std::unexpected(Problem::storage_unavailable));
    EXPECT_EQ(read_file(path), kept);
    // Neither the successful write nor the refused ones may leave a second file beside the target.
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"value.json"});
}

TEST(WriteJsonValue, SortsKeysByBytesAtEveryLevel) {
    const std::vector<std::pair<Value, std::string>> cases = {
        {Object{{"b", n(1)}, {"a", n(2)}}, R"({"a":2,"b":1})"},
        {Object{{"z", Object{{"y", n(1)}, {"x", Array{Object{{"d", true}, {"c", false}}}}}}, {"a", nullptr}},
         R"({"a":null,"z":{"x":[{"c":false,"d":true}],"y":1}})"},
        // Bytes, not letters: upper case first, then lower case, U+007F,
        // then everything beyond ASCII in code point order.
        {Object{{"\u00e9", n(1)},
                {"\U0001f3ae", n(2)},
                {"z", n(3)},
                {"\x7f", n(4)},
                {"Z", n(5)},
                {"", n(6)},
                {"\uffff", n(7)}},
         "{\"\":6,\"Z\":5,\"z\":3,\"\x7f\":4,\"\u00e9\":1,\"\uffff\":7,\"\U0001f3ae\":2}"},
        // Of repeated keys the last is kept.
        {Object{{"a", n(1)}, {"b", n(2)}, {"a", n(3)}}, R"({"a":3,"b":2})"},
        {Array{}, "[]"},
        {Object{}, "{}"},
        {Value::number("-1.5e300"), "-1.5e300"},
        {"q\"\\/\b\f\n\r\t\x01\x1f\x7f\u00e9", "\"q\\\"\\\\/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\u00e9\""},
    };
    TempDir dir;
    for (const auto& [value, text] : cases) {
        const fs::path path = dir.path() / "value.json";
        ASSERT_TRUE(write_json_value(path, value)) << text;
        EXPECT_EQ(read_file(path), text);
    }
}

TEST(WriteJsonValue, EveryFailureIsTheStorageProblemAndKeepsTheOldFile) {
    TempDir dir;
    const fs::path path = dir.path() / "value.json";
    ASSERT_TRUE(write_json_value(path, Object{{"kept", true}}));
    // Ill-formed UTF-8 as a bare value, in a key, and nested in an array, where the bytes ed a0 80
    // encode a surrogate.
    for (const Value& value :
         {Value("\xff"), Value(Object{{"\xc3", n(1)}}), Value(Array{Object{{"a", "ok\xed\xa0\x80"}}})}) {
        EXPECT_EQ(write_json_value(path, value), std::unexpected(Problem::storage_unavailable));
    }
    EXPECT_EQ(read_file(path), R"({"kept":true})");
    // The parent folder is not created on demand; the list of names at the end would show it.
    EXPECT_EQ(write_json_value(dir.path() / "missing" / "value.json", Object{}),
              std::unexpected(Problem::storage_unavailable));
    // A folder already in the target's place makes the write fail and must survive it.
    fs::create_directory(dir.path() / "folder.json");
    EXPECT_EQ(write_json_value(dir.path() / "folder.json", Object{}), std::unexpected(Problem::storage_unavailable));
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"folder.json", "value.json"}));
}

}  // namespace
}  // namespace vantor::persist
