// The purchase request's answers and bodies: quotes checked against the
// review they answer, failed statuses, and the create body as protoc reads it.

#include "item_purchase/quotes.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform_protocol/checkout.pb.h"
#include "platform_protocol/problem.pb.h"
#include "tests/support/temp_dir.h"

namespace vantor::items {
namespace {

using item_purchase::BundleSelection;
using item_purchase::Saved;

template <typename M>
std::vector<std::uint8_t> bytes_of(const M& message) {
    std::string out;
    message.SerializeToString(&out);
    return {out.begin(), out.end()};
}

// Agrees with both reviews on request and game, and its sums hold: 1 sword at 50 makes a line of
// 50 and a total of 50. Tests that change one of these numbers rely on the others staying as they
// are.
platform::v1::CheckoutQuote offer_quote() {
    platform::v1::CheckoutQuote quote;
    quote.set_request_id("req-1");
    quote.set_game_id("game-1");
    quote.set_game_name("Sky Farm");
    quote.set_version(1);
    quote.set_state(platform::v1::CHECKOUT_STATE_AWAITING_APPROVAL);
    quote.set_expires_at("2030-01-01T00:00:00Z");
    auto* line = quote.add_lines();
    line->set_offer_id("offer-1");
    line->set_item_id("sword");
    line->set_name("Sword");
    line->set_quantity(1);
    line->set_unit_sparks(50);
    line->set_line_sparks(50);
    quote.set_total_sparks(50);
    return quote;
}

Saved offer_review() {
    return {.game_id = "game-1", .offer_id = "offer-1", .expected_sparks = {}, .bundle = {}, .request_id = "req-1"};
}
// The expected 40 differs from the quote's total of 50 and the two still match, so matching does
// not compare these numbers.
Saved bundle_review() {
    return {.game_id = "game-1",
            .offer_id = {},
            .expected_sparks = 40,
            .bundle = BundleSelection{.key = "starter", .version = "v3"},
            .request_id = "req-1"};
}

platform::v1::CheckoutQuote bundle_quote() {
    auto quote = offer_quote();
    auto* bundle = quote.mutable_bundle();
    bundle->set_key("starter");
    bundle->set_version("v3");
    bundle->set_name("Starter");
    bundle->set_items_sparks(60);
    bundle->set_save_percent(17);
    bundle->add_owned_item_ids("shield");
    return quote;
}

// False means either that the bytes did not decode or that the answer does not fit the review; the
// cases below do not tell these apart.
bool matches(const platform::v1::CheckoutQuote& quote, const Saved& review) {
    auto answer = decode_purchase_request_response(bytes_of(quote));
    return answer && answer_matches_review(*answer, review);
}

TEST(ItemPurchaseQuotes, OfferAnswers) {
    EXPECT_TRUE(matches(offer_quote(), offer_review()));
    auto other = offer_quote();
    other.set_request_id("req-2");
    EXPECT_FALSE(matches(other, offer_review()));
    // A quote with a bundle does not answer a review of a single offer, even though its line names
    // that offer.
    EXPECT_FALSE(matches(bundle_quote(), offer_review()));
    auto unspecified = offer_quote();
    unspecified.set_state(platform::v1::CHECKOUT_STATE_UNSPECIFIED);
    // An unspecified state already fails in decoding, before there is an answer to compare.
    EXPECT_FALSE(decode_purchase_request_response(bytes_of(unspecified)));
}

TEST(ItemPurchaseQuotes, BundleAnswers) {
    EXPECT_TRUE(matches(bundle_quote(), bundle_review()));
    using Change = std::function<void(platform::v1::CheckoutQuote&)>;
    // The items' sum may equal the total of 50 but not fall to 49. The sword is refused as an
    // owned item because it is also on a line, and a total of 51 no longer equals the sum of the
    // lines.
    const struct {
        Change change;
        bool valid;
    } cases[] = {
        {[](auto& q) { q.mutable_bundle()->set_items_sparks(50); }, true},
        {[](auto& q) { q.mutable_bundle()->set_items_sparks(49); }, false},
        {[](auto& q) { q.mutable_bundle()->set_save_percent(101); }, false},
        {[](auto& q) { q.mutable_bundle()->add_owned_item_ids("sword"); }, false},
        {[](auto& q) { q.mutable_bundle()->set_key("other"); }, false},
        {[](auto& q) { q.clear_bundle(); }, false},
        {[](auto& q) { q.set_total_sparks(51); }, false},
        {[](auto& q) { q.set_expires_at("soon"); }, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        auto quote = bundle_quote();
        cases[i].change(quote);
        EXPECT_EQ(matches(quote, bundle_review()), cases[i].valid) << i;
    }
}

TEST(ItemPurchaseQuotes, Expiry) {
    auto answer = decode_purchase_request_response(bytes_of(offer_quote()));
    ASSERT_TRUE(answer);
    // The quote expires at 2030-01-01T00:00:00Z, which is 1893456000000 in milliseconds. One
    // millisecond earlier it still holds; at that very moment it counts as expired.
    EXPECT_FALSE(quote_expired_at(answer->quote, 1'893'455'999'999));
    EXPECT_TRUE(quote_expired_at(answer->quote, 1'893'456'000'000));
    // Set after decoding, to test the expiry check by itself: a time that cannot be read counts as
    // not expired, however late it is.
    answer->quote.expires_at = "never";
    EXPECT_FALSE(quote_expired_at(answer->quote, INT64_MAX));
}

TEST(ItemPurchaseQuotes, FailedStatuses) {
    const auto envelope = [](std::string code) {
        platform::v1::ProblemEnvelope problem;
        problem.mutable_error()->set_code(std::move(code));
        return bytes_of(problem);
    };
    // Only 409 looks at the body. Its code picks price_changed or already_owned; an unknown code,
    // an empty body and bytes that do not parse all fall back to item_changed. A 204 is a success
    // in HTTP but counts as a failure here, like 500.
    const struct {
        std::uint16_t status;
        std::vector<std::uint8_t> body;
        CallFailure failure;
    } cases[] = {
        {400, {}, {Problem::invalid_request, true}},
        {401, {}, {Problem::sign_in_required, false}},
        {403, {}, {Problem::forbidden, true}},
        {404, {}, {Problem::item_changed, true}},
        {422, {}, {Problem::item_changed, true}},
        {409, envelope("offer_changed"), {Problem::price_changed, true}},
        {409, envelope("already_owned"), {Problem::already_owned, true}},
        {409, envelope("sold_out"), {Problem::item_changed, true}},
        {409, {}, {Problem::item_changed, true}},
        {409, {0xff}, {Problem::item_changed, true}},
        {429, {}, {Problem::rate_limited, false}},
        {204, {}, {Problem::unavailable, false}},
        {500, {}, {Problem::unavailable, false}},
    };
    for (const auto& c : cases) EXPECT_EQ(failure_of_status(c.status, c.body), c.failure) << c.status;
}

TEST(ItemPurchaseQuotes, Acknowledgements) {
    platform::v1::CheckoutAcknowledged ack;
    ack.set_request_id("req-1");
    ack.set_version(3);
    ack.set_acknowledged(true);
    // The version has to be the one asked about, and the flag has to be true; a well-formed
    // message alone is not enough.
    EXPECT_TRUE(acknowledged(bytes_of(ack), "req-1", 3));
    EXPECT_FALSE(acknowledged(bytes_of(ack), "req-1", 4));
    ack.set_acknowledged(false);
    EXPECT_FALSE(acknowledged(bytes_of(ack), "req-1", 3));
}

// protoc reads the bodies against our own .proto files.
std::string protoc_decode(const std::vector<std::uint8_t>& body, std::string_view message, std::string_view file) {
    // Deleting the directory is left to this object, so it has to live until protoc has read the
    // body.
    testing::TempDir dir;
    // The stream is a temporary that is destroyed at the end of this statement. That flushes and
    // closes the file before protoc opens it.
    std::ofstream(dir.path() / "body", std::ios::binary)
        .write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
    // Needs protoc on the machine that runs the tests. It ends its output with a newline, while
    // the expected texts below have none, so the comparison relies on shell_output trimming it.
    return testing::shell_output("protoc -I " + testing::shell_quote(VANTOR_PROTO_DIR) +
                                 " --decode=vantor.platform.v1." + std::string(message) + " " + std::string(file) +
                                 " < " + testing::shell_quote((dir.path() / "body").string()));
}

TEST(ItemPurchaseQuotes, BodiesAsProtocReadsThem) {
    auto offer = offer_review();
    // An offer review has no expected price by default; setting it makes the body carry
    // expected_unit_sparks.
    offer.expected_sparks = 50;
    EXPECT_EQ(protoc_decode(create_body(offer), "CheckoutRequest", "commerce.proto"),
              "request_id: \"req-1\"\nlines {\n  offer_id: \"offer-1\"\n  quantity: 1\n  expected_unit_sparks: 50\n}");
    // A bundle is sent without lines, and its expected price goes inside the bundle.
    EXPECT_EQ(protoc_decode(create_body(bundle_review()), "CheckoutRequest", "commerce.proto"),
              "request_id: \"req-1\"\nbundle {\n  key: \"starter\"\n  version: \"v3\"\n  expected_sparks: 40\n}");
    EXPECT_EQ(protoc_decode(version_body(7), "PurchaseDecision", "bodies.proto"), "version: 7");
}

}  // namespace
}  // namespace vantor::items
