/*
 * Checks the rules of an item checkout from the request to the final status. A request is
 * validated and put in order first, then a quote is compared with it line by line, and an accepted
 * quote is converted to a status whose receipt carries Unix milliseconds. The tests start from a
 * valid value and break one thing at a time, so each refusal points to one rule.
 */
#include <gtest/gtest.h>

#include "economy/quote_checks.h"
#include "read_outcome.h"

namespace vantor::economy {
namespace {

using item_purchase::CheckoutQuote;
using item_purchase::CheckoutState;
using model::CheckoutReceipt;
using model::CheckoutStatus;

CheckoutRequest request(std::vector<CheckoutLine> lines) { return CheckoutRequest{"req_1", std::move(lines)}; }

// The check has a side effect: is_valid sorts the lines by offer id in place. A prefix sorts
// first, so "a" goes before "ab".
TEST(CheckoutChecks, RequestsAreCheckedThenSorted) {
    auto two = request({{"b", 1}, {"a", 2}});
    ASSERT_TRUE(CheckoutRequest::is_valid(two));
    EXPECT_EQ(two.lines, (std::vector<CheckoutLine>{{"a", 2}, {"b", 1}}));
    auto prefix = request({{"ab", 1}, {"a", 1}});
    ASSERT_TRUE(CheckoutRequest::is_valid(prefix));
    EXPECT_EQ(prefix.lines.front().offer_id, "a");

    std::vector<CheckoutLine> seventeen;
    for (int i = 0; i < 17; ++i) seventeen.push_back({"o" + std::to_string(i), 1});
    // Besides the count of 17 lines, the refusals cover a quantity of 0 or 65, a repeated offer,
    // no lines at all, a dot in an offer id and a request id starting with an underscore.
    // Quantities of 40 and 30 are refused for their sum of 70, though each is below 65.
    const std::vector<CheckoutRequest> bad{
        request(seventeen),
        request({{"a", 0}}),
        request({{"a", 65}}),
        request({{"a", 1}, {"a", 1}}),
        request({{"a", 40}, {"b", 30}}),
        request({}),
        request({{"a.b", 1}}),
        CheckoutRequest{"_r", {{"a", 1}}},
    };
    // Each request is copied because is_valid may reorder its argument and the list is const.
    for (auto r : bad) EXPECT_FALSE(CheckoutRequest::is_valid(r)) << r.lines.size();
}

TEST(CheckoutChecks, ReceiptsAndStatuses) {
    // The accepted receipt has 0 as its third value, so zero is allowed there, while the second
    // value must not be 0. The refusals also cover a receipt without offers, an offer without
    // items and one item id listed under two offers.
    const CheckoutReceipt receipt{"rc", 1, 0, {{"a", {"i1", "i2"}}}};
    EXPECT_TRUE(CheckoutReceipt::is_valid(receipt));
    EXPECT_FALSE(CheckoutReceipt::is_valid(CheckoutReceipt{"rc", 1, 0, {}}));
    EXPECT_FALSE(CheckoutReceipt::is_valid(CheckoutReceipt{"rc", 1, 0, {{"a", {}}}}));
    EXPECT_FALSE(CheckoutReceipt::is_valid(CheckoutReceipt{"rc", 1, 0, {{"a", {"i"}}, {"b", {"i"}}}}));
    EXPECT_FALSE(CheckoutReceipt::is_valid(CheckoutReceipt{"rc", 0, 0, {{"a", {"i"}}}}));
    // 1 << 53 is 9007199254740992, one more than the largest integer JSON numbers carry exactly in
    // a double.
    EXPECT_FALSE(CheckoutReceipt::is_valid(CheckoutReceipt{"rc", 1, 1ull << 53, {{"a", {"i"}}}}));

    auto status = [](CheckoutState state, std::optional<CheckoutReceipt> r, std::optional<std::string> code) {
        return CheckoutStatus{"req", "game", 1, state, std::move(r), std::move(code)};
    };
    // A purchased status needs its receipt and a pending one must not have any. The code, when
    // given, has to be a known one: "denied" passes and "refused" does not.
    EXPECT_TRUE(CheckoutStatus::is_valid(status(CheckoutState::purchased, receipt, std::nullopt)));
    EXPECT_FALSE(CheckoutStatus::is_valid(status(CheckoutState::purchased, std::nullopt, std::nullopt)));
    EXPECT_FALSE(CheckoutStatus::is_valid(status(CheckoutState::pending, receipt, std::nullopt)));
    EXPECT_TRUE(CheckoutStatus::is_valid(status(CheckoutState::pending, std::nullopt, "denied")));
    EXPECT_FALSE(CheckoutStatus::is_valid(status(CheckoutState::pending, std::nullopt, "refused")));
    EXPECT_FALSE(CheckoutStatus::is_valid(CheckoutStatus{"req", "game", 0, CheckoutState::pending, {}, {}}));
}

// The sums agree: 2 × 150 is 300, 1 × 10 is 10, and the total is 310. The lines list b before a,
// the reverse of the sorted request, so matching has to go by offer id and not by position.
CheckoutQuote quote() {
    CheckoutQuote q;
    q.request_id = "req_1";
    q.game_id = "game";
    q.game_name = "Game";
    q.version = 1;
    q.state = CheckoutState::awaiting_approval;
    q.expires_at = "2030-01-01T00:00:00Z";
    q.lines = {{"b", "item_b", "Sword", 2, 150, 300}, {"a", "item_a", "Shield", 1, 10, 10}};
    q.total_sparks = 310;
    return q;
}

TEST(CheckoutChecks, QuotesMatchTheirRequest) {
    auto normalized = request({{"a", 1}, {"b", 2}});
    ASSERT_TRUE(CheckoutRequest::is_valid(normalized));
    EXPECT_TRUE(quote_matches_request(quote(), "game", normalized));
    auto reversed = quote();
    std::swap(reversed.lines[0], reversed.lines[1]);
    EXPECT_TRUE(quote_matches_request(reversed, "game", normalized));

    // Each entry changes a fresh copy of the valid quote. In the overflow case 2 × 2^63 is 2^64,
    // which wraps to 0 in 64 bits. The receipt cases keep the 310 total but fail elsewhere: a
    // completion time of zero milliseconds, one item for an offer bought twice, or items for an
    // offer that was not ordered.
    const std::vector<std::pair<const char*, void (*)(CheckoutQuote&)>> faults{
        {"line sparks", [](CheckoutQuote& q) { q.lines[0].line_sparks = 299; }},
        {"other game", [](CheckoutQuote& q) { q.game_id = "other"; }},
        {"other request", [](CheckoutQuote& q) { q.request_id = "req_2"; }},
        {"empty name", [](CheckoutQuote& q) { q.game_name = ""; }},
        {"long name", [](CheckoutQuote& q) { q.game_name = std::string(257, 'a'); }},
        {"tab in line", [](CheckoutQuote& q) { q.lines[0].name = "a\tb"; }},
        {"total", [](CheckoutQuote& q) { q.total_sparks = 311; }},
        {"expiry", [](CheckoutQuote& q) { q.expires_at = "tomorrow"; }},
        {"unit zero", [](CheckoutQuote& q) { q.lines[1].unit_sparks = 0; }},
        {"overflow", [](CheckoutQuote& q) { q.lines[0].unit_sparks = 1ull << 63; }},
        {"epoch receipt",
         [](CheckoutQuote& q) {
             q.state = CheckoutState::purchased;
             q.receipt = item_purchase::CheckoutHttpReceipt{
                 "rc", "1970-01-01T00:00:00Z", 310, {{"a", {"x"}}, {"b", {"y", "z"}}}};
         }},
        {"receipt short of owned items",
         [](CheckoutQuote& q) {
             q.state = CheckoutState::purchased;
             q.receipt =
                 item_purchase::CheckoutHttpReceipt{"rc", "2025-01-01T00:00:00Z", 310, {{"a", {"x"}}, {"b", {"y"}}}};
         }},
        {"receipt of another offer",
         [](CheckoutQuote& q) {
             q.state = CheckoutState::purchased;
             q.receipt = item_purchase::CheckoutHttpReceipt{
                 "rc", "2025-01-01T00:00:00Z", 310, {{"a", {"x"}}, {"c", {"y", "z"}}}};
         }},
    };
    for (const auto& [name, fault] : faults) {
        auto q = quote();
        fault(q);
        EXPECT_FALSE(quote_matches_request(q, "game", normalized)) << name;
    }
    auto gamename = quote();
    // 256 characters is the longest accepted name; the fault above uses 257.
    gamename.game_name = std::string(256, 'a');
    EXPECT_TRUE(quote_matches_request(gamename, "game", normalized));

    auto bought = quote();
    bought.state = CheckoutState::purchased;
    bought.receipt =
        item_purchase::CheckoutHttpReceipt{"rc", "2025-01-01T00:00:00.9999Z", 310, {{"a", {"x"}}, {"b", {"y", "z"}}}};
    EXPECT_TRUE(quote_matches_request(bought, "game", normalized));
    const auto status = validate_quote(bought);
    ASSERT_TRUE(status);
    // 2025-01-01 begins at 1735689600 seconds, and .9999 is floored to 999 milliseconds rather
    // than rounded up into the next second.
    EXPECT_EQ(status->receipt->completed_at_unix_msec, 1735689600999);
    EXPECT_EQ(quote_expiry_unix_ms(quote()), 1893456000000);
}

}  // namespace
}  // namespace vantor::economy
