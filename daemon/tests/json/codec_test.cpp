/*
 * Pins what the codec accepts, refuses and writes, using the records of sample_records.h. Most
 * tests run a table of texts through `outcome`, which reads straight from text, or `tree_outcome`,
 * which parses a value tree first; the two roads differ in key order, repeated keys and wording.
 * The read options choose a dialect, and some inputs are expected to end differently under each.
 * Later tests cover writing, nesting depth, wiping, flattened records, dates and secrets. No test
 * depends on another.
 */
#include "json/codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/source.h"
#include "json/value.h"
#include "sample_records.h"

namespace vantor::json {
namespace {

using namespace samples;

// The same input can end differently under these options. `{"c":-0}` for a u32 is refused as
// floating point by kText, reads as 0 under kRequest, and is an "invalid number" from a tree.
const ReadOptions kText{};
const ReadOptions kRequest{.dialect = &kRequestDialect, .refuse_unknown_keys = true};
const ReadOptions kContent{.dialect = &kContentDialect};
const ReadOptions kTree{.dialect = &kTreeDialect};

// The reading's error message without its position, or "ok".
template <typename T>
std::string outcome(std::string_view text, const ReadOptions& options = kText) {
    // The position is dropped so that the tables can hold bare messages;
    // TextErrorsCarryLineAndColumn checks it separately.
    auto result = read_text<T>(text, options);
    return result ? "ok" : result.error().message;
}

// The same text parsed as a value tree first, then read from the tree.
template <typename T>
std::string tree_outcome(std::string_view text) {
    // The prefix keeps a text that fails to parse from passing for one whose tree was refused by
    // the record.
    auto tree = parse_tree(text);
    if (!tree) return "parse: " + tree.error().message;
    auto result = read_value<T>(std::move(*tree), kTree);
    return result ? "ok" : result.error().message;
}

struct Case {
    std::string_view input;
    std::string_view expected;  // "ok" or the message
};

TEST(RecordReading, ObjectAndArrayFormsReadTheSameRecord) {
    const Space expected{1, 2, "Games (E:)"};
    // The raw strings need the `j` delimiter because the disk name ends in `)` followed by a
    // quote, which would close a plain raw string early.
    for (std::string_view text : {R"j({"neededBytes":1,"availableBytes":2,"disk":"Games (E:)"})j",
                                  R"j({"disk":"Games (E:)","availableBytes":2,"neededBytes":1})j",
                                  R"j([1,2,"Games (E:)"])j", " \n[1, 2, \"Games (E:)\"]\t"}) {
        EXPECT_EQ(read_text<Space>(text).value(), expected) << text;
        EXPECT_EQ(read_value<Space>(parse_tree(text).value()).value(), expected) << text;
    }
}

TEST(RecordReading, TextRefusalsCarryTheirMessages) {
    // Too few elements name the struct and its size, while too many give the count found and the
    // "in sequence" wording. The count goes on past the surplus: six elements are reported as 6
    // and not as 4. An integer too large for u64 is treated as floating point, and a byte order
    // mark is not skipped.
    const std::vector<Case> cases{
        {R"({})", "missing field `neededBytes`"},
        {R"({"disk":"d"})", "missing field `neededBytes`"},
        {R"({"neededBytes":1,"availableBytes":2,"disk":"d","extra":{"a":[1]}})",
         "unknown field `extra`, expected one of `neededBytes`, `availableBytes`, `disk`"},
        {R"({"neededBytes":1,"neededBytes":1,"availableBytes":2,"disk":"d"})", "duplicate field `neededBytes`"},
        {R"([1,2])", "invalid length 2, expected struct Space with 3 elements"},
        {R"([])", "invalid length 0, expected struct Space with 3 elements"},
        {R"([1,2,"d",4])", "invalid length 4, expected 3 elements in sequence"},
        {R"([1,2,"d",4,[5],{}])", "invalid length 6, expected 3 elements in sequence"},
        {R"("d")", "invalid type: string \"d\", expected struct Space"},
        {R"(null)", "invalid type: null, expected struct Space"},
        {R"([1,2,null])", "invalid type: null, expected a string"},
        {R"([true,2,"d"])", "invalid type: boolean `true`, expected u64"},
        {R"([-1,2,"d"])", "invalid value: integer `-1`, expected u64"},
        {R"([1.0,2,"d"])", "invalid type: floating point `1.0`, expected u64"},
        {R"([1e3,2,"d"])", "invalid type: floating point `1000.0`, expected u64"},
        {R"([-0,2,"d"])", "invalid type: floating point `-0.0`, expected u64"},
        {R"([18446744073709551616,2,"d"])", "invalid type: floating point `18446744073709552000.0`, expected u64"},
        {R"(["5",2,"d"])", "invalid type: string \"5\", expected u64"},
        {R"([1e400,2,"d"])", "number out of range"},
        {R"([18446744073709551615,0,""])", "ok"},
        {R"([1,2,"d"] x)", "trailing characters"},
        {R"([1,2,"d"] [])", "trailing characters"},
        {"\xEF\xBB\xBF[1,2,\"d\"]", "expected value"},
        {R"({"neededBytes":1,)", "EOF while parsing a value"},
        // Keys are found by their spelling, however the text writes them.
        {R"({"needed\u0042ytes":1,"availableBytes":2,"disk":"d"})", "ok"},
        {R"({"neededBytes":1,"availableBytesX":2,"disk":"d"})",
         "unknown field `availableBytesX`, expected one of `neededBytes`, `availableBytes`, `disk`"},
        {R"({"neededBytes":1,"availableByte":2,"disk":"d"})",
         "unknown field `availableByte`, expected one of `neededBytes`, `availableBytes`, `disk`"},
        {R"({"neededBytes":1,"availableBytes)", "EOF while parsing a string"},
        {R"({"neededBytes":1,"availableBytes")", "EOF while parsing an object"},
        {"{\"neededBytes\":1,\"available\xFFytes\":2,\"disk\":\"d\"}", "invalid unicode code point"},
        // Numbers: the plain ones are valued at once, the rest as before.
        {R"([12345678901234567890,2,"d"])", "ok"},
        {R"([01,2,"d"])", "invalid number"},
        {R"([0 ,2 ,"d"])", "ok"},
        {R"([7e0,2,"d"])", "invalid type: floating point `7.0`, expected u64"},
    };
    // Each failure prints its input, since the table rows have no names.
    for (const auto& c : cases) EXPECT_EQ(outcome<Space>(c.input), c.expected) << c.input;
}

TEST(RecordReading, PlainIntegersOfEveryLengthReadTheirValue) {
    // Every length up to 20 digits, each cut short by what may follow a
    // digit, so each way the digits are taken in is crossed.
    const std::string digits = "18446744073709551615";
    // Every prefix of the largest u64 is itself no larger, so `stoull` cannot overflow, and the
    // last round, with 20 digits, tests the maximum itself.
    for (std::size_t n = 1; n <= digits.size(); ++n) {
        const std::string number = digits.substr(0, n);
        const std::uint64_t value = std::stoull(number);
        // After each number comes a comma, a space or a line break, the endings a valid integer
        // may have.
        for (std::string_view after : {",", " ,", "\n,"}) {
            const std::string text = "[" + number + std::string(after) + "2,\"d\"]";
            auto read = read_text<Space>(text);
            ASSERT_TRUE(read.has_value()) << text;
            EXPECT_EQ(read->needed_bytes, value) << text;
        }
        // These tails turn the digits into a floating point number or into broken text. A reader
        // that stopped after the digits and kept the integer would wrongly succeed.
        for (std::string_view tail : {".5", "e1", "E1", "x"}) {
            const std::string text = "[" + number + std::string(tail) + ",2,\"d\"]";
            EXPECT_FALSE(read_text<Space>(text).has_value()) << text;
        }
    }
    // One digit more than the maximum has goes beyond u64, so the number is reported as a rounded
    // floating point value.
    EXPECT_EQ(outcome<Space>(R"([184467440737095516150,2,"d"])"),
              "invalid type: floating point `184467440737095500000.0`, expected u64");
    // The number ends at the letter, so the complaint is about the separator that should follow it
    // and not about the digits.
    EXPECT_EQ(outcome<Space>(R"([1234567a,2,"d"])"), "expected `,` or `]`");
}

TEST(RecordReading, TextErrorsCarryLineAndColumn) {
    // `availableBytes` is missing too, but the wrong type of `disk` is met while reading, before
    // the end of the object could show what is absent.
    auto result = read_text<Space>("{\n  \"neededBytes\": 1,\n  \"disk\": 5\n}");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().line, 3u);
    EXPECT_EQ(result.error().to_string(), "invalid type: integer `5`, expected a string at line 3 column 12");
}

TEST(RecordReading, IntegerWidthsByDialect) {
    // Each input carries three expectations because the wording, and for `-0` and `1e400` the
    // result itself, depends on the road taken.
    struct WidthCase {
        std::string_view input;
        std::string_view text;     // read straight from text
        std::string_view request;  // a request's fields
        std::string_view tree;     // from a value tree
    };
    // The first row holds the largest u8, u16 and u32 and the smallest i64; the next rows step one
    // past a limit. 9223372036854775808 is too large for i64 but fits u64, so text still calls it
    // an integer. -9223372036854775809 fits neither and becomes floating point. From a tree, a
    // number that does not suit an integer field is always "invalid number" here, whatever the
    // reason.
    const std::vector<WidthCase> cases{
        {R"({"a":255,"b":65535,"c":4294967295,"d":-9223372036854775808})", "ok", "ok", "ok"},
        {R"({"a":256})", "invalid value: integer `256`, expected u8", "invalid value: integer `256`, expected u8",
         "invalid number"},
        {R"({"b":65536})", "invalid value: integer `65536`, expected u16",
         "invalid value: integer `65536`, expected u16", "invalid number"},
        {R"({"c":4294967296})", "invalid value: integer `4294967296`, expected u32",
         "invalid value: integer `4294967296`, expected u32", "invalid number"},
        {R"({"c":-1})", "invalid value: integer `-1`, expected u32", "invalid value: integer `-1`, expected u32",
         "invalid number"},
        {R"({"c":-0})", "invalid type: floating point `-0.0`, expected u32", "ok", "invalid number"},
        // A value tree refuses "-0" as the text road does, signed or not.
        {R"({"d":-0})", "invalid type: floating point `-0.0`, expected i64", "ok", "invalid number"},
        {R"({"d":9223372036854775808})", "invalid value: integer `9223372036854775808`, expected i64",
         "invalid value: integer `9223372036854775808`, expected i64", "invalid number"},
        {R"({"d":-9223372036854775809})", "invalid type: floating point `-9223372036854776000.0`, expected i64",
         "invalid type: floating point `-9223372036854776000.0`, expected i64", "invalid number"},
        {R"({"c":5.0})", "invalid type: floating point `5.0`, expected u32",
         "invalid type: floating point `5.0`, expected u32", "invalid number"},
        {R"({"c":5e0})", "invalid type: floating point `5.0`, expected u32",
         "invalid type: floating point `5.0`, expected u32", "invalid number"},
        {R"({"c":"5"})", "invalid type: string \"5\", expected u32", "invalid type: string \"5\", expected u32",
         "invalid type: string \"5\", expected u32"},
        {R"({"c":true})", "invalid type: boolean `true`, expected u32", "invalid type: boolean `true`, expected u32",
         "invalid type: boolean `true`, expected u32"},
        {R"({"c":null})", "invalid type: null, expected u32", "invalid type: null, expected u32",
         "invalid type: null, expected u32"},
        {R"({"e":1})", "ok", "ok", "ok"},
        {R"({"e":-0.5})", "ok", "ok", "ok"},
        {R"({"e":2.5e3})", "ok", "ok", "ok"},
        {R"({"e":1e400})", "number out of range", "number out of range", "ok"},
        {R"({"e":"1"})", "invalid type: string \"1\", expected f64", "invalid type: string \"1\", expected f64",
         "invalid type: string \"1\", expected f64"},
        {R"({"a":[1]})", "invalid type: sequence, expected u8", "invalid type: sequence, expected u8",
         "invalid type: sequence, expected u8"},
        {R"({"e":{}})", "invalid type: map, expected f64", "invalid type: map, expected f64",
         "invalid type: map, expected f64"},
    };
    // Every row goes down all three roads, so a change to one dialect that leaks into another
    // shows up at once.
    for (const auto& c : cases) {
        EXPECT_EQ(outcome<Widths>(c.input), c.text) << c.input;
        EXPECT_EQ(outcome<Widths>(c.input, kRequest), c.request) << c.input;
        EXPECT_EQ(tree_outcome<Widths>(c.input), c.tree) << c.input;
    }
    // The table shows that these inputs read; these two lines check the values they give.
    EXPECT_EQ(read_text<Widths>(R"({"d":-0})", kRequest)->d, 0);
    EXPECT_EQ(read_text<Widths>(R"({"e":2.5e3})")->e, 2500.0);
    // The Player Host's wire values take "-0" as the signed integer 0, and
    // as no unsigned one.
    EXPECT_EQ(read_value<Widths>(*parse_tree(R"({"d":-0})"), kHostWireReading)->d, 0);
    EXPECT_EQ(read_value<Widths>(*parse_tree(R"({"c":-0})"), kHostWireReading).error().message, "invalid number");
    // The default options for a tree refuse the same `-0`, so the host's reading has to be asked
    // for by its options.
    EXPECT_EQ(read_value<Widths>(*parse_tree(R"({"d":-0})")).error().message, "invalid number");
}

TEST(RecordReading, UnknownOptionalAndDefaultedFields) {
    // The length in an array refusal is the index of the first required element that is missing.
    // For `[]` the optional url at index 0 is passed over and `kind` at index 1 is reported, hence
    // length 1. Unknown keys may repeat freely, whereas a known key may not, even when its first
    // value was null.
    const std::vector<Case> cases{
        // Unknown members are skipped whatever they hold.
        {R"({"kind":"image","zzz":{"a":[1,{"b":null}]},"aaa":[[]]})", "ok"},
        {R"({"kind":"image","zzz":{"a":[1,}})", "expected value"},
        // null and absent are the same for an optional field; a repeat is refused even after null.
        {R"({"kind":"image","url":null})", "ok"},
        {R"({"kind":"image","url":null,"url":"u"})", "duplicate field `url`"},
        {R"({"kind":"image","zzz":1,"zzz":2})", "ok"},
        {R"({"kind":"image","variants":null})", "invalid type: null, expected a sequence"},
        {R"({"kind":"image","variants":[{"size":1,"url":"u"},{"size":2,"url":"v","w":0}]})", "ok"},
        {R"({"kind":"image","variants":[{"size":1,"url":"u"},{"size":-2,"url":"v"}]})",
         "invalid value: integer `-2`, expected u64"},
        {R"({"Kind":"image"})", "missing field `kind`"},
        // Array form: a defaulted field at the front does not excuse a required one behind it.
        {R"([])", "invalid length 1, expected struct Media with 4 elements"},
        {R"([null,"image"])", "invalid length 2, expected struct Media with 4 elements"},
        {R"([null,"image",null])", "ok"},
        {R"([null,"image",null,[[1,"u"]]])", "ok"},
        {R"([null,"image",null,[],5])", "invalid length 5, expected 4 elements in sequence"},
        {R"({"kind":"image","variants":[[1,"u",3]]})", "invalid length 3, expected 2 elements in sequence"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome<Media>(c.input), c.expected) << c.input;

    // The forms mix freely: a record given as an array may hold records given as objects.
    Media media = read_text<Media>(R"([null,"image",null,[{"size":1,"url":"u"}]])").value();
    EXPECT_EQ(media, (Media{std::nullopt, "image", std::nullopt, {Variant{1, "u"}}}));
    // Absent and null must give equal records, not just two readings that succeed.
    EXPECT_EQ(read_text<Media>(R"({"kind":"k","url":null})").value(), read_text<Media>(R"({"kind":"k"})").value());
}

TEST(RecordReading, ValueTreeVisitsKeysInByteOrderAndKeepsTheLastRepeat) {
    // Trees visit keys in sorted order, so which of two errors is reported depends on the spelling
    // of the keys and not on their place in the text. A repeated key is no error here, because the
    // tree already holds just the last value. A surplus element also has its own wording, "fewer
    // elements in array".
    const std::vector<Case> cases{
        // The unknown key sorts before "disk" and is met first.
        {R"({"disk":5,"aaa":1,"neededBytes":1,"availableBytes":2})",
         "unknown field `aaa`, expected one of `neededBytes`, `availableBytes`, `disk`"},
        // Sorting after it, the wrong type of "disk" is met first.
        {R"({"disk":5,"zzz":1})", "invalid type: number, expected a string"},
        {R"({"neededBytes":1,"availableBytes":2,"disk":"a","disk":"b"})", "ok"},
        {R"([1,2])", "invalid length 2, expected struct Space with 3 elements"},
        {R"([1,2,"d",4])", "invalid length 4, expected fewer elements in array"},
        {R"({})", "missing field `neededBytes`"},
    };
    for (const auto& c : cases) EXPECT_EQ(tree_outcome<Space>(c.input), c.expected) << c.input;
    // The table shows that the repeated key is accepted; this shows that "b", the later value, is
    // kept.
    auto last = read_value<Space>(parse_tree(R"({"neededBytes":1,"availableBytes":2,"disk":"a","disk":"b"})").value());
    EXPECT_EQ(last->disk, "b");
    // Keys an object holds in another case are other keys.
    EXPECT_EQ(tree_outcome<Variant>(R"({"Size":1,"size":2,"url":"u"})"), "ok");
}

// A value is in tree form exactly when making a tree of it changes nothing,
// at every depth; a tree that is read is in tree form.
TEST(RecordReading, TreeFormIsWhatMakingATreeLeavesUnchanged) {
    // Tree form means keys in byte order without repeats, in nested objects and in objects inside
    // arrays too. `B` (0x42) comes before `a` (0x61), so that pair is in order, while `é` starts
    // with 0xC3 and may not stand before `z` (0x7A).
    const std::vector<std::pair<std::string, bool>> cases{
        {R"({})", true},
        {R"({"a":1,"b":{"c":[1,{"d":2,"e":3}]}})", true},
        {R"({"b":1,"a":2})", false},
        {R"({"a":1,"a":2})", false},
        {R"({"a":[{"y":1,"x":2}]})", false},
        {R"([{"b":1},{"a":1,"c":{"z":1,"y":2}}])", false},
        {R"({"B":1,"a":2})", true},
        {"{\"\xc3\xa9\":1,\"z\":2}", false},
        {R"([1,"x",null,true])", true},
    };
    for (const auto& [text, tree] : cases) {
        SCOPED_TRACE(text);
        // `parse_content` keeps the order and the repeats of the text, which is why the value can
        // still be out of tree form here.
        const Value read = parse_content(text).value();
        // `make_tree` changes its argument in place, so it works on a copy and `read` stays for
        // the comparison.
        Value made = read;
        make_tree(made);
        EXPECT_EQ(is_tree(read), tree);
        // Comparing values has to notice the order of the members, otherwise sorting them would
        // look like no change.
        EXPECT_EQ(made == read, tree);
        EXPECT_TRUE(is_tree(made));
    }
}

TEST(UnitEnums, NamesAndOneKeyObjects) {
    // One expectation for each road: plain text, the content dialect, and a value tree.
    struct EnumCase {
        std::string_view input;
        std::string_view text;
        std::string_view content;
        std::string_view tree;
    };
    const std::string all =
        "one of `not_installed`, `queued`, `downloading`, `verifying`, `paused`, `failed`, `complete`";
    // A name may stand alone or as the one key of an object whose value is null. An empty object
    // as the value passes under the content dialect alone. With no key or with two keys there is
    // no single name to take, and the three agree on the message.
    const std::vector<EnumCase> cases{
        {R"("complete")", "ok", "ok", "ok"},
        {R"({"complete":null})", "ok", "ok", "ok"},
        {R"({"complete":{}})", "invalid type: map, expected unit", "ok", "invalid type: map, expected unit"},
        {R"({"complete":1})", "invalid type: integer `1`, expected unit", "invalid type: integer `1`, expected unit",
         "invalid type: number, expected unit"},
        {R"({})", "invalid value: map, expected map with a single key",
         "invalid value: map, expected map with a single key", "invalid value: map, expected map with a single key"},
        {R"({"complete":null,"failed":null})", "invalid value: map, expected map with a single key",
         "invalid value: map, expected map with a single key", "invalid value: map, expected map with a single key"},
        {R"(5)", "invalid type: integer `5`, expected string or map",
         "invalid type: integer `5`, expected string or map", "invalid type: number, expected string or map"},
        {R"(null)", "invalid type: null, expected string or map", "invalid type: null, expected string or map",
         "invalid type: null, expected string or map"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcome<InstallStatus>(c.input), c.text) << c.input;
        EXPECT_EQ(outcome<InstallStatus>(c.input, kContent), c.content) << c.input;
        EXPECT_EQ(tree_outcome<InstallStatus>(c.input), c.tree) << c.input;
    }
    EXPECT_EQ(outcome<InstallStatus>(R"("Complete")"), "unknown variant `Complete`, expected " + all);
    EXPECT_EQ(outcome<InstallStatus>(R"("compl\u0065te")"), "ok");  // escapes are resolved first
    // The object form must give the same enumerator as the bare name.
    EXPECT_EQ(read_text<InstallStatus>(R"({"paused":null})").value(), InstallStatus::paused);
    EXPECT_EQ(to_json(InstallStatus::not_installed), R"("not_installed")");
}

// Reads one action from its object and array forms under two dialects, then runs the refusals
// under the request dialect.
TEST(TaggedEnums, ActionFormsAndRefusals) {
    const Action finish = Finish{"r-1"};
    for (std::string_view text : {R"({"kind":"finish","requestId":"r-1"})", R"({"requestId":"r-1","kind":"finish"})",
                                  R"(["finish","r-1"])", R"({"kind":"f\u0069nish","requestId":"r-1"})"}) {
        EXPECT_EQ(read_text<Action>(text, kRequest).value(), finish) << text;
        EXPECT_EQ(read_text<Action>(text, kContent).value(), finish) << text;
    }
    // `read` and `cancel` both have no fields but treat extra members differently: `read` skips
    // them, while `cancel` refuses with "there are no fields". In the array form both refuse an
    // extra element. Lengths do not count the tag, so `["finish"]` has length 0. A comma before
    // `]` is a "trailing comma", whereas one before a mismatched `}` is an "expected value".
    const std::vector<Case> cases{
        {R"({"kind":"read","requestId":5,"gameId":[1,2]})", "ok"},
        {R"(["read"])", "ok"},
        {R"(["read",5])", "invalid length 1, expected 0 elements in sequence"},
        {R"({"kind":"read","x":[1,})", "expected value"},
        {R"({"kind":"read","x":[1,]})", "trailing comma"},
        {R"({"kind":"Finish","requestId":""})", "unknown variant `Finish`, expected one of `finish`, `read`, `cancel`"},
        {R"({"kind":"finish","kind":"finish","requestId":""})", "duplicate field `kind`"},
        {R"({"requestId":""})", "missing field `kind`"},
        {R"({})", "missing field `kind`"},
        {R"([])", "missing field `kind`"},
        {R"("finish")", "invalid type: string \"finish\", expected internally tagged enum Action"},
        {R"(5)", "invalid type: integer `5`, expected internally tagged enum Action"},
        {R"(null)", "invalid type: null, expected internally tagged enum Action"},
        {R"([5])", "invalid type: integer `5`, expected variant identifier"},
        {R"({"kind":1})", "invalid type: integer `1`, expected variant identifier"},
        {R"({"kind":"finish","requestId":"","gameId":"g"})", "unknown field `gameId`, expected `requestId`"},
        {R"({"kind":"finish","requestId":"","requestId":""})", "duplicate field `requestId`"},
        {R"({"kind":"finish"})", "missing field `requestId`"},
        {R"(["finish"])", "invalid length 0, expected struct variant Action::Finish with 1 element"},
        {R"(["finish","a","b"])", "invalid length 2, expected 1 element in sequence"},
        {R"({"kind":"finish","requestId":5})", "invalid type: integer `5`, expected a string"},
        {R"({"kind":"finish","requestId":null})", "invalid type: null, expected a string"},
        {R"({"kind":"finish","requestId":""})", "ok"},
        {R"({"kind":"cancel"})", "ok"},
        {R"({"kind":"cancel","x":1})", "unknown field `x`, there are no fields"},
        {R"(["cancel",1])", "invalid length 1, expected 0 elements in sequence"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome<Action>(c.input, kRequest), c.expected) << c.input;
}

// The content dialect also takes the position of a variant as its tag, counted from 0 in the order
// finish, read, cancel. Reordering the variants would therefore change what stored numbers mean.
TEST(TaggedEnums, PositionTagsWhereTheDialectTakesThem) {
    EXPECT_EQ(read_text<Action>(R"({"kind":1})", kContent).value(), Action{Read{}});
    EXPECT_EQ(read_text<Action>(R"({"requestId":"x","kind":0})", kContent).value(), Action{Finish{"x"}});
    // There are three variants, so 3 is the first position past the end. It is refused by value,
    // while -1 and 1.0 are not taken as positions at all and are refused by type.
    EXPECT_EQ(outcome<Action>(R"({"kind":3})", kContent),
              "invalid value: integer `3`, expected variant index 0 <= i < 3");
    EXPECT_EQ(outcome<Action>(R"({"kind":-1})", kContent), "invalid type: integer `-1`, expected variant identifier");
    EXPECT_EQ(outcome<Action>(R"({"kind":1.0})", kContent),
              "invalid type: floating point `1.0`, expected variant identifier");
    // A digit inside quotes is a name and not a position.
    EXPECT_EQ(outcome<Action>(R"({"kind":"1"})", kContent),
              "unknown variant `1`, expected one of `finish`, `read`, `cancel`");
    // Trees refuse positions, and they say "number" without giving its value.
    EXPECT_EQ(tree_outcome<Action>(R"({"kind":1})"), "invalid type: number, expected variant identifier");
}

TEST(ExternalEnums, BareNamesAndOneKeyObjects) {
    // A variant without fields is a bare name or a key holding null; one with fields needs its
    // object or array. For `catalog` the array may stop after `cursor`, so `[null]` reads, but
    // `[]` lacks the required first element and has length 0.
    const std::vector<Case> cases{
        {R"("status")", "ok"},
        {R"({"status":null})", "ok"},
        {R"({"status":{}})", "invalid type: map, expected unit"},
        {R"({"status":false})", "invalid type: boolean `false`, expected unit"},
        {R"({"catalog":{"cursor":null}})", "ok"},
        {R"({"catalog":[null]})", "ok"},
        {R"({"catalog":[]})", "invalid length 0, expected struct variant Command::Catalog with 2 elements"},
        {R"({"catalog":{"cursor":null,"x":1}})", "unknown field `x`, expected `cursor` or `shelf`"},
        {R"({"catalog":{"cursor":null,"shelf":"queued"}})", "ok"},
        {R"("catalog")", "invalid type: unit variant, expected struct variant Command::Catalog"},
        {R"("Status")", "unknown variant `Status`, expected `status` or `catalog`"},
        {R"({})", "invalid value: map, expected map with a single key"},
        {R"({"status":null,"catalog":{"cursor":null}})", "invalid value: map, expected map with a single key"},
        {R"(["status"])", "invalid type: sequence, expected enum Command"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome<Command>(c.input, kRequest), c.expected) << c.input;
    // Writing picks the bare name for a variant without fields, although the form with null is
    // read as well.
    EXPECT_EQ(to_json(Command{StatusCommand{}}), R"("status")");
    // Empty options are written as null here and not left out.
    EXPECT_EQ(to_json(Command{CatalogCommand{}}), R"({"catalog":{"cursor":null,"shelf":null}})");
}

TEST(Writing, DeclarationOrderNullsAndOmissions) {
    Profile profile;
    profile.display_name = "A \"quoted\" \\ name\n\t\x01/\x7f\xc3\xa9";
    profile.status = InstallStatus::paused;
    // Content keeps the spelling of its numbers and the order of its keys, so `1.50`, `1e3` and
    // `-0` must come out unchanged and `b` stays ahead of `a`.
    profile.extra = parse_content(R"({"b":1.50,"a":[1e3,-0]})").value();
    const std::string name_json = "\"A \\\"quoted\\\" \\\\ name\\n\\t\\u0001/\x7f\xc3\xa9\"";
    // Three kinds of empty field meet here: `handle` is written as null, `version` and `tags` are
    // left out, and `verified` is written even when false.
    EXPECT_EQ(to_json(profile),
              R"({"displayName":)" + name_json +
                  R"(,"handle":null,"verified":false,"status":"paused","extra":{"b":1.50,"a":[1e3,-0]}})");
    profile.handle = "h";
    profile.version = 3;
    profile.tags = {"x"};
    profile.verified = true;
    std::string text = to_json(profile);
    // Compares just the part before `status`, where the newly filled fields appear at their
    // declared places between the others.
    EXPECT_EQ(text.substr(0, text.find(R"(,"status")")),
              R"({"displayName":)" + name_json + R"(,"handle":"h","version":3,"tags":["x"],"verified":true)");
    // What is written reads back as the same record.
    EXPECT_EQ(read_text<Profile>(text).value(), profile);
    // The tag is written ahead of the fields of the variant, and stands alone when there are none.
    EXPECT_EQ(to_json(Action{Finish{"r"}}), R"({"kind":"finish","requestId":"r"})");
    EXPECT_EQ(to_json(Action{Read{}}), R"({"kind":"read"})");
    // A value tree writes its keys in byte order.
    EXPECT_EQ(to_text(parse_tree(R"({"path":"p","gameId":"g","ideaId":"i","Z":0})").value()),
              R"({"Z":0,"gameId":"g","ideaId":"i","path":"p"})");
}

TEST(Nesting, DepthBudgetCountsEveryLevel) {
    auto nested = [](int levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    // Bare arrays may use the whole budget of 127 levels; the next level is refused.
    EXPECT_TRUE(parse_content(nested(127)).has_value());
    EXPECT_EQ(parse_content(nested(128)).error().message, "recursion limit exceeded");
    EXPECT_EQ(parse_content(nested(100000)).error().message, "recursion limit exceeded");
    // The object around the arrays counts as a level, so 126 arrays bring the depth to 127. The
    // key is unknown to the record, which shows that skipped values are counted like any others.
    std::string unknown_deep = R"({"kind":"image","zzz":)" + nested(126) + "}";
    EXPECT_EQ(outcome<Media>(unknown_deep), "ok");
    std::string too_deep = R"({"kind":"image","zzz":)" + nested(127) + "}";
    EXPECT_EQ(outcome<Media>(too_deep), "recursion limit exceeded");
}

TEST(Wiping, StringsAreClearedAndObjectsEmptied) {
    // Mixes a short and a long string, which string implementations commonly store in different
    // places, with an object and a number.
    Value value =
        parse_content(R"([["secret one","a much longer secret that lives on the heap"],{"k":"v"},5])").value();
    wipe_json_value(value);
    // Wiping keeps the outline: the arrays keep their length and the number its value, the strings
    // become empty and the object loses its members, keys included.
    EXPECT_EQ(to_text(value), R"([["",""],{},5])");
}

}  // namespace
}  // namespace vantor::json

namespace vantor::json {
namespace {

using namespace samples;

// The inner record has no key of its own in the text; its `size` and `url` stand beside `id` and
// `note` in one object.
TEST(FlattenedRecords, OwnKeysFirstThenTheInnerRecordFromWhatIsLeft) {
    const Order order{Variant{7, "u"}, "o1", std::nullopt};
    EXPECT_EQ(to_json(order), R"({"size":7,"url":"u","id":"o1"})");
    EXPECT_EQ(to_json(Order{Variant{7, "u"}, "o1", "n"}), R"({"size":7,"url":"u","id":"o1","note":"n"})");
    // The inner keys surround the outer ones and an unknown key comes first, so the reader has to
    // sort members to the right record whatever their order. The null note reads as absent, which
    // makes the result equal to `order`.
    for (const auto* options : {&kText, &kContent}) {
        auto read = read_text<Order>(R"({"x":[1],"url":"u","note":null,"id":"o1","size":7})", *options);
        ASSERT_TRUE(read.has_value()) << read.error().to_string();
        EXPECT_EQ(*read, order);
    }
    auto tree = parse_tree(R"({"url":"u","id":"o1","size":7})");
    ASSERT_TRUE(tree.has_value());
    EXPECT_EQ(read_value<Order>(std::move(*tree), kTree), order);
    // `{"size":"seven"}` has two faults, and the missing `id` is the one reported; once `id` is
    // there, the wrong `size` surfaces. Repeats are refused for inner keys as for outer ones. An
    // array is refused outright, unlike for the records above.
    const std::vector<Case> cases{
        // The own keys are settled before the inner record is read.
        {R"({"size":"seven"})", "missing field `id`"},
        {R"({"size":"seven","id":"o1"})", "invalid type: string \"seven\", expected u64"},
        {R"({"id":"o1","url":"u"})", "missing field `size`"},
        {R"({"id":"o1","size":1,"url":"u","size":2})", "duplicate field `size`"},
        {R"({"id":"o1","id":"o2"})", "duplicate field `id`"},
        {R"([7,"u","o1"])", "invalid type: sequence, expected struct Order"},
        {R"(null)", "invalid type: null, expected struct Order"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome<Order>(c.input), c.expected) << c.input;
    auto refused = read_text<Order>("{\"id\":\"o1\",\n\"url\":\"u\"}");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().line, 2U);
}

TEST(ValueTypes, DatesReadWithAnyOffsetAndWriteInUtc) {
    // 12:30 at +02:00 is 10:30 in UTC. The fraction keeps its three digits, and the null
    // `expiresAt` is left out when written.
    auto read = read_text<Credentials>(
        R"({"email":"a@b","password":"p\u00e4ss","issuedAt":"2024-05-01T12:30:00.120+02:00","expiresAt":null})");
    ASSERT_TRUE(read.has_value()) << read.error().to_string();
    // The escape in the password is resolved to the two UTF-8 bytes of `ä`, and these bytes are
    // written back without an escape.
    EXPECT_EQ(read->password.view(), "p\xc3\xa4ss");
    EXPECT_EQ(to_json(*read), R"({"email":"a@b","password":"p)"
                              "\xc3\xa4"
                              R"(ss","issuedAt":"2024-05-01T10:30:00.120Z"})");
    // February has no day 30, so a text of the right shape is still refused. The message for a
    // text that fails as a date quotes it in full.
    auto bad = read_text<Credentials>(R"({"email":"a","password":"p","issuedAt":"2024-02-30T00:00:00Z"})");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().message,
              "invalid value: string \"2024-02-30T00:00:00Z\", expected an RFC 3339 date and time");
    EXPECT_EQ(read_text<Credentials>(R"({"email":"a","password":5,"issuedAt":"2024-01-01T00:00:00Z"})").error().message,
              "invalid type: integer `5`, expected a string");
}

TEST(ValueTypes, SecretsReadFromAHeldValueLeaveNoCopyThere) {
    // The password is long enough that a string would normally keep it in its own heap block.
    auto tree = parse_tree(
        R"({"email":"a","password":"a secret long enough to live on the heap","issuedAt":"2024-01-01T00:00:00Z"})");
    ASSERT_TRUE(tree.has_value());
    Value held = std::move(*tree);
    // Read through a source over the held value, which stays alive here.
    Credentials out;
    // The source works on `held` itself, so what the reading leaves behind can be looked at
    // afterwards.
    ValueSource source(held, kTreeDialect, false);
    ASSERT_TRUE(read_record(source, json_record(Tag<Credentials>{}), &out).has_value());
    EXPECT_EQ(out.password.view(), "a secret long enough to live on the heap");
    // Of all the keys and values in the text, the password is the one that contains "secret", so
    // finding the word would mean that the tree still holds it.
    EXPECT_EQ(to_text(held).find("secret"), std::string::npos);
}

}  // namespace
}  // namespace vantor::json
