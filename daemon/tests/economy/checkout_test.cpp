#include "economy/checkout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantor::economy {
namespace {

json::Value tree(std::string_view text) { return *json::parse_tree(text); }

TEST(Checkout, RequestsAndTheirProblem) {
    auto request = read_checkout_request(tree(R"({"requestId":"r","lines":[{"offerId":"o","quantity":2},["p",1]]})"));
    ASSERT_TRUE(request);
    EXPECT_EQ(*request, (CheckoutRequest{"r", {{"o", 2}, {"p", 1}}}));
    EXPECT_EQ(read_checkout_request(tree(R"(["r",[]])"))->lines.size(), 0u);
    const auto problem = host::HostProblem::make(400, "invalid_checkout", "checkout request is invalid");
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
    EXPECT_EQ(read_checkout_acknowledgement(tree(R"({"requestId":"r","version":256.0})")),
              std::unexpected(host::HostProblem::make(400, "invalid_checkout", "checkout acknowledgement is invalid")));
    EXPECT_EQ(read_checkout_quote(tree("{}")),
              std::unexpected(host::HostProblem::make(502, "upstream_invalid", "checkout quote is invalid")));
    auto quote = json::parse_tree(R"(["r","g","G",3,"awaiting_approval","t",[],0])");
    ASSERT_TRUE(quote);
    EXPECT_TRUE(read_checkout_quote(std::move(*quote)));
    auto message = json::read_value<CheckoutRequest>(tree(R"({"requestId":"r","lines":[],"x":1})")).error().message;
    EXPECT_EQ(message.find("unknown field `x`, expected `requestId` or `lines`"), 0u) << message;
}

}  // namespace
}  // namespace vantor::economy
