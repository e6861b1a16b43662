// The purchase history's readers: cursors, command ids, receipts, refunds.

#include "purchases/readers.h"

#include <gtest/gtest.h>

#include "json/value.h"

namespace vantor::purchases {
namespace {

// The result is unwrapped without a check, so the text passed in has to be valid JSON.
json::Value tree(std::string_view text) { return json::parse_tree(text).value(); }

// Last cursor segment at the length the cases below accept, 43 characters; one character fewer is
// refused.
const std::string kTail(43, 'x');

// A cursor is three segments split by dots: the literal v1, a middle of 1 to 700 characters, and
// the tail. The cases sit on both sides of those bounds: 700 passes and 701 fails, an empty middle
// fails, and so does a fourth segment. The plus sign shows that the middle takes a restricted
// alphabet.
TEST(PurchaseReaders, Cursors) {
    const struct {
        std::string cursor;
        bool valid;
    } cases[] = {
        {"v1.abc." + kTail, true},
        {"v1." + std::string(700, 'a') + "." + kTail, true},
        {"v1.abc." + std::string(42, 'x'), false},
        {"v1.a.b." + kTail, false},
        {"v2.abc." + kTail, false},
        {"v1.." + kTail, false},
        {"v1." + std::string(701, 'a') + "." + kTail, false},
        {"v1.a+c." + kTail, false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_dotted_id(c.cursor), c.valid) << c.cursor;
}

// The length limit is 128 characters inclusive. A hyphen is fine inside an id but not as its first
// character, and a space is refused.
TEST(PurchaseReaders, CommandIds) {
    EXPECT_TRUE(is_command_id("cmd/2025:a@b.c_d-e"));
    EXPECT_TRUE(is_command_id(std::string(128, 'a')));
    EXPECT_FALSE(is_command_id(std::string(129, 'a')));
    EXPECT_FALSE(is_command_id("-cmd"));
    EXPECT_FALSE(is_command_id(""));
    EXPECT_FALSE(is_command_id("cmd id"));
}

// Builds one receipt by plain concatenation, without escaping, so arguments must not contain
// quotes. The purchase is spliced in as raw JSON, and its key is left out altogether when the
// argument is empty.
std::string receipt(std::string_view id, std::string_view status = "completed",
                    std::string_view operation = "CATALOG_PURCHASE", std::string_view purchase = "") {
    std::string text = R"({"receiptId":")" + std::string(id) + R"(","commandId":"cmd_1","operation":")" +
                       std::string(operation) + R"(","status":")" + std::string(status) +
                       R"(","createdAt":"2025-03-01T10:00:00Z")";
    if (!purchase.empty()) text += R"(,"purchase":)" + std::string(purchase);
    return text + "}";
}

const std::string kId1 = "receipt_" + std::string(40, 'a');
const std::string kId2 = "receipt_" + std::string(40, 'b');

TEST(PurchaseReaders, ReceiptsKeptLeftOutAndDeduplicated) {
    // The item sparks add up to the total, 20 + 10 = 30, so this purchase is kept. The bundle's 40
    // differs from that total and does not spoil it.
    const std::string purchase =
        R"({"gameName":"Gems","totalSparks":30,"items":[{"name":"Gem","quantity":2,"sparks":20},)"
        R"({"name":"Ruby","quantity":1,"sparks":10}],"bundle":{"name":"Pack","itemsSparks":40}})";
    // One item of 20 against a total of 31: the sums disagree, which costs the receipt its
    // purchase but not its place in the page.
    const std::string unbalanced =
        R"({"gameName":"Gems","totalSparks":31,"items":[{"name":"Gem","quantity":2,"sparks":20}]})";
    // Six entries go in and two come out. The first is kept; the second repeats its id; the third
    // is pending; the fourth has an unknown operation; the fifth has capitals in its id. The last
    // is kept without its purchase. It shares its id with the third and fourth, so an entry that
    // is left out must not count as already seen.
    const std::string page = R"({"schema":"vantor.economy.player-receipts.v1","receipts":[)" +
                             receipt(kId1, "completed", "CATALOG_PURCHASE", purchase) + "," +
                             receipt(kId1, "confirmed") + "," + receipt(kId2, "pending") + "," +
                             receipt(kId2, "completed", "UNKNOWN_OP") + "," +
                             receipt("receipt_" + std::string(40, 'A')) + "," +
                             receipt(kId2, "projected", "CATALOG_PURCHASE", unbalanced) + R"(],"nextCursor":"")" + "}";
    auto read = read_receipts_page(tree(page), "p");
    ASSERT_TRUE(read);
    ASSERT_EQ(read->receipts.size(), 2u);
    // The first of the two entries with this id wins; the later one said confirmed.
    EXPECT_EQ(read->receipts[0].status, "completed");
    ASSERT_TRUE(read->receipts[0].purchase);
    EXPECT_EQ(read->receipts[0].purchase->items.size(), 2u);
    EXPECT_EQ(read->receipts[0].purchase->bundle->items_sparks, 40u);
    EXPECT_EQ(read->receipts[1].receipt_id, kId2);
    EXPECT_FALSE(read->receipts[1].purchase);
    EXPECT_FALSE(read->next_cursor);
}

TEST(PurchaseReaders, PageCursorsAndSchema) {
    // The extra text lands straight after the receipts array, so it has to begin with a comma.
    const auto page = [](std::string_view rest) {
        return tree(R"({"schema":"vantor.economy.player-receipts.v1","receipts":[])" + std::string(rest) + "}");
    };
    EXPECT_EQ(read_receipts_page(page(R"(,"nextCursor":"v1.a.)" + kTail + "\""), "p")->next_cursor, "v1.a." + kTail);
    // A null cursor still gives a readable page, one with no next cursor. A malformed or
    // non-string cursor refuses the whole page, unlike a bad receipt, which is merely left out.
    EXPECT_FALSE(read_receipts_page(page(R"(,"nextCursor":null)"), "p")->next_cursor);
    EXPECT_FALSE(read_receipts_page(page(R"(,"nextCursor":"v2")"), "p"));
    EXPECT_FALSE(read_receipts_page(page(R"(,"nextCursor":5)"), "p"));
    EXPECT_FALSE(read_receipts_page(tree(R"({"schema":"other","receipts":[]})"), "p"));
}

