/*
 * Pins down which JSON texts read as purchase actions, replies and their nested records, and the
 * exact error wording for some that do not. Records are accepted as objects with named keys or as
 * arrays in field order. Actions refuse unknown keys, while responses skip them. The round trips
 * also fix the key order and whether an absent value is written as null or left out.
 */
#include "purchases/records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/action_cases.h"
#include "tests/support/record_cases.h"

namespace vantor::purchases {
namespace {

using namespace testing;

// As an object, a page action may omit its cursor or give null. As an array it needs the null,
// because position is all that identifies a field. The kind is not counted as an element, hence
// length 0 for an array holding only the kind.
TEST(PurchasesAction, CursorIsOptionalButHoldsItsPlace) {
    using action::Page, action::Refund;
    expect_reads(Action{Page{std::nullopt}},
                 {R"({"kind":"page"})", R"({"kind":"page","cursor":null})", R"(["page",null])"});
    expect_reads(Action{Page{"c"}}, {R"(["page","c"])"});
    expect_reads(Action{Refund{"c"}}, {R"({"kind":"refund","commandId":"c"})"});
    expect_outcomes<Action>({
        {R"(["page"])", "invalid length 0, expected struct variant Action::Page with 1 element"},
        {R"({"kind":"page","cursor":5})", "invalid type: integer `5`, expected a string"},
        {R"({"kind":"refund"})", "missing field `commandId`"},
        {R"({"kind":"refund","commandId":"c","cursor":null})", "unknown field `cursor`, expected `commandId`"},
    });
}

TEST(PurchasesReply, VariantsCarryTheirRecordsKeys) {
    Reply empty_page = Page{"p", {}, std::nullopt};
    expect_round_trip(empty_page, R"({"kind":"page","playerId":"p","receipts":[],"nextCursor":null})");
    // The kind may come after the record's own keys, so a reader cannot rely on seeing it first.
    // The missing nextCursor reads as absent.
    expect_response_reads(empty_page, {R"({"playerId":"p","receipts":[],"kind":"page"})", R"(["page","p",[],null])"});
    Reply refunds = RefundStatus{"p", "c", {Refund{"chargeback", "failed", "t"}}};
    expect_round_trip(refunds, R"({"kind":"refund","playerId":"p","commandId":"c",)"
                               R"("refunds":[{"kind":"chargeback","status":"failed","createdAt":"t"}]})");
    // A number may stand for the kind as the variant's index: 1 selects the refund status, and 2
    // is out of range.
    expect_response_reads(Reply{RefundStatus{"p", "c", {}}},
                          {R"({"kind":1,"playerId":"p","commandId":"c","refunds":[]})"});
    EXPECT_EQ(response_outcome<Reply>(R"({"kind":2,"playerId":"p"})"),
              "invalid value: integer `2`, expected variant index 0 <= i < 2");
    // The kind alone decides which record is read; a full set of page keys does not rescue a
    // refund.
    EXPECT_EQ(response_outcome<Reply>(R"({"kind":"refund","playerId":"p","receipts":[],"nextCursor":null})"),
              "missing field `commandId`");
    EXPECT_EQ(response_outcome<Reply>(R"(["page","p"])"), "invalid length 1, expected struct Page with 3 elements");

    // An absent purchase is left out of the written text, whereas an absent nextCursor is written
    // as null.
    Receipt bare{"receipt_1", "c", "ITEM_MINT", "confirmed", "t", std::nullopt};
    expect_round_trip(bare, R"({"receiptId":"receipt_1","commandId":"c","operation":"ITEM_MINT","status":"confirmed",)"
                            R"("createdAt":"t"})");
    expect_response_reads(bare, {R"({"receiptId":"receipt_1","commandId":"c","operation":"ITEM_MINT",)"
                                 R"("status":"confirmed","createdAt":"t","purchase":null,"x":1})"});
    // Largest 64-bit and 32-bit unsigned values. They must survive digit for digit, which a detour
    // through a double would not allow for the total.
    Purchase bought{"Game", 18446744073709551615ULL, {PurchaseItem{"Hat", 4294967295U, 0}}, std::nullopt};
    expect_round_trip(bought, R"({"gameName":"Game","totalSparks":18446744073709551615,)"
                              R"("items":[{"name":"Hat","quantity":4294967295,"sparks":0}]})");
    expect_response_reads(bought, {R"(["Game",18446744073709551615,[["Hat",4294967295,0]],null])"});
    // One above the 32-bit maximum and one below zero are refused, not wrapped.
    expect_response_refuses<PurchaseItem>(
        {R"({"name":"Hat","quantity":4294967296,"sparks":0})", R"({"name":"Hat","quantity":1,"sparks":-1})"});
    expect_response_reads(Problem::forbidden, {R"("forbidden")", R"({"forbidden":null})"});
    expect_response_refuses<Problem>({"4"});
}

}  // namespace
}  // namespace vantor::purchases
