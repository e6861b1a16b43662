/*
 * Checks both halves of a game purchase call: building the path and method from a create or a
 * lookup, and reading the answer in the light of the call that was sent. Unfit ids are refused
 * before a path exists, and an answer must belong to the game or purchase asked about.
 */
#include "economy/game_purchase_calls.h"

#include <gtest/gtest.h>

namespace vantor::economy {
namespace {

const auto& kCheckout = environment::kProviderCheckout;
// The prefix is followed by 26 characters, 30 in all, from an alphabet without I, L, O and U.
const std::string kId = "gpu_0123456789ABCDEFGHJKMNPQRS";

// The extra text goes in raw, so it must begin with a comma. The unknown member "newer" is in each
// answer, so reading has to tolerate fields it does not know.
json::Value purchase(std::string_view state, std::string_view extra = "", std::string_view id = kId) {
    return *json::parse_tree(R"({"purchaseId":")" + std::string(id) + R"(","gameId":"studio:game","state":")" +
                             std::string(state) + R"(","currency":"EUR","amountMinor":999)" + std::string(extra) +
                             R"(,"newer":{"x":1}})");
}

TEST(GamePurchaseCalls, Paths) {
    // The colon is percent-encoded as %3A, while dot, hyphen and underscore stay as they are.
    EXPECT_EQ(build_purchase_call(PurchaseCreate{"a:b.c-d_e"}),
              (BuiltPurchaseCall{"/v1/store/games/a%3Ab.c-d_e/purchases", "POST"}));
    EXPECT_EQ(build_purchase_call(PurchaseCreate{"a/b"}), std::nullopt);
    EXPECT_EQ(build_purchase_call(PurchaseCreate{"a b"}), std::nullopt);
    EXPECT_EQ(build_purchase_call(PurchaseCreate{std::string(129, 'a')}), std::nullopt);
    EXPECT_EQ(build_purchase_call(PurchaseLookup{kId}), (BuiltPurchaseCall{"/v1/me/game-purchases/" + kId, "GET"}));
    // In turn: one character short, one too many, lowercase letters, and two letters outside the
    // alphabet.
    for (std::string bad : {kId.substr(0, 29), kId + "A", std::string("gpu_0123456789abcdefghjkmnpqrs"),
                            kId.substr(0, 29) + "I", kId.substr(0, 29) + "U"})
        EXPECT_EQ(build_purchase_call(PurchaseLookup{bad}), std::nullopt) << bad;
}

TEST(GamePurchaseCalls, Answers) {
    const std::string url = R"(,"checkoutUrl":"https://checkout.stripe.com/c/pay/cs_live_abc")";
    const PurchaseCall create = PurchaseCreate{"studio:game"};
    const PurchaseCall lookup = PurchaseLookup{kId};
    auto created = read_purchase_answer(create, purchase("pending", url), kCheckout);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->checkout_url, "https://checkout.stripe.com/c/pay/cs_live_abc");
    // A create must come back pending, with a checkout URL and for the same game; each of these
    // three lines breaks one of those conditions.
    EXPECT_FALSE(read_purchase_answer(create, purchase("paid", url), kCheckout));
    EXPECT_FALSE(read_purchase_answer(create, purchase("pending"), kCheckout));
    EXPECT_FALSE(read_purchase_answer(PurchaseCreate{"other"}, purchase("pending", url), kCheckout));

    auto paid = read_purchase_answer(lookup, purchase("paid", url), kCheckout);
    ASSERT_TRUE(paid);
    // A paid purchase has nothing left to check out, so the URL is dropped. It is still validated
    // first: the next check refuses the answer because its URL has another host.
    EXPECT_EQ(paid->checkout_url, std::nullopt);
    EXPECT_FALSE(read_purchase_answer(lookup, purchase("paid", R"(,"checkoutUrl":"https://evil.test/c/pay/cs_live_a")"),
                                      kCheckout));
    // The id asked for ends in T and the answer's in S, so a well-formed answer for another
    // purchase is refused.
    EXPECT_FALSE(read_purchase_answer(PurchaseLookup{"gpu_0123456789ABCDEFGHJKMNPQRT"}, purchase("paid"), kCheckout));
    EXPECT_FALSE(read_purchase_answer(lookup, purchase("pending", R"(,"checkoutExpiresAt":"later")"), kCheckout));
    // Unlike a create, a lookup may be pending without a URL.
    EXPECT_TRUE(
        read_purchase_answer(lookup, purchase("pending", R"(,"checkoutExpiresAt":"2030-01-01T00:00:00Z")"), kCheckout));
}

}  // namespace
}  // namespace vantor::economy
