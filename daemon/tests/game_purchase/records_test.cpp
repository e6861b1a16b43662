/*
 * Pins the JSON forms of the purchase action, snapshot, purchase and problem. Actions are read as
 * requests, the rest are round-tripped and also read as responses, which tolerate unknown keys.
 */
#include "game_purchase/records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/action_cases.h"
#include "tests/support/record_cases.h"

namespace vantor::game_purchase {
namespace {

using namespace testing;

TEST(GamePurchaseAction, ThreeUnitVariants) {
    using namespace game_purchase;
    expect_reads(Action{Read{}}, {R"({"kind":"read"})"});
    // Fields beside kind are ignored in an object, yet the array form allows nothing after the
    // name.
    expect_reads(Action{Buy{}}, {R"({"kind":"buy","offerId":"o"})", R"(["buy"])"});
    expect_reads(Action{Resume{}}, {R"(["resume"])"});
    // The length in the message leaves out the variant name, so two elements are reported as
    // length 1.
    expect_outcomes<Action>({
        {R"(["buy","o"])", "invalid length 1, expected 0 elements in sequence"},
        {R"({"kind":"finish"})", "unknown variant `finish`, expected one of `read`, `buy`, `resume`"},
    });
}

TEST(GamePurchaseSnapshot, PurchaseAndProblemAreOptional) {
    // A snapshot writes its absent values as null, unlike the purchase below, which omits them.
    Snapshot bare{"p", "g", std::nullopt, false, true, std::nullopt};
    expect_round_trip(bare,
                      R"({"playerId":"p","gameId":"g","purchase":null,"pending":false,"owned":true,"problem":null})");
    expect_response_reads(bare, {R"({"playerId":"p","gameId":"g","pending":false,"owned":true,"x":1})",
                                 R"(["p","g",null,false,true,null])"});
    // The array form must have all six elements, even when the last one would be null.
    EXPECT_EQ(response_outcome<Snapshot>(R"(["p","g",null,false,true])"),
              "invalid length 5, expected struct Snapshot with 6 elements");
    Purchase open{"gpu_1", "g", PurchaseState::pending, "EUR", 999, std::nullopt, std::nullopt};
    expect_round_trip(open,
                      R"({"purchaseId":"gpu_1","gameId":"g","state":"pending","currency":"EUR","amountMinor":999})");
    // Explicit nulls for the checkout fields read the same as leaving them out.
    expect_response_reads(open, {R"({"purchaseId":"gpu_1","gameId":"g","state":"pending","currency":"EUR",)"
                                 R"("amountMinor":999,"checkoutUrl":null,"checkoutExpiresAt":null})",
                                 R"(["gpu_1","g","pending","EUR",999,null,null])"});
    // Five elements are too few although the two missing ones are optional, and the state name
    // must match exactly.
    expect_response_refuses<Purchase>(
        {R"(["gpu_1","g","pending","EUR",999])",
         R"({"purchaseId":"gpu_1","gameId":"g","state":"Expired","currency":"E","amountMinor":1})"});
    expect_round_trip(Problem::payment_provider_rejected, R"("payment_provider_rejected")");
    expect_response_refuses<Problem>({R"("PAYMENT_PENDING")"});
}

}  // namespace
}  // namespace vantor::game_purchase
