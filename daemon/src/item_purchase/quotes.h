#pragma once

// The purchase request's answers as the item purchase reads them: the
// checkout quote with its quoted bundle, checked against the review it
// answers; the failed statuses as problems; the acknowledgement. Pure.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "item_purchase/records.h"

namespace vantor::items {

using item_purchase::Problem;

// A call that did not give a quote: definitive when the platform itself
// refused the request (400, 403, 404, 409, 422).
struct CallFailure {
    Problem problem = Problem::unavailable;
    bool definitive = false;
    bool operator==(const CallFailure&) const = default;
};

struct QuoteAnswer {
    item_purchase::CheckoutQuote quote;
    std::optional<item_purchase::QuotedBundle> bundle;
};

// The `CheckoutQuote` body in the daemon's records; none when it does not
// decode or its state is unspecified.
std::optional<QuoteAnswer> decode_purchase_request_response(std::span<const std::uint8_t> body);

// A quote whose lines, prices, expiry and receipt hold together for the game.
bool quote_is_consistent(const item_purchase::CheckoutQuote& quote, std::string_view game_id);
// The answer to `review`: for an offer exactly its one line, for a bundle its
// bundle with sound prices and owned items.
bool answer_matches_review(const QuoteAnswer& answer, const item_purchase::Saved& review);
// Expired at `now_ms` (Unix milliseconds); an unreadable expiry is not.
bool quote_expired_at(const item_purchase::CheckoutQuote& quote, std::int64_t now_ms);

// A status other than 200 and 201; for 409 the `ProblemEnvelope` body's
// code decides.
CallFailure failure_of_status(std::uint16_t status, std::span<const std::uint8_t> body);

// The acknowledgement of `request_id` at `version`, acknowledged.
bool acknowledged(std::span<const std::uint8_t> body, std::string_view request_id, std::uint64_t version);

// The bodies the purchase request's calls send.
std::vector<std::uint8_t> create_body(const item_purchase::Saved& review);
std::vector<std::uint8_t> version_body(std::uint64_t version);

}  // namespace vantor::items
