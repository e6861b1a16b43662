// A game's purchase request answers as the checkout gateway classifies
// them: checked quotes of that request and game, and failures that are
// definitive only where the platform refused the request for good.

#include "game_checkout/gateway.h"

#include <gtest/gtest.h>

#include "platform_protocol/checkout.pb.h"

namespace vantor::game_checkout {
namespace {

// Gives the message in protobuf's binary form, as the byte vector the classifier takes for a
// response body.
std::vector<std::uint8_t> bytes_of(const google::protobuf::Message& message) {
    std::string out;
    message.SerializeToString(&out);
    return {out.begin(), out.end()};
}

// A quote that passes the classifier by default. A case changes one id to make it belong to
// another request or game while the rest stays valid.
platform::v1::CheckoutQuote quote(const std::string& request_id = "req-1", const std::string& game_id = "game-1") {
    platform::v1::CheckoutQuote quote;
    quote.set_request_id(request_id);
    quote.set_game_id(game_id);
    quote.set_game_name("Sky Farm");
    quote.set_version(3);
    quote.set_state(platform::v1::CHECKOUT_STATE_PENDING);
    quote.set_expires_at("2030-01-01T00:00:00Z");
    auto* line = quote.add_lines();
    line->set_offer_id("offer-1");
    line->set_item_id("sword");
    line->set_name("Sword");
    // The amounts agree with each other: 1 at 50 sparks makes a line of 50 and a total of 50.
    line->set_quantity(1);
    line->set_unit_sparks(50);
    line->set_line_sparks(50);
    quote.set_total_sparks(50);
    return quote;
}

TEST(CheckoutGateway, AnswersClassified) {
    // Both statuses carry a usable quote, and version 3 and the pending state come through from
    // the body.
    for (std::uint16_t ok : {200, 201}) {
        auto read = classify_quote_answer(ok, bytes_of(quote()), "req-1", "game-1");
        ASSERT_TRUE(read) << ok;
        EXPECT_EQ(read->version, 3u);
        EXPECT_EQ(read->state, item_purchase::CheckoutState::pending);
    }
    struct Case {
        // No status stands for a request that got no HTTP answer at all.
        std::optional<std::uint16_t> status;
        std::vector<std::uint8_t> body;
        bool definitive;
        Problem problem;
    };
    // The first three have status 200 and fail on the body: wrong request, wrong game, not a
    // readable quote. 202 fails even with a valid quote. Being a 4xx is not enough to be
    // definitive: 401, 429 and 410 are not, while 400, 403, 404, 409 and 422 are.
    const std::vector<Case> cases{
        {200, bytes_of(quote("req-2")), false, Problem::unavailable},
        {200, bytes_of(quote("req-1", "game-2")), false, Problem::unavailable},
        {200, {0xff, 0x01}, false, Problem::unavailable},
        {std::nullopt, {}, false, Problem::unavailable},
        {202, bytes_of(quote()), false, Problem::unavailable},
        {400, {}, true, Problem::changed},
        {404, {}, true, Problem::changed},
        {409, {}, true, Problem::changed},
        {422, {}, true, Problem::changed},
        {403, {}, true, Problem::forbidden},
        {401, {}, false, Problem::sign_in_required},
        {429, {}, false, Problem::rate_limited},
        {410, {}, false, Problem::unavailable},
        {503, {}, false, Problem::unavailable},
    };
    for (const auto& c : cases) {
        auto read = classify_quote_answer(c.status, c.body, "req-1", "game-1");
        // The status labels a failing case; 0 marks the one without a status.
        ASSERT_FALSE(read) << c.status.value_or(0);
        EXPECT_EQ(read.error().definitive, c.definitive) << c.status.value_or(0);
        EXPECT_EQ(read.error().problem, c.problem) << c.status.value_or(0);
    }
}

}  // namespace
}  // namespace vantor::game_checkout
