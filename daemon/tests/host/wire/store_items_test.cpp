/*
 * Checks how store items, their media and prices, and the two kinds of page are read from JSON.
 * The constants build one valid item out of smaller texts, and the tests splice it into pages or
 * put further members around it. Tables run through outcome to compare error texts, while read is
 * used where a default or an exact value matters. The records differ in how they treat absent,
 * null and shortened input, so a rule seen on one does not carry over to another.
 */
#include "host/model/store_items.h"

#include <gtest/gtest.h>

#include "read_outcome.h"

namespace vantor::model {
namespace {

using wire_test::Case;
using wire_test::outcome;
using wire_test::read;

const std::string kPrice = R"({"sparksAmount":5,"zoneId":"z"})";
// An expiry of "never" reads without complaint, so the member is taken as plain text and not
// checked as a time.
const std::string kMedia = R"({"assetId":"a","kind":"image","url":"u","expiresAt":"never"})";
// Has no braces, so a test can add members in front of it. It must stay below kPrice and kMedia,
// because namespace-scope strings in one file are built in the order they are defined.
const std::string kItemMembers =
    R"("itemId":"i","gameId":"g","name":"n","description":"d","tags":[],"media":[)" + kMedia + R"(],"price":)" + kPrice;
const std::string kItem = "{" + kItemMembers + "}";

// Tags must be present but may be null, while backgroundColor and slug may be absent but not null.
// In array form, four elements report length 6: the two optional members after them are passed
// over, and reading stops at tags. Too many elements is a separate error.
TEST(StoreItemRecords, ItemsReadTheirEdges) {
    const std::vector<Case> cases{
        {kItem, "ok"},
        {R"({"backgroundColor":null,)" + kItemMembers + "}", "invalid type: null, expected a string"},
        {R"({"slug":"s","backgroundColor":"#fff",)" + kItemMembers + "}", "ok"},
        {R"({"itemId":"i","gameId":"g","name":"n","description":"d","tags":null,"media":[],"price":[1,"z",null]})",
         "ok"},
        {R"({"itemId":"i","gameId":"g","name":"n","description":"d","media":[],"price":[1,"z",null]})",
         "missing field `tags`"},
        {R"({"itemId":"i","gameId":"g","name":"n","description":"d","tags":[1],"media":[],"price":[1,"z",null]})",
         "invalid type: number, expected a string"},
        {R"(["i","g","n","d","c","s",[],[],[1,"z",null]])", "ok"},
        {R"(["i","g","n","d","c","s",[],[]])", "invalid length 8, expected struct Item with 9 elements"},
        {R"(["i","g","n","d"])", "invalid length 6, expected struct Item with 9 elements"},
        {R"(["i","g","n","d",null,"s",[],[],[1,"z",null]])", "invalid type: null, expected a string"},
        {R"(["i","g","n","d","c","s",[],[],[1,"z",null],1])", "invalid length 10, expected fewer elements in array"},
        // Present members first, in key order; absent ones after.
        {R"({"gameId":5,"itemId":6})", "invalid type: number, expected a string"},
        {R"({"gameId":"g","itemId":6})", "invalid type: number, expected a string"},
        {R"({"name":5,"gameId":"g"})", "invalid type: number, expected a string"},
        {R"({"gameId":"g","name":"n"})", "missing field `itemId`"},
        {R"({"ItemId":"i"})",
         "unknown field `ItemId`, expected one of `itemId`, `gameId`, `name`, `description`, `backgroundColor`, "
         "`slug`, `tags`, `media`, `price`"},
        {"null", "invalid type: null, expected struct Item"},
        {"[]", "invalid length 0, expected struct Item with 9 elements"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome<Item>(c.input), c.expected) << c.input;

    // A bad gameId and itemId fail on gameId, whose key sorts first.
    EXPECT_EQ(outcome<Item>(R"({"itemId":1,"gameId":true})"), "invalid type: boolean `true`, expected a string");
    // A bad description before a bad name.
    EXPECT_EQ(outcome<Item>(R"({"name":1,"description":true})"), "invalid type: boolean `true`, expected a string");

    const Item bare = read<Item>(kItem);
    EXPECT_EQ(bare.background_color, std::nullopt);
    EXPECT_EQ(bare.slug, std::nullopt);
    // A null tags list reads as empty, in the array form as in the object form.
    EXPECT_EQ(read<Item>(R"(["i","g","n","d","c","s",null,[],[1,"z",null]])").tags.size(), 0u);
}

// The content of variants is dropped and only a flag is kept. Any value other than null sets it,
// including false, 0, an empty string and an empty list, so this is not a test for truth.
TEST(StoreItemRecords, MediaKeepsOnlyWhetherVariantsWereGiven) {
    const std::vector<std::pair<std::string, bool>> given{{R"([])", true}, {"false", true}, {R"({"a":1})", true},
                                                          {"0", true},     {R"("")", true}, {"null", false}};
    for (const auto& [variants, flag] : given) {
        const std::string text = R"({"assetId":"a","kind":"k","url":"u","expiresAt":"x","variants":)" + variants + "}";
        EXPECT_EQ(read<Media>(text).has_variants, flag) << text;
    }
    EXPECT_FALSE(read<Media>(kMedia).has_variants);
    // Four elements are enough, because variants comes last and may be left off. The three-element
    // array below lacks a required member and fails.
    EXPECT_FALSE(read<Media>(R"(["a","k","u","x"])").has_variants);
    EXPECT_EQ(outcome<Media>(R"({"assetId":"a","kind":"k","url":"u"})"), "missing field `expiresAt`");
    EXPECT_EQ(outcome<Media>(R"(["a","k","u"])"), "invalid length 3, expected struct Media with 5 elements");
}

// The amount is an unsigned 64-bit integer written in plain digits: 18446744073709551615 is the
// largest accepted, and -0, 1.5 and 5e0 are refused even where the value would be whole. An absent
// offerId is fine in an object, but an array must still hold its place, so [1,"z"] fails and
// [1,"z",null] reads.
TEST(StoreItemRecords, Prices) {
    const std::vector<Case> cases{
        {R"({"sparksAmount":18446744073709551615,"zoneId":"z"})", "ok"},
        {R"({"sparksAmount":18446744073709551616,"zoneId":"z"})", "invalid number"},
        {R"({"sparksAmount":-1,"zoneId":"z"})", "invalid number"},
        {R"({"sparksAmount":-0,"zoneId":"z"})", "invalid number"},
        {R"({"sparksAmount":1.5,"zoneId":"z"})", "invalid number"},
        {R"({"sparksAmount":5e0,"zoneId":"z"})", "invalid number"},
        {R"({"sparksAmount":"5","zoneId":"z"})", "invalid type: string \"5\", expected u64"},
        {R"({"sparksAmount":1,"zoneId":"z","offerId":null})", "ok"},
        {R"([1,"z"])", "invalid length 2, expected struct Price with 3 elements"},
        {R"([1,"z",null])", "ok"},
        {R"({"sparksAmount":1,"zoneId":"z","currency":"x"})",
         "unknown field `currency`, expected one of `sparksAmount`, `zoneId`, `offerId`"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome<economy::Price>(c.input), c.expected) << c.input;
    // Confirms that the largest amount arrives exactly, which a conversion through double would
    // not manage.
    EXPECT_EQ(read<economy::Price>(R"({"sparksAmount":18446744073709551615,"zoneId":"z"})").sparks_amount,
              18446744073709551615u);
}

TEST(StoreItemRecords, Pages) {
    // A catalog page wraps each item together with its game's title, while the economy page
    // further down lists items directly.
    const std::string entry = R"({"item":)" + kItem + R"(,"gameTitle":"G"})";
    const std::vector<Case> catalog{
        {R"({"items":[]})", "ok"},
        {R"({"items":[],"nextCursor":null})", "invalid type: null, expected a string"},
        {R"({"items":[)" + entry + "]}", "ok"},
        {R"({"items":[{"item":null,"gameTitle":"G"}]})", "invalid type: null, expected struct Item"},
        {R"({"items":[{"item":["i","g","n","d","c","s",[],[],[1,"z",null]],"gameTitle":"G"}]})", "ok"},
        {R"([[]])", "ok"},
        {R"([])", "invalid length 0, expected struct CatalogPage with 2 elements"},
    };
    for (const auto& c : catalog) EXPECT_EQ(outcome<CatalogPage>(c.input), c.expected) << c.input;
    // With no nextCursor the catalog page reads an empty string, yet the table above refuses null
    // for it.
    EXPECT_EQ(read<CatalogPage>(R"({"items":[]})").next_cursor, "");

    // Puts a single fault deep inside: the third media of the second item has a number for its
    // expiry. One bad member there must refuse the whole page.
    const std::string bad_media = R"({"assetId":"a","kind":"k","url":"u","expiresAt":5})";
    const std::string second = R"({"itemId":"j","gameId":"g","name":"n","description":"d","tags":[],"media":[)" +
                               kMedia + "," + kMedia + "," + bad_media + R"(],"price":)" + kPrice + "}";
    // Unlike a catalog page, this one requires nextCursor, in both the object and the array form.
    // An empty string satisfies it.
    const std::vector<Case> page{
        {R"({"items":[]})", "missing field `nextCursor`"},
        {R"({"items":[],"nextCursor":""})", "ok"},
        {R"([[]])", "invalid length 1, expected struct Page with 2 elements"},
        {R"({"items":[)" + kItem + "," + second + R"(],"nextCursor":""})", "invalid type: number, expected a string"},
    };
    for (const auto& c : page) EXPECT_EQ(outcome<economy::Page>(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace vantor::model
