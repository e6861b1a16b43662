/*
 * Exercises the validity rules for sparks purchases: statuses, packs, quotes, signed tokens and
 * checkout addresses. The helpers build a pack and a quote that pass, and the tests change a copy
 * one step at a time, so a refusal can be traced to the last change. The quote test walks from
 * approval through payment to receipt, with later copies built on earlier ones, so its statements
 * depend on their order. It also converts a finished quote to a status to check the timestamp.
 */
#include <gtest/gtest.h>

#include "economy/sparks_purchase_checks.h"

namespace vantor::economy {
namespace {

using model::SparksPurchaseReceipt;
using model::SparksPurchaseStatus;
using Provider = SparksPurchaseProvider;
using State = SparksPurchaseState;

// A stripe pack that passes: it has a currency and a price in minor units, and no store product.
// The id is a parameter because a quote refuses two packs with the same one.
SparksPurchasePack stripe_pack(std::string id = "p1", std::uint64_t sparks = 100) {
    return SparksPurchasePack{std::move(id), "Hundred", sparks, Provider::stripe, "USD", 199, std::nullopt};
}

// Valid for the desktop surface while awaiting approval, which is why it carries neither payment
// nor receipt.
SparksPurchaseQuote quote() {
    SparksPurchaseQuote q;
    q.request_id = "req";
    q.game_id = "game";
    q.game_name = "Game";
    q.version = 1;
    q.state = State::awaiting_approval;
    q.expires_at = "2030-01-01T00:00:00Z";
    q.minimum_sparks = 50;
    q.packs = {stripe_pack()};
    return q;
}

// Whether a receipt and an error code may appear depends on the state: refunded needs its receipt,
// purchased passes with a receipt and no code, and manual_review accepts provider_mismatch without
// a receipt. A known code in the wrong state is refused, as with declined on expired.
TEST(SparksPurchaseChecks, StatusesFollowTheStateTable) {
    const SparksPurchaseReceipt receipt{"rc", 1, 100, Provider::stripe};
    auto status = [&](State state, std::optional<std::string> code, bool with_receipt) {
        return SparksPurchaseStatus{
            "req", "game", 1, state, with_receipt ? std::optional(receipt) : std::nullopt, std::move(code)};
    };
    EXPECT_TRUE(is_valid(status(State::refunded, "full_refund", true)));
    EXPECT_FALSE(is_valid(status(State::refunded, "full_refund", false)));
    EXPECT_FALSE(is_valid(status(State::purchased, "declined", true)));
    EXPECT_TRUE(is_valid(status(State::purchased, std::nullopt, true)));
    EXPECT_TRUE(is_valid(status(State::manual_review, "provider_mismatch", false)));
    EXPECT_FALSE(is_valid(status(State::expired, "declined", false)));
    // Version 0 does not pass here, although the record reader lets it through.
    EXPECT_FALSE(is_valid(SparksPurchaseStatus{"req", "game", 0, State::pending, std::nullopt, std::nullopt}));
    EXPECT_TRUE(is_known_purchase_error("dispute_lost"));
    EXPECT_FALSE(is_known_purchase_error("denied"));
}

// The provider decides which members belong. A stripe pack has an uppercase currency and a price
// but no store product; an apple pack has the store product and no price.
TEST(SparksPurchaseChecks, Packs) {
    EXPECT_TRUE(is_valid(stripe_pack()));
    auto lower = stripe_pack();
    lower.currency = "usd";
    EXPECT_FALSE(is_valid(lower));
    auto product = stripe_pack();
    product.store_product_id = "com.game.p1";
    EXPECT_FALSE(is_valid(product));
    const SparksPurchasePack apple{"p2", "Hundred", 100, Provider::apple, std::nullopt, std::nullopt, "com.game.p2"};
    EXPECT_TRUE(is_valid(apple));
    auto priced = apple;
    priced.fiat_minor_amount = 199;
    EXPECT_FALSE(is_valid(priced));
    auto blank = stripe_pack();
    // The middle character is a no-break space, so the blank check has to look beyond ASCII
    // spaces.
    blank.display_name = " \u00a0 ";
    EXPECT_FALSE(is_valid(blank));
}

TEST(SparksPurchaseChecks, Quotes) {
    const auto desktop = SparksPurchaseSurface::desktop;
    EXPECT_TRUE(validate(quote(), "game", desktop));
    // The pack is sold through stripe, which the desktop accepts and ios does not. A missing
    // surface is refused as well.
    EXPECT_FALSE(validate(quote(), "game", SparksPurchaseSurface::ios));
    EXPECT_FALSE(validate(quote(), "game", std::nullopt));
    EXPECT_FALSE(validate(quote(), "other", desktop));

    auto many = quote();
    many.packs.clear();
    // Gives each pack its own id, so that 33 packs fail on the count and not on duplicates.
    // Removing one leaves 32, the largest number accepted.
    for (int i = 0; i < 33; ++i) many.packs.push_back(stripe_pack("p" + std::to_string(i)));
    EXPECT_FALSE(validate(many, "game", desktop));
    many.packs.pop_back();
    EXPECT_TRUE(validate(many, "game", desktop));
    auto twice = quote();
    twice.packs.push_back(stripe_pack());
    EXPECT_FALSE(validate(twice, "game", desktop));

    // Payment and state must agree: pending needs a payment, and awaiting_approval must not have
    // one.
    auto pending = quote();
    pending.state = State::pending;
    EXPECT_FALSE(validate(pending, "game", desktop));
    pending.payment = SparksPurchasePayment{Provider::stripe, "p1", 100};
    EXPECT_TRUE(validate(pending, "game", desktop));
    auto awaiting = pending;
    awaiting.state = State::awaiting_approval;
    EXPECT_FALSE(validate(awaiting, "game", desktop));
    auto mismatched = pending;
    // The listed pack p1 holds 100 sparks, so a payment of 90 is refused. Once the payment names a
    // pack outside the list there is nothing to compare with, and the same 90 passes.
    mismatched.payment->sparks_amount = 90;
    EXPECT_FALSE(validate(mismatched, "game", desktop));
    mismatched.payment->pack_id = "unlisted";
    EXPECT_TRUE(validate(mismatched, "game", desktop));

    auto bought = pending;
    bought.state = State::purchased;
    bought.receipt = SparksPurchaseHttpReceipt{"rc", "2025-01-01 00:00:00.5+01:00", 100, Provider::stripe};
    EXPECT_TRUE(validate(bought, "game", desktop));
    // The space separator, the fraction and the offset all count: midnight at +01:00 is 23:00 UTC
    // the day before, 1735686000 seconds, and the .5 adds 500 milliseconds.
    EXPECT_EQ(to_status(bought)->receipt->completed_at_unix_msec, 1735686000500);
    // The credited sparks must equal the 100 paid for. They are restored before the next check, so
    // that only the missing time offset can refuse it.
    bought.receipt->sparks_credited = 99;
    EXPECT_FALSE(validate(bought, "game", desktop));
    bought.receipt->sparks_credited = 100;
    bought.receipt->completed_at = "2025-01-01T00:00:00";
    EXPECT_FALSE(validate(bought, "game", desktop));
}

// A token is three non-empty parts joined by dots, in the URL-safe base64 alphabet without
// padding.
TEST(SparksPurchaseChecks, SignedTokensAndCheckoutAddresses) {
    EXPECT_TRUE(is_compact_signed_token("a.b-_.c9"));
    for (auto bad : {"a..c", "a.b.c=", "a.b", "a.b.c.d", ".b.c", "a.b."}) EXPECT_FALSE(is_compact_signed_token(bad));
    // Well formed but 16387 characters long, so length alone refuses it.
    EXPECT_FALSE(is_compact_signed_token(std::string(16383, 'a') + ".b.c"));
    EXPECT_FALSE(is_valid(SparksPurchaseAppleTransaction{0, "a.b.c"}));

    const auto provider = environment::hosted_checkout(environment::Environment::staging);
    EXPECT_EQ(provider.host, environment::kProviderCheckout.host);
    // Session ids need a lowercase cs_test_ or cs_live_ prefix with something after it, and no
    // further path may follow. A fragment may be empty, but a second # or a brace in it is
    // refused.
    const std::vector<std::pair<std::string, bool>> urls{
        {"https://checkout.stripe.com/c/pay/cs_test_a1B2", true},
        {"https://checkout.stripe.com/g/pay/cs_live_a1B2#fid=x%20y", true},
        {"https://checkout.stripe.com/c/pay/cs_live_a1B2#", true},
        {"https://checkout.stripe.com/c/pay/CS_TEST_a1B2", false},
        {"https://checkout.stripe.com/c/pay/cs_test_", false},
        {"https://checkout.stripe.com/c/pay/cs_test_a#{x}", false},
        {"https://checkout.stripe.com/c/pay/cs_test_a#x#y", false},
        {"https://checkout.stripe.com/c/pay/cs_test_a/more", false},
        {"https://checkout.vantor.test/c/pay/cs_test_a", false},
        {"http://checkout.stripe.com/c/pay/cs_test_a", false},
    };
    for (const auto& [url, ok] : urls) EXPECT_EQ(is_checkout_url(url, provider), ok) << url;
    // The same address fails in the table above, so the accepted host comes from the provider
    // passed in.
    EXPECT_TRUE(is_checkout_url("https://checkout.vantor.test/c/pay/cs_test_a", environment::kStandInCheckout));
}

}  // namespace
}  // namespace vantor::economy
