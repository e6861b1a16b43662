// The registry and the argument readers as tables: which names select a
// command, and how the page's records and colours read.

#include <gtest/gtest.h>

#include <map>

#include "catalog/records.h"
#include "json/value.h"
#include "native/commands/call.h"
#include "native/commands/library.h"
#include "native/commands/registry.h"
#include "native/commands/theme.h"

namespace vantor::ui::commands {
namespace {

// Checks command lookup, the argument readers and the writing of answers by direct calls, with no
// page or daemon involved. Names go through the registry's lookup, while argument texts are parsed
// as JSON first and then handed to a record codec or to the colour reader. Most tests loop over a
// table of literal inputs and print the input text when a case fails, so a new case is usually one
// more row. The last test goes the other way and turns nested values into answers, including ones
// too deep to write.
TEST(CommandRegistry, HoldsSeventyRowsOfTheirKinds) {
    std::map<Kind, int> kinds;
    for (const auto& row : rows()) {
        ++kinds[row.kind];
        const Row* found = find(row.name);
        ASSERT_NE(found, nullptr) << row.name;
        // Compares addresses, not names: if two rows shared a name, the lookup could return only
        // one of them and the other row would fail here. It also needs the lookup to hand out the
        // very rows that the loop walks.
        EXPECT_EQ(found, &row) << "the first equal name is the row itself";
    }
    // The three counts add up to the seventy of the test's name (57 + 8 + 5), so adding, removing
    // or changing the kind of a command means changing a number here.
    EXPECT_EQ(kinds[Kind::async], 57);
    EXPECT_EQ(kinds[Kind::sync], 8);
    EXPECT_EQ(kinds[Kind::inline_], 5);
}

TEST(CommandRegistry, MatchesWholeNamesByteForByte) {
    // Near misses differ by case, a space at either end, length or one last letter. The name with
    // a zero byte is given its length, 13, because a view made from the bare literal would stop at
    // the zero and equal the valid 12-byte name.
    const struct {
        std::string_view name;
        std::string_view selects;  // empty: no command
    } cases[] = {
        {"desktop_quit", "desktop_quit"},
        {"desktop_quit_shown", "desktop_quit_shown"},
        {"desktop_catalog", "desktop_catalog"},
        {"desktop_Catalog", ""},
        {"DESKTOP_CATALOG", ""},
        {"desktop_catalog ", ""},
        {" desktop_catalog", ""},
        {"desktop_", ""},
        {"desktop_ab", ""},                     // 10 bytes
        {"desktop_abcdefghijklmnopqrstu", ""},  // 29 bytes
        {"desktop_sign_out_everywhere", "desktop_sign_out_everywhere"},
        {"desktop_sign_out_everywherx", ""},
        {std::string_view("desktop_quit\0", 13), ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        const Row* row = find(c.name);
        if (c.selects.empty())
            EXPECT_EQ(row, nullptr) << c.name;
        else
            ASSERT_TRUE(row && row->name == c.selects) << c.name;
    }
}

TEST(CommandArguments, RefusalsNameCommandAndKey) {
    // The call takes the command before the key, but the sentence names the key first. Both are
    // plain strings, so swapping them would still compile, and this exact text catches it.
    EXPECT_EQ(argument_error("desktop_catalog", "shelf", "unknown variant `x`"),
              "invalid args `shelf` for command `desktop_catalog`: unknown variant `x`");
}

template <typename T>
std::expected<T, std::string> read_text(std::string_view text) {
    auto value = json::parse_content(text);
    EXPECT_TRUE(value) << text;
    T out{};
    // A set error means the read was refused; only its message is passed on, and whatever was
    // already filled into the record is dropped.
    if (auto error = detail::read_erased(*value, json::codec_of<T>(), &out)) return std::unexpected(error->message);
    return out;
}

TEST(CommandArguments, CommentsQueryReadsAsObjectOrArray) {
    using catalog::CommentSort;
    // The array form is positional: sort, cursor, parent. Trailing elements may be left out, so
    // one element is enough, but zero or four are refused. A null reads the same as an absent
    // field, as in the third row, where the cursor stays empty and the parent is set.
    const struct {
        std::string_view text;
        std::optional<catalog::CommentsQuery> read;  // none: refused
        std::string_view complaint = {};
    } cases[] = {
        {R"({"sort":"top"})", catalog::CommentsQuery{CommentSort::top, std::nullopt, std::nullopt}},
        {R"({"sort":"new","cursor":"c2","parent":null})",
         catalog::CommentsQuery{CommentSort::new_, "c2", std::nullopt}},
        {R"(["new",null,"comment-7"])", catalog::CommentsQuery{CommentSort::new_, std::nullopt, "comment-7"}},
        {R"(["top"])", catalog::CommentsQuery{CommentSort::top, std::nullopt, std::nullopt}},
        {R"(["top","c"])", catalog::CommentsQuery{CommentSort::top, "c", std::nullopt}},
        {R"({})", std::nullopt, "missing field `sort`"},
        {R"({"sort":"top","extra":1})", std::nullopt, "unknown field `extra`"},
        {R"({"sort":"top","sort":"new"})", std::nullopt, "duplicate field `sort`"},
        {R"([])", std::nullopt, "invalid length 0, expected struct CommentsQuery with 3 elements"},
        {R"(["new",null,null,null])", std::nullopt, "invalid length 4"},
        {R"({"sort":"old"})", std::nullopt, "unknown variant `old`"},
        {R"({"sort":"top","cursor":5})", std::nullopt, "invalid type"},
        {R"({"sort":"top","parent":true})", std::nullopt, "invalid type"},
        {R"("top")", std::nullopt, "invalid type"},
    };
    for (const auto& c : cases) {
        auto read = read_text<catalog::CommentsQuery>(c.text);
        if (c.read) {
            ASSERT_TRUE(read) << c.text << ": " << read.error();
            EXPECT_EQ(*read, *c.read) << c.text;
        } else {
            ASSERT_FALSE(read) << c.text;
            // The complaint is looked for anywhere in the message. An empty complaint would be
            // found in every message, so each refused row has to give one.
            EXPECT_NE(read.error().find(c.complaint), std::string::npos) << c.text << ": " << read.error();
        }
    }
}

TEST(CommandArguments, ChangesReadAsObjectOrPairOfTwo) {
    // Here the array form must have exactly two elements, unlike the comments query, which accepts
    // shorter ones. Rows leave out trailing members, so the first row expects both settings to be
    // unset.
    const struct {
        std::string_view text;
        bool ok;
        std::optional<bool> open_at_login = {}, notifications = {};
        std::string_view complaint = {};
    } cases[] = {
        {R"({})", true},
        {R"({"openAtLogin":null,"notifications":null})", true},
        {R"({"openAtLogin":true})", true, true},
        {R"({"notifications":false})", true, std::nullopt, false},
        {R"([true,false])", true, true, false},
        {R"([null,true])", true, std::nullopt, true},
        {R"({"openAtLogin":true,"other":1})", false, {}, {}, "unknown field `other`"},
        {R"({"notifications":true,"notifications":false})", false, {}, {}, "duplicate field `notifications`"},
        {R"({"openAtLogin":"yes"})", false, {}, {}, "invalid type"},
        {R"([true])", false, {}, {}, "struct Changes with 2 elements"},
        {R"([true,false,true])", false, {}, {}, "invalid length 3"},
    };
    for (const auto& c : cases) {
        auto read = read_text<Changes>(c.text);
        if (c.ok) {
            ASSERT_TRUE(read) << c.text << ": " << read.error();
            // Optionals are compared whole, so a setting given as false differs from one that is
            // absent or null.
            EXPECT_EQ(read->open_at_login, c.open_at_login) << c.text;
            EXPECT_EQ(read->notifications, c.notifications) << c.text;
        } else {
            ASSERT_FALSE(read) << c.text;
            EXPECT_NE(read.error().find(c.complaint), std::string::npos) << c.text << ": " << read.error();
        }
    }
}

TEST(CommandArguments, BackgroundColoursInTheirFourForms) {
    // Three hex digits are each doubled, so f becomes ff, 255; in the eight-digit form the last
    // pair is alpha, 80 being 128. Alpha is 255 when a string or a three-element array leaves it
    // out, but the object form must name all four.
    const struct {
        std::string_view text;
        std::optional<std::array<int, 4>> rgba;  // none: refused
    } cases[] = {
        {R"("#fff")", std::array{255, 255, 255, 255}},
        {R"("#0a0B0c")", std::array{10, 11, 12, 255}},
        {R"("#0a0b0c80")", std::array{10, 11, 12, 128}},
        {R"([1,2,3])", std::array{1, 2, 3, 255}},
        {R"([1,2,3,4])", std::array{1, 2, 3, 4}},
        {R"({"red":1,"green":2,"blue":3,"alpha":4})", std::array{1, 2, 3, 4}},
        {R"("#ffff")", std::nullopt},
        {R"("#ff")", std::nullopt},
        {R"("fff")", std::nullopt},
        {R"("#ggg")", std::nullopt},
        {R"("#fffffff")", std::nullopt},
        {R"([1,2])", std::nullopt},
        {R"([1,2,3,4,5])", std::nullopt},
        {R"([1,2,256])", std::nullopt},
        {R"([1,2,-1])", std::nullopt},
        {R"([1,2,3.5])", std::nullopt},
        {R"({"red":1,"green":2,"blue":3})", std::nullopt},
        {R"({"red":1,"green":2,"blue":3,"alpha":4,"x":0})", std::nullopt},
        {R"(null)", std::nullopt},
        {R"(7)", std::nullopt},
    };
    for (const auto& c : cases) {
        auto value = json::parse_content(c.text);
        // Every text here is valid JSON, so a refusal further down comes from the colour reader
        // and not from the parser.
        ASSERT_TRUE(value);
        auto colour = read_colour(*value);
        if (!c.rgba) {
            EXPECT_FALSE(colour) << c.text;
            continue;
        }
        ASSERT_TRUE(colour) << c.text;
        const auto& want = *c.rgba;
        // Channels are read as fractions from 0 to 1: 128 becomes about 0.502. Dividing by 255.0
        // matters, since whole-number division would turn 10 into 0.
        EXPECT_DOUBLE_EQ(colour->red, want[0] / 255.0) << c.text;
        EXPECT_DOUBLE_EQ(colour->green, want[1] / 255.0) << c.text;
        EXPECT_DOUBLE_EQ(colour->blue, want[2] / 255.0) << c.text;
        EXPECT_DOUBLE_EQ(colour->alpha, want[3] / 255.0) << c.text;
    }
}

TEST(CommandArguments, ThemeNamesFoldOnlyAsciiCase) {
    EXPECT_TRUE(is_dark_theme("dark"));
    EXPECT_TRUE(is_dark_theme("DARK"));
    EXPECT_TRUE(is_dark_theme("Dark"));
    EXPECT_FALSE(is_dark_theme(""));
    EXPECT_FALSE(is_dark_theme("light"));
    EXPECT_FALSE(is_dark_theme("dark "));
    EXPECT_FALSE(is_dark_theme("darker"));
}

// A value nested deeper than the reader goes: written, but not read back.
json::Value nested(int depth) {
    json::Value value(nullptr);
    // Each turn wraps the value in a one-element array, so depth 0 is a bare null and depth 2 is
    // [[null]].
    for (int i = 0; i < depth; ++i) value = json::Value(json::Array{std::move(value)});
    return value;
}

TEST(CommandAnswers, ARecordThatCannotBeWrittenFailsTheCallInsteadOfAnsweringNull) {
    auto written = to_value(nested(4));
    ASSERT_TRUE(written);
    EXPECT_EQ(json::to_text(*written), "[[[[null]]]]");
    EXPECT_FALSE(to_value(nested(300))) << "never a null success";

    // A forwarded command's payload takes the same road.
    auto accept = accept_payload<protocol::response::Remix, &protocol::response::Remix::grant>();
    protocol::Response deep = protocol::response::Remix{.grant = json::TreeValue(nested(300))};
    auto answer = accept(deep);
    // The answer has two layers: the outer one says whether the response was of the accepted kind,
    // the inner one whether its payload could be written. The deep grant passes the first and
    // fails the second.
    ASSERT_TRUE(answer) << "the state was the accepted one";
    ASSERT_FALSE(*answer);
    EXPECT_FALSE(answer->error().empty());
    protocol::Response shallow = protocol::response::Remix{.grant = json::TreeValue(nested(2))};
    auto fine = accept(shallow);
    ASSERT_TRUE(fine && *fine);
    EXPECT_EQ(json::to_text(**fine), "[[null]]");
}

}  // namespace
}  // namespace vantor::ui::commands
