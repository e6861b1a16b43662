/*
 * Turns the platform's protobuf answers into the daemon's item purchase records, decides whether a
 * decoded quote answers a review, and builds the bodies sent the other way. Decoding only maps
 * values, so a decoded QuoteAnswer still has to pass answer_matches_review. Expiry is a separate
 * question, asked with the caller's clock through quote_expired_at. A failed status becomes a
 * CallFailure instead of a quote. The functions share no state and get all they need as arguments.
 */
#include "item_purchase/quotes.h"

#include <algorithm>

#include "economy/checkout.h"
#include "economy/quote_checks.h"
#include "item_purchase/checks.h"
#include "platform_protocol/bodies.h"
#include "platform_protocol/bodies.pb.h"
#include "platform_protocol/checkout.pb.h"
#include "platform_protocol/commerce.pb.h"
#include "platform_protocol/decoders.h"
#include "platform_protocol/problem.pb.h"
#include "platform_protocol/wire.h"
#include "text/identifiers.h"

namespace vantor::items {

namespace v1 = platform::v1;
using item_purchase::CheckoutState;

namespace {

// None for any value outside this list, the unspecified state included;
// decode_purchase_request_response then drops the whole answer instead of assuming a state.
std::optional<CheckoutState> state_of(v1::CheckoutState state) {
    switch (state) {
    case v1::CHECKOUT_STATE_AWAITING_APPROVAL: return CheckoutState::awaiting_approval;
    case v1::CHECKOUT_STATE_PENDING: return CheckoutState::pending;
    case v1::CHECKOUT_STATE_PURCHASED: return CheckoutState::purchased;
    case v1::CHECKOUT_STATE_REJECTED: return CheckoutState::rejected;
    case v1::CHECKOUT_STATE_DECLINED: return CheckoutState::declined;
    case v1::CHECKOUT_STATE_EXPIRED: return CheckoutState::expired;
    case v1::CHECKOUT_STATE_MANUAL_REVIEW: return CheckoutState::manual_review;
    default: return std::nullopt;
    }
}

}  // namespace

std::optional<QuoteAnswer> decode_purchase_request_response(std::span<const std::uint8_t> body) {
    auto message = proto::decode_checkout_quote(body);
    if (!message) return std::nullopt;
    auto state = state_of(message->state());
    if (!state) return std::nullopt;
    QuoteAnswer answer;
    auto& quote = answer.quote;
    quote.request_id = message->request_id();
    quote.game_id = message->game_id();
    quote.game_name = message->game_name();
    quote.version = message->version();
    quote.state = *state;
    quote.expires_at = message->expires_at();
    // The braces fill QuotedCheckoutLine by position, so this order must follow the struct.
    // Quantity, unit price and line price share one integer type, and swapping two of them would
    // still compile. The same goes for the two numbers of QuotedBundle below.
    for (const auto& line : message->lines())
        quote.lines.push_back(
            {line.offer_id(), line.item_id(), line.name(), line.quantity(), line.unit_sparks(), line.line_sparks()});
    quote.total_sparks = message->total_sparks();
    if (message->has_receipt()) {
        item_purchase::CheckoutHttpReceipt receipt{
            message->receipt().receipt_id(), message->receipt().completed_at(), message->receipt().total_sparks(), {}};
        for (const auto& item : message->receipt().items())
            receipt.items.push_back({item.offer_id(), {item.owned_item_ids().begin(), item.owned_item_ids().end()}});
        quote.receipt = std::move(receipt);
    }
    if (message->has_error_code()) quote.error_code = message->error_code();
    if (message->has_bundle()) {
        const auto& bundle = message->bundle();
        answer.bundle = item_purchase::QuotedBundle{
            bundle.key(),          bundle.version(),
            bundle.name(),         bundle.items_sparks(),
            bundle.save_percent(), {bundle.owned_item_ids().begin(), bundle.owned_item_ids().end()}};
    }
    return answer;
}

bool quote_is_consistent(const item_purchase::CheckoutQuote& quote, std::string_view game_id) {
    std::uint64_t sum = 0;
    for (const auto& line : quote.lines) {
        if (line.line_sparks < 1 || line.line_sparks > kMaxExactNumber) return false;
        // A unit price of 0 skips the product check and lets the line price stand alone. Otherwise
        // quantity 3 at 40 must give exactly 120, and a product too large for 64 bits fails
        // instead of wrapping round to a matching number.
        if (line.unit_sparks != 0) {
            std::uint64_t product = 0;
            if (__builtin_mul_overflow(line.quantity, line.unit_sparks, &product) || product != line.line_sparks)
                return false;
        }
        if (!text::is_id_token(line.item_id) || !economy::is_visible_text(line.name)) return false;
        // On overflow the sum sticks at UINT64_MAX: each later line is at least 1, so adding it
        // overflows again.
        if (__builtin_add_overflow(sum, line.line_sparks, &sum)) sum = UINT64_MAX;
    }
    auto rebuilt = economy::quote_to_request(quote);
    if (!economy::CheckoutRequest::is_valid(rebuilt) || !economy::validate_quote(quote)) return false;
    if (quote.game_id != game_id || !economy::is_visible_text(quote.game_name)) return false;
    // An expiry that cannot be read is rejected here, since quote_expired_at would count such a
    // quote as not expired.
    if (!economy::quote_expiry_unix_ms(quote) || sum != quote.total_sparks) return false;
    if (!quote.receipt) return true;
    // The receipt holds the lines: its total, one item per line, one owned
    // item per unit.
    const auto& receipt = *quote.receipt;
    // By now sum equals the quote's own total, so this ties the receipt to both. A line of
    // quantity 2 then needs a receipt item of the same offer holding exactly 2 owned ids.
    if (receipt.total_sparks != sum || receipt.items.size() != quote.lines.size()) return false;
    return std::ranges::all_of(quote.lines, [&](const item_purchase::QuotedCheckoutLine& line) {
        return std::ranges::any_of(receipt.items, [&](const item_purchase::CheckoutReceiptItem& item) {
            return item.offer_id == line.offer_id && item.owned_item_ids.size() == line.quantity;
        });
    });
}

// A review with neither an offer nor a bundle matches nothing. The review's expected price is not
// compared here; create_body sends it with the request.
bool answer_matches_review(const QuoteAnswer& answer, const item_purchase::Saved& review) {
    const auto& quote = answer.quote;
    if (quote.request_id != review.request_id) return false;
    if (review.offer_id) {
        economy::CheckoutRequest request{review.request_id, {{*review.offer_id, 1}}};
        return !answer.bundle && economy::CheckoutRequest::is_valid(request) &&
               economy::quote_matches_request(quote, review.game_id, request);
    }
    if (!review.bundle || !answer.bundle || !quote_is_consistent(quote, review.game_id)) return false;
    const auto& bundle = *answer.bundle;
    // The quote may not cost more than the bundle's items: with items_sparks 500, a total of 400
    // passes and 600 fails.
    if (bundle.key != review.bundle->key || bundle.version != review.bundle->version ||
        bundle.items_sparks < quote.total_sparks || bundle.save_percent > 100 ||
        !validate_item_ids(bundle.owned_item_ids))
        return false;
    // An item the player already owns must not be among the lines to pay for, so one shared id
    // fails the answer.
    return std::ranges::none_of(bundle.owned_item_ids, [&](const std::string& owned) {
        return std::ranges::any_of(quote.lines, [&](const auto& line) { return line.item_id == owned; });
    });
}

bool quote_expired_at(const item_purchase::CheckoutQuote& quote, std::int64_t now_ms) {
    auto expiry = economy::quote_expiry_unix_ms(quote);
    // The expiry instant itself counts as expired: with an expiry of 5000, a now_ms of 4999 gives
    // false and 5000 gives true.
    return expiry && now_ms >= *expiry;
}

CallFailure failure_of_status(std::uint16_t status, std::span<const std::uint8_t> body) {
    switch (status) {
    case 400: return {Problem::invalid_request, true};
    case 401: return {Problem::sign_in_required, false};
    case 403: return {Problem::forbidden, true};
    case 404:
    case 422: return {Problem::item_changed, true};
    case 409: {
        auto envelope = proto::decode_problem_envelope(body);
        const std::string code = envelope && envelope->has_error() ? envelope->error().code() : "";
        if (code == "offer_changed") return {Problem::price_changed, true};
        if (code == "already_owned") return {Problem::already_owned, true};
        return {Problem::item_changed, true};
    }
    case 429: return {Problem::rate_limited, false};
    // Server errors such as 500 or 503 land here: they settle nothing about the request, so the
    // failure is not definitive.
    default: return {Problem::unavailable, false};
    }
}

// Id and version both have to match, so the acknowledgement of another version of the same request
// is not taken for this one. A body that does not decode counts as not acknowledged.
bool acknowledged(std::span<const std::uint8_t> body, std::string_view request_id, std::uint64_t version) {
    auto ack = proto::decode_checkout_acknowledged(body);
    return ack && ack->request_id() == request_id && ack->version() == version && ack->acknowledged();
}

std::vector<std::uint8_t> create_body(const item_purchase::Saved& review) {
    v1::CheckoutRequest request;
    request.set_request_id(review.request_id);
    if (review.offer_id) {
        auto* line = request.add_lines();
        line->set_offer_id(*review.offer_id);
        line->set_quantity(1);
        // Set only when the review has a price, so a missing one stays distinct from an expected
        // price of 0. With quantity 1 the unit price is also the price of the line.
        if (review.expected_sparks) line->set_expected_unit_sparks(*review.expected_sparks);
    }
    if (review.bundle) {
        auto* bundle = request.mutable_bundle();
        bundle->set_key(review.bundle->key);
        bundle->set_version(review.bundle->version);
        if (review.expected_sparks) bundle->set_expected_sparks(*review.expected_sparks);
    }
    return proto::encode(request);
}

std::vector<std::uint8_t> version_body(std::uint64_t version) {
    v1::PurchaseDecision body;
    body.set_version(version);
    return proto::encode_purchase_decision(body);
}

}  // namespace vantor::items
