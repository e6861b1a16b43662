#include "sparks/records.h"

#include "item_purchase/records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/action_cases.h"
#include "tests/support/record_cases.h"

namespace vantor::sparks {
namespace {

using namespace testing;

TEST(SparksAction, FinishIsAUnitVariantHere) {
    expect_reads(sparks::Action{sparks::Finish{}}, {R"({"kind":"finish"})", R"({"kind":"finish","requestId":"r"})"});
    EXPECT_EQ(outcome<item_purchase::Action>(R"({"kind":"finish"})"), "missing field `requestId`");
    expect_reads(sparks::Action{sparks::Buy{"p"}}, {R"({"kind":"buy","packId":"p"})", R"(["buy","p"])"});
    expect_reads(sparks::Action{sparks::Resume{}}, {R"(["resume"])"});
    expect_outcomes<sparks::Action>({
        {R"({"kind":"review","gameId":"g","offerId":"o"})",
         "unknown variant `review`, expected one of `read`, `buy`, `resume`, `cancel`, `finish`"},
        {R"({"kind":"buy"})", "missing field `packId`"},
        {R"({"kind":"buy","packId":null})", "invalid type: null, expected a string"},
        {R"({"kind":"buy","packId":"p","requestId":"r"})", "unknown field `requestId`, expected `packId`"},
        {R"(["cancel",null])", "invalid length 1, expected 0 elements in sequence"},
    });
}

constexpr std::string_view kPackKeys =
    R"("packId":"p1","displayName":"Handful","sparksAmount":100,"currency":"EUR","fiatMinorAmount":199)";

Checkout minimal_checkout() {
    return Checkout{Pack{"p1", "Handful", 100, "EUR", 199},
                    "spo_1",
                    OrderState::expired,
                    std::nullopt,
                    "2024-01-01T00:00:00Z",
                    std::nullopt,
                    std::nullopt,
                    false};
}

// A checkout object of the pack's keys and `rest`.
std::string checkout(std::string_view rest) { return "{" + std::string(kPackKeys) + "," + std::string(rest) + "}"; }

TEST(SparksCheckout, FlattenedPackAndOmittedKeys) {
    const std::string nine = checkout(R"("orderId":"spo_1","status":"expired","expiresAt":"2024-01-01T00:00:00Z",)"
                                      R"("complete":false)");
    expect_round_trip(minimal_checkout(), nine);
    expect_response_reads(
        minimal_checkout(),
        {checkout(R"("orderId":"spo_1","schema":"v1","status":"expired","checkoutUrl":null,)"
                  R"("checkoutSessionId":null,"expiresAt":"2024-01-01T00:00:00Z","fulfillment":null)"),
         R"({"status":"expired","packId":"p1","orderId":"spo_1","displayName":"Handful",)"
         R"("expiresAt":"2024-01-01T00:00:00Z","sparksAmount":100,"x":[1],"currency":"EUR",)"
         R"("fiatMinorAmount":199})"});
    Checkout paid = minimal_checkout();
    paid.status = OrderState::paid;
    paid.checkout_session_id = "cs_test_1";
    paid.fulfillment = Credited{Receipt{"r", "c", 100, "2024-01-01T00:00:01Z"}};
    paid.complete = true;
    expect_round_trip(paid, checkout(R"("orderId":"spo_1","status":"paid","checkoutSessionId":"cs_test_1",)"
                                     R"("expiresAt":"2024-01-01T00:00:00Z","fulfillment":{"state":"credited",)"
                                     R"("receipt":{"receiptId":"r","commandId":"c","sparksAmount":100,)"
                                     R"("creditedAt":"2024-01-01T00:00:01Z"}},"complete":true)"));
    struct Failure {
        std::string text;
        std::string_view expected;
    };
    const std::string own = R"("orderId":"spo_1","status":"open","expiresAt":"t")";
    for (const auto& c : std::vector<Failure>{
             {R"(["p1","Handful",100,"EUR",199,"spo_1","open",null,"t",null,null,false])",
              "invalid type: sequence, expected struct Checkout"},
             {R"({"packId":"p1","displayName":"Handful","sparksAmount":100,"fiatMinorAmount":199,)" + own + "}",
              "missing field `currency`"},
             {checkout(R"("orderId":"spo_1","expiresAt":"t")"), "missing field `status`"},
             {checkout(own + R"(,"packId":"p2")"), "duplicate field `packId`"},
             {checkout(own + R"(,"orderId":"spo_2")"), "duplicate field `orderId`"},
             // The order's own keys are checked before the pack's.
             {R"({"orderId":"spo_1"})", "missing field `status`"},
         }) {
        EXPECT_EQ(response_outcome<Checkout>(c.text), c.expected) << c.text;
    }
    expect_response_refuses<Checkout>({checkout(own + R"(,"complete":null)"), checkout(own + R"(,"status":"Open")"),
                                       checkout(own + R"(,"fulfillment":{"state":"credited"})")});
}

TEST(SparksFulfillment, PendingHoldsNothingCreditedHoldsItsReceipt) {
    expect_round_trip(Fulfillment{Pending{}}, R"({"state":"pending"})");
    expect_response_reads(Fulfillment{Pending{}}, {R"(["pending"])", R"({"state":0})"});
    EXPECT_EQ(response_outcome<Fulfillment>(R"({"state":"pending","receipt":{}})"),
              "unknown field `receipt`, there are no fields");
    EXPECT_EQ(response_outcome<Fulfillment>(R"({"state":"credited"})"), "missing field `receipt`");
    EXPECT_EQ(
        response_outcome<Fulfillment>(
            R"({"state":"credited","receipt":{"receiptId":"r","commandId":"c","sparksAmount":1,"creditedAt":"t"},"x":1})"),
        "unknown field `x`, expected `receipt`");
    expect_response_refuses<Fulfillment>({R"(["pending",null])", R"({"state":"done"})", R"({})"});
}

TEST(SparksSnapshot, OnlyThePlayerIsRequired) {
    Snapshot bare{"p1", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    expect_round_trip(bare, R"({"playerId":"p1","balance":null,"catalog":null,"pending":null,"checkout":null,)"
                            R"("problem":null})");
    expect_response_reads(bare, {R"({"playerId":"p1"})", R"(["p1",null,null,null,null,null])"});
    Snapshot full = bare;
    full.balance = Balance{std::numeric_limits<std::uint64_t>::max(), 3};
    full.catalog = Catalog{true, {}, false, ""};
    full.problem = Problem::busy;
    expect_round_trip(full,
                      R"({"playerId":"p1","balance":{"amount":18446744073709551615,"revision":3},)"
                      R"("catalog":{"sandbox":true,"packs":[],"canPurchaseSparks":false,"purchaseBlockReason":""},)"
                      R"("pending":null,"checkout":null,"problem":"busy"})");
    expect_response_reads(full.catalog,
                          {R"([true,[],false])", R"({"sandbox":true,"packs":[],"canPurchaseSparks":false})"});
    expect_response_reads(Problem::busy, {R"({"busy":null})"});
    EXPECT_EQ(response_outcome<Snapshot>(R"({"balance":null})"), "missing field `playerId`");
    EXPECT_EQ(response_outcome<Snapshot>(R"({"playerId":null})"), "invalid type: null, expected a string");
    EXPECT_EQ(response_outcome<Snapshot>(R"({"playerId":"p1","checkout":[]})"),
              "invalid type: sequence, expected struct Checkout");
    EXPECT_EQ(response_outcome<Snapshot>(R"(["p1",null,null,null,null])"),
              "invalid length 5, expected struct Snapshot with 6 elements");
    EXPECT_EQ(response_outcome<Snapshot>(R"(["p1",null,null,null,null,null,null])"),
              "invalid length 7, expected 6 elements in sequence");
    EXPECT_EQ(response_outcome<Snapshot>(R"({"playerId":"p1","balance":null,"balance":null})"),
              "duplicate field `balance`");
    EXPECT_EQ(response_outcome<Snapshot>(R"({"playerId":"p1","problem":{"busy":true}})"),
              "invalid type: boolean `true`, expected unit");
    expect_response_refuses<Snapshot>(
        {R"({"playerId":"p1","problem":"Busy"})", R"({"playerId":"p1","problem":"rate_limited"})",
         R"({"playerId":"p1","balance":{"amount":-1,"revision":0}})", R"({"playerId":"p1","catalog":[true,[]]})"});
    EXPECT_EQ(static_cast<int>(*json::read_text<Problem>(R"("purchase_removed")", kResponse)), 8);
}

}  // namespace
}  // namespace vantor::sparks
