/*
 * Pins the JSON forms of the purchase actions and of the quote, saved-selection, snapshot and
 * bundle records, together with the wording of their refusals. Action texts are read as requests,
 * mostly through the helpers of action_cases.h, while the records go through the round-trip and
 * response helpers of record_cases.h. The tests share no changing state and can run in any order.
 * Messages list field and variant names in order, so renaming, adding or reordering a field or
 * variant in the records means changing the expected strings here too.
 */
#include "item_purchase/records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/action_cases.h"
#include "tests/support/record_cases.h"

namespace vantor::item_purchase {
namespace {

using namespace testing;

TEST(ItemPurchaseAction, FinishInEveryForm) {
    const item_purchase::Action finish = item_purchase::Finish{"r-1"};
    expect_reads(finish,
                 {R"({"kind":"finish","requestId":"r-1"})", R"({"requestId":"r-1","kind":"finish"})",
                  R"(["finish","r-1"])", R"({"kind":"f\u0069nish","requestId":"r-1"})", " [ \"finish\" , \"r-1\" ] "});
    // An empty id is still a string that is present, so it reads. Refusals below covers the
    // absent, null and wrongly typed ids.
    expect_reads(item_purchase::Action{item_purchase::Finish{""}}, {R"({"kind":"finish","requestId":""})"});
}

TEST(ItemPurchaseAction, Refusals) {
    // The names stand in the order the message gives them, so a new variant has to be added here
    // at its own place.
    const std::string tags = "expected one of `read`, `review`, `review_bundle`, `accept`, `decline`, `finish`";
    // In the array form the tag is not counted: `["finish"]` is reported as length 0 and
    // `["finish","a","b"]` as length 2. Too few elements name the struct variant, while too many
    // give the shorter "in sequence" wording.
    expect_outcomes<item_purchase::Action>({
        {R"({"kind":"Finish","requestId":""})", "unknown variant `Finish`, " + tags},
        {R"({"kind":"buy"})", "unknown variant `buy`, " + tags},
        {R"({"kind":"finish","kind":"finish","requestId":""})", "duplicate field `kind`"},
        {R"({"requestId":"r"})", "missing field `kind`"},
        {R"({})", "missing field `kind`"},
        {R"([])", "missing field `kind`"},
        {R"("finish")", "invalid type: string \"finish\", expected internally tagged enum Action"},
        {R"(5)", "invalid type: integer `5`, expected internally tagged enum Action"},
        {R"(null)", "invalid type: null, expected internally tagged enum Action"},
        {R"([5,"r"])", "invalid type: integer `5`, expected variant identifier"},
        {R"({"kind":5,"requestId":"r"})", "invalid type: integer `5`, expected variant identifier"},
        {R"({"kind":null,"requestId":"r"})", "invalid type: null, expected variant identifier"},
        {R"({"kind":"finish","requestId":"r","gameId":"g"})", "unknown field `gameId`, expected `requestId`"},
        {R"({"kind":"finish","requestId":"r","requestId":"r"})", "duplicate field `requestId`"},
        {R"({"kind":"finish"})", "missing field `requestId`"},
        {R"(["finish"])", "invalid length 0, expected struct variant Action::Finish with 1 element"},
        {R"(["finish","a","b"])", "invalid length 2, expected 1 element in sequence"},
        {R"({"kind":"finish","requestId":5})", "invalid type: integer `5`, expected a string"},
        {R"({"kind":"finish","requestId":null})", "invalid type: null, expected a string"},
        {R"({"kind":"finish","requestId":["r"]})", "invalid type: sequence, expected a string"},
        {R"({"kind":"finish","requestId":"r",})", "trailing comma"},
    });
}

// A variant without fields ignores the other members of an object, so `requestId` may even hold a
// number here. The array form has no names to ignore by, and an extra element is refused.
TEST(ItemPurchaseAction, UnitVariantIgnoresOtherMembers) {
    expect_reads(item_purchase::Action{item_purchase::Read{}},
                 {R"({"kind":"read","requestId":5,"gameId":[1,2]})", R"(["read"])", R"({"gameId":{},"kind":"read"})"});
    // Ignored members must still be well-formed JSON: the broken `[1,}` under `x` fails the whole
    // text.
    expect_outcomes<item_purchase::Action>({
        {R"(["read",5])", "invalid length 1, expected 0 elements in sequence"},
        {R"({"kind":"read","x":[1,})", "expected value"},
    });
}

// The enclosing object uses one level of the budget. With 126 arrays inside it the depth is 127
// and the text reads; with 127 arrays it is 128 and is refused, although `read` ignores `x`.
TEST(ItemPurchaseAction, NestingBudget) {
    auto nested = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    EXPECT_EQ(outcome<item_purchase::Action>(R"({"kind":"read","x":)" + nested(126) + "}"), "ok");
    EXPECT_EQ(outcome<item_purchase::Action>(R"({"kind":"read","x":)" + nested(127) + "}"), "recursion limit exceeded");
    // Input far deeper than the budget must end in the same message, which a reader that recursed
    // without counting could not promise.
    EXPECT_EQ(outcome<item_purchase::Action>(R"({"kind":"read","x":)" + nested(100000) + "}"),
              "recursion limit exceeded");
}

TEST(ItemPurchaseAction, UnsignedSixtyFourBitLimits) {
    // The version is pasted in as raw JSON, so a case can pass a string with its quotes, a bracket
    // pair or any other token.
    auto accept = [](std::string_view version) {
        return R"({"kind":"accept","requestId":"r","version":)" + std::string(version) + "}";
    };
    EXPECT_EQ(json::read_text<item_purchase::Action>(accept("0"), kRequest).value(),
              item_purchase::Action(item_purchase::Accept{"r", 0}));
    // Requests take `-0` as the integer 0 even for an unsigned field. Reading plain text with the
    // default options refuses it as the floating point `-0.0`.
    EXPECT_EQ(json::read_text<item_purchase::Action>(accept("-0"), kRequest).value(),
              item_purchase::Action(item_purchase::Accept{"r", 0}));
    EXPECT_EQ(json::read_text<item_purchase::Action>(accept("18446744073709551615"), kRequest).value(),
              item_purchase::Action(item_purchase::Accept{"r", std::numeric_limits<std::uint64_t>::max()}));
    // The last digit matters: 18446744073709551615 is the largest u64 and reads, while one more no
    // longer fits an integer and is reported as a floating point number, rounded to
    // 18446744073709552000.0. `-1` does fit an integer, so its value is refused and not its type.
    const std::vector<std::pair<std::string_view, std::string_view>> refused{
        {"-1", "invalid value: integer `-1`, expected u64"},
        {"1.0", "invalid type: floating point `1.0`, expected u64"},
        {"1e2", "invalid type: floating point `100.0`, expected u64"},
        {"18446744073709551616", "invalid type: floating point `18446744073709552000.0`, expected u64"},
        {R"("7")", "invalid type: string \"7\", expected u64"},
        {"true", "invalid type: boolean `true`, expected u64"},
        {"null", "invalid type: null, expected u64"},
        {"[]", "invalid type: sequence, expected u64"},
        {"{}", "invalid type: map, expected u64"},
    };
    for (const auto& [version, message] : refused) EXPECT_EQ(outcome<item_purchase::Action>(accept(version)), message);
}

TEST(ItemPurchaseAction, ReviewMayLeaveExpectedSparksOff) {
    using item_purchase::Review;
    // An absent key, an explicit null and an array that stops after the offer all give nullopt.
    expect_reads(item_purchase::Action{Review{"g", "o", std::nullopt}},
                 {R"({"kind":"review","gameId":"g","offerId":"o"})",
                  R"({"kind":"review","gameId":"g","offerId":"o","expectedSparks":null})", R"(["review","g","o"])",
                  R"(["review","g","o",null])"});
    expect_reads(item_purchase::Action{Review{"g", "o", 40}},
                 {R"(["review","g","o",40])", R"({"expectedSparks":40,"kind":"review","gameId":"g","offerId":"o"})"});
    // Zero is an expectation of its own and must not compare equal to having none.
    EXPECT_NE((item_purchase::Action{Review{"g", "o", 0}}), (item_purchase::Action{Review{"g", "o", std::nullopt}}));
    // An array with one field fails because `offerId` is required, yet the message counts all
    // three fields, the optional one included.
    expect_outcomes<item_purchase::Action>({
        {R"(["review","g"])", "invalid length 1, expected struct variant Action::Review with 3 elements"},
        {R"(["review","g","o",40,1])", "invalid length 4, expected 3 elements in sequence"},
        {R"({"kind":"review","gameId":"g","offerId":"o","expectedSparks":-1})",
         "invalid value: integer `-1`, expected u64"},
        {R"({"kind":"review","gameId":"g","offerId":"o","expectedSparks":"40"})",
         "invalid type: string \"40\", expected u64"},
    });
}

TEST(ItemPurchaseAction, OtherVariants) {
    using namespace item_purchase;
    // The version of a bundle is text, whereas `accept` takes a number. The refusals below hold
    // both mix-ups: 7 for the bundle and `"7"` for `accept`.
    expect_reads(Action{ReviewBundle{"g", "k", "v", 40}},
                 {R"({"kind":"review_bundle","gameId":"g","key":"k","version":"v","expectedSparks":40})",
                  R"(["review_bundle","g","k","v",40])"});
    expect_reads(Action{Accept{"r", 7}}, {R"({"kind":"accept","requestId":"r","version":7})"});
    expect_reads(Action{Decline{"r"}}, {R"({"kind":"decline","requestId":"r"})", R"(["decline","r"])"});
    // Here `expectedSparks` is required, unlike in `review`: null is a wrong type, a missing key
    // is a missing field, and the array form cannot stop before it.
    expect_outcomes<Action>({
        {R"({"kind":"review_bundle","gameId":"g","key":"k","version":7,"expectedSparks":40})",
         "invalid type: integer `7`, expected a string"},
        {R"({"kind":"review_bundle","gameId":"g","key":"k","version":"v","expectedSparks":null})",
         "invalid type: null, expected u64"},
        {R"({"kind":"review_bundle","gameId":"g","key":"k","version":"v"})", "missing field `expectedSparks`"},
        {R"(["review_bundle","g","k","v"])",
         "invalid length 3, expected struct variant Action::ReviewBundle with 4 elements"},
        {R"({"kind":"accept","requestId":"r","version":"7"})", "invalid type: string \"7\", expected u64"},
        {R"({"kind":"accept","requestId":"r"})", "missing field `version`"},
        {R"({"kind":"decline"})", "missing field `requestId`"},
        {R"({"kind":"decline","requestId":"r","version":1})", "unknown field `version`, expected `requestId`"},
    });
}

// ---- Sparks, settings, the assistant ----

CheckoutQuote bare_quote() {
    // The values follow the declaration order of the record; the two nullopts at the end are the
    // receipt and the error code. The result must stay equal to the text `eight` in the test
    // below.
    return CheckoutQuote{"r", "g", "Game", 2, CheckoutState::pending, "t", {}, 0, std::nullopt, std::nullopt};
}

// The receipt and the error code are left out of the written text while they are empty, but a
// reader takes them absent or as null.
TEST(CheckoutQuote, OptionalKeysAreLeftOutAndUnknownKeysRefused) {
    // These are the eight keys that are written for a bare quote. The refusals below reuse the
    // text with its closing brace cut off.
    const std::string eight =
        R"({"requestId":"r","gameId":"g","gameName":"Game","version":2,"state":"pending","expiresAt":"t",)"
        R"("lines":[],"totalSparks":0})";
    expect_round_trip(bare_quote(), eight);
    // The state may also come as a one-key object holding null, and the array form may end after
    // the eight required values or carry nulls for the last two.
    expect_response_reads(bare_quote(), {R"({"requestId":"r","gameId":"g","gameName":"Game","version":2,)"
                                         R"("state":{"pending":null},"expiresAt":"t","lines":[],"totalSparks":0,)"
                                         R"("receipt":null,"errorCode":null})",
                                         R"(["r","g","Game",2,"pending","t",[],0])",
                                         R"(["r","g","Game",2,"pending","t",[],0,null,null])"});
    CheckoutQuote done = bare_quote();
    done.state = CheckoutState::purchased;
    done.lines = {QuotedCheckoutLine{"o", "i", "Hat", 2, 5, 10}};
    // The largest u64 has to come out with all its digits; passing through a double would round
    // it.
    done.total_sparks = std::numeric_limits<std::uint64_t>::max();
    done.receipt = CheckoutHttpReceipt{"rc", "t2", 10, {CheckoutReceiptItem{"o", {}}}};
    done.error_code = "e";
    // The quote, its line and its receipt carry different totals on purpose of the round trip: the
    // codec carries the amounts and does not compare them with each other.
    expect_round_trip(done, R"({"requestId":"r","gameId":"g","gameName":"Game","version":2,"state":"purchased",)"
                            R"("expiresAt":"t","lines":[{"offerId":"o","itemId":"i","name":"Hat","quantity":2,)"
                            R"("unitSparks":5,"lineSparks":10}],"totalSparks":18446744073709551615,"receipt":)"
                            R"({"receiptId":"rc","completedAt":"t2","totalSparks":10,"items":[{"offerId":"o",)"
                            R"("ownedItemIds":[]}]},"errorCode":"e"})");
    EXPECT_EQ(response_outcome<CheckoutQuote>(R"({"requestId":"r","gameId":"g","gameName":"Game","version":2,)"
                                              R"("state":"pending","lines":[],"totalSparks":0})"),
              "missing field `expiresAt`");
    // Seven elements are one short of the eight required, but the message gives the full ten with
    // the optional two.
    EXPECT_EQ(response_outcome<CheckoutQuote>(R"(["r","g","Game",2,"pending","t",[]])"),
              "invalid length 7, expected struct CheckoutQuote with 10 elements");
    // Cutting the last character of `eight` removes its brace, so one more member can be appended:
    // first an unknown key, then a second `version`. The arrays try a state name in the wrong
    // case, a state object with two keys, and eleven elements.
    expect_response_refuses<CheckoutQuote>({
        eight.substr(0, eight.size() - 1) + R"(,"currency":"EUR"})",
        eight.substr(0, eight.size() - 1) + R"(,"version":3})",
        R"(["r","g","Game",2,"Purchased","t",[],0])",
        R"(["r","g","Game",2,{"pending":null,"x":null},"t",[],0])",
        R"(["r","g","Game",2,"pending","t",[],0,null,null,null])",
    });
    // Quantities must be written as unsigned integers, so `2.0` is refused although its value is
    // whole. The array holds seven elements for six fields.
    expect_response_refuses<QuotedCheckoutLine>(
        {R"({"offerId":"o","itemId":"i","name":"n","quantity":-1,"unitSparks":0,"lineSparks":0})",
         R"({"offerId":"o","itemId":"i","name":"n","quantity":2.0,"unitSparks":0,"lineSparks":0})",
         R"({"offerId":"o","itemId":"i","name":"n","quantity":"2","unitSparks":0,"lineSparks":0})",
         R"(["o","i","n",1,1,1,"currency"])"});
    // An empty list of owned items is valid, as in the receipt above, but null does not stand for
    // one.
    expect_response_refuses<CheckoutReceiptItem>({R"({"offerId":"o","ownedItemIds":null})"});
}

TEST(Saved, RefusesUnknownKeysAndNeedsItsRequestId) {
    // Absent options leave no key behind in the written text.
    expect_round_trip(Saved{"g", "o", std::nullopt, std::nullopt, "r"},
                      R"({"gameId":"g","offerId":"o","requestId":"r"})");
    Saved bundle{"g", std::nullopt, 120, BundleSelection{"k", "v"}, "r"};
    expect_round_trip(bundle,
                      R"({"gameId":"g","expectedSparks":120,"bundle":{"key":"k","version":"v"},"requestId":"r"})");
    Saved none{"g", std::nullopt, std::nullopt, std::nullopt, "r"};
    expect_response_reads(none, {R"({"gameId":"g","requestId":"r"})",
                                 R"({"gameId":"g","offerId":null,"requestId":"r"})", R"(["g",null,null,null,"r"])"});
    // All four arrays report length 4, whatever they hold. Missing optional elements count as
    // absent, so reading goes on to `requestId` at index 4, and the message gives the index of the
    // first required element that is missing. For `[]` that is `gameId` at index 0.
    for (std::string_view text : {R"(["g"])", R"(["g",null])", R"(["g",null,null])", R"(["g",null,null,null])"}) {
        EXPECT_EQ(response_outcome<Saved>(text), "invalid length 4, expected struct Saved with 5 elements") << text;
    }
    EXPECT_EQ(response_outcome<Saved>("[]"), "invalid length 0, expected struct Saved with 5 elements");
    EXPECT_EQ(response_outcome<Saved>(R"({"gameId":"g","requestId":"r","x":1})"),
              "unknown field `x`, expected one of `gameId`, `offerId`, `expectedSparks`, `bundle`, `requestId`");
    // The nested selection refuses unknown keys as strictly as the record around it.
    expect_response_refuses<BundleSelection>({R"({"key":"k","version":"v","x":1})"});
    expect_response_refuses<Saved>({R"({"gameId":"g","expectedSparks":-1,"requestId":"r"})"});
}

TEST(ItemPurchaseSnapshot, OptionalMembersAndSkippedKeys) {
    // Unlike a quote or a saved selection, a snapshot writes its empty members as null and skips
    // unknown keys when read.
    Snapshot bare{"p", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    expect_round_trip(bare,
                      R"({"playerId":"p","balance":null,"saved":null,"purchase":null,"bundle":null,"problem":null})");
    expect_response_reads(bare, {R"({"playerId":"p","x":{}})"});
    EXPECT_EQ(response_outcome<Snapshot>(R"({"balance":null})"), "missing field `playerId`");
    // The trailing `x` is skipped here and in the bundle price below. The item total covers the
    // whole u64 range.
    expect_response_reads(QuotedBundle{"k", "v", "Kit", 18446744073709551615ULL, 10, {}},
                          {R"({"key":"k","version":"v","name":"Kit","itemsSparks":18446744073709551615,)"
                           R"("savePercent":10,"ownedItemIds":[],"x":1})"});
    expect_response_reads(BundlePrice{"p", "g", "k", "v", 500, 0, 0, {}, false},
                          {R"({"playerId":"p","gameId":"g","key":"k","version":"v","priceSparks":500,"itemsSparks":0,)"
                           R"("savePercent":0,"ownedItemIds":[],"purchasable":false,"x":1})"});
    // A number does not stand in for a boolean, so 1 is refused.
    expect_response_refuses<BundlePrice>({R"({"playerId":"p","gameId":"g","key":"k","version":"v","priceSparks":500,)"
                                          R"("itemsSparks":0,"savePercent":0,"ownedItemIds":[],"purchasable":1})"});
    expect_round_trip(OwnedItems{"p", "g", {"i"}}, R"({"playerId":"p","gameId":"g","itemIds":["i"]})");
    expect_round_trip(Problem::purchase_pending, R"("purchase_pending")");
    // There is no fallback name, so an unlisted problem fails the reading and a new one must be
    // added to this list in its place.
    EXPECT_EQ(response_outcome<Problem>(R"("not_found")"),
              "unknown variant `not_found`, expected one of `sign_in_required`, `unavailable`, `invalid_response`, "
              "`invalid_request`, `busy`, `storage_unavailable`, `rate_limited`, `forbidden`, `item_changed`, "
              "`price_changed`, `already_owned`, `purchase_pending`");
}

}  // namespace
}  // namespace vantor::item_purchase