// Writes n identical entries, with a comma before all but the first, so that n = 1 and n = 20 both
// give valid JSON.
std::string refunds(int n, std::string_view kind = "refund", std::string_view original = "cmd/1") {
    std::string text = R"({"schema":"vantor.economy.refund-status.v1","originalCommandId":")" + std::string(original) +
                       R"(","refunds":[)";
    for (int i = 0; i < n; ++i) {
        if (i) text += ",";
        text += R"({"kind":")" + std::string(kind) + R"(","status":"processing","createdAt":"2025-03-01T10:00:00Z"})";
    }
    return text + "]}";
}

TEST(PurchaseReaders, RefundStatuses) {
    auto twenty = read_refund_status(tree(refunds(20)), "p", "cmd/1");
    ASSERT_TRUE(twenty);
    EXPECT_EQ(twenty->refunds.size(), 20u);
    EXPECT_EQ(read_refund_status(tree(refunds(1, "chargeback")), "p", "cmd/1")->refunds[0].kind, "chargeback");
    // Twenty refunds is the most a status may hold; the twenty-first refuses the whole status
    // instead of being cut off. One unknown kind does the same.
    EXPECT_FALSE(read_refund_status(tree(refunds(21)), "p", "cmd/1"));
    EXPECT_FALSE(read_refund_status(tree(refunds(1, "reversal")), "p", "cmd/1"));
    // The answer must name the command that was asked about: cmd/2 is refused when the caller
    // passed cmd/1.
    EXPECT_FALSE(read_refund_status(tree(refunds(1, "refund", "cmd/2")), "p", "cmd/1"));
    EXPECT_FALSE(read_refund_entry(tree(R"({"kind":"refund","status":"processing","createdAt":"yesterday"})")));
}

}  // namespace
}  // namespace vantor::purchases
