/*
 * Checks how checkout requests, acknowledgements, quotes and states are read from JSON trees, and
 * how requests are written back as JSON values. Text passes through the tree helper first, so the
 * readers receive a parsed json::Value and the tests compare a whole record or a whole
 * HostProblem. The read_checkout_* functions replace a decoding failure with a fixed problem,
 * while json::read_value keeps the detailed message, which is why both are exercised. The tests
 * share no state and need no order.
 */
#include "economy/checkout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantor::economy {
namespace {

// Needs well-formed JSON, because the parse result is dereferenced without a check.
json::Value tree(std::string_view text) { return *json::parse_tree(text); }

TEST(Checkout, RequestsAndTheirProblem) {
    // Objects and positional arrays may be mixed in one list: ["p",1] fills offerId with p and
    // quantity with 1.
    auto request = read_checkout_request(tree(R"({"requestId":"r","lines":[{"offerId":"o","quantity":2},["p",1]]})"));
    ASSERT_TRUE(request);
    EXPECT_EQ(*request, (CheckoutRequest{"r", {{"o", 2}, {"p", 1}}}));
    // The list must be present but may be empty.
    EXPECT_EQ(read_checkout_request(tree(R"(["r",[]])"))->lines.size(), 0u);
    const auto problem = host::HostProblem::make(400, "invalid_checkout", "checkout request is invalid");
    // These fail for different reasons (missing, null or unknown fields, 1.0 or -1 as a quantity,
    // a short array, a bare number), yet the caller sees the same problem.
    for (auto bad : {R"({"requestId":"r"})", R"({"requestId":"r","lines":null})",
                     R"({"requestId":"r","lines":[],"x":1})", R"({"requestId":"r","lines":[{"offerId":"o"}]})",
                     R"({"requestId":"r","lines":[{"offerId":"o","quantity":1.0}]})",
                     R"({"requestId":"r","lines":[{"offerId":"o","quantity":-1}]})", R"(["r"])", "5"}) {
        EXPECT_EQ(read_checkout_request(tree(bad)), std::unexpected(problem)) << bad;
    }
}

TEST(Checkout, AcknowledgementsAndQuotes) {
    EXPECT_EQ(read_checkout_acknowledgement(tree(R"({"requestId":"r","version":0})")),
              (CheckoutAcknowledgement{"r", 0}));
    // 256.0 is a whole number, but its fractional spelling is refused for an integer field.
    EXPECT_EQ(read_checkout_acknowledgement(tree(R"({"requestId":"r","version":256.0})")),
              std::unexpected(host::HostProblem::make(400, "invalid_checkout", "checkout acknowledgement is invalid")));
    // A bad quote is reported as an upstream failure, 502, whereas bad caller input gives 400.
    EXPECT_EQ(read_checkout_quote(tree("{}")),
              std::unexpected(host::HostProblem::make(502, "upstream_invalid", "checkout quote is invalid")));
    auto quote = json::parse_tree(R"(["r","g","G",3,"awaiting_approval","t",[],0])");
    ASSERT_TRUE(quote);
    EXPECT_TRUE(read_checkout_quote(std::move(*quote)));
    auto message = json::read_value<CheckoutRequest>(tree(R"({"requestId":"r","lines":[],"x":1})")).error().message;
    EXPECT_EQ(message.find("unknown field `x`, expected `requestId` or `lines`"), 0u) << message;
}

TEST(Checkout, RequestBodyAsValue) {
    const auto body = to_value(CheckoutRequest{"req-9", {{"a", 2}, {"b", 1}}});
    // Members come out in key order, so lines precedes requestId.
    EXPECT_EQ(json::to_text(body),
              R"({"lines":[{"offerId":"a","quantity":2},{"offerId":"b","quantity":1}],"requestId":"req-9"})");
    EXPECT_EQ(json::to_text(to_value(CheckoutRequest{"r", {}})), R"({"lines":[],"requestId":"r"})");
    // The largest 64-bit value survives exactly, which a trip through a double would not allow.
    // Array order is kept: z stays before a.
    EXPECT_EQ(json::to_text(to_value(std::vector<CheckoutLine>{{"z", 18446744073709551615u}, {"a", 0}})),
              R"([{"offerId":"z","quantity":18446744073709551615},{"offerId":"a","quantity":0}])");
    // The same value as a tree built from the record's text.
    EXPECT_EQ(body, tree(json::to_json(CheckoutRequest{"req-9", {{"a", 2}, {"b", 1}}})));
}

TEST(Checkout, StateReadFromValues) {
    // A variant without data may also be written as a map with one key and a null value.
    EXPECT_EQ(json::read_value<item_purchase::CheckoutState>(tree(R"({"manual_review":null})")),
              item_purchase::CheckoutState::manual_review);
    auto refused = json::read_value<item_purchase::CheckoutState>(tree(R"("refunded")"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message,
              "unknown variant `refunded`, expected one of `awaiting_approval`, `pending`, `purchased`, `rejected`, "
              "`declined`, `expired`, `manual_review`");
    for (auto bad : {"{}", R"({"pending":null,"expired":null})", R"({"pending":0})", "true"})
        EXPECT_FALSE(json::read_value<item_purchase::CheckoutState>(tree(bad))) << bad;
}

}  // namespace
}  // namespace vantor::economy
