#pragma once

// The checks that make the platform's Sparks store answers trustworthy
// before the daemon keeps or shows them: the pack catalogue, the body that
// opens a hosted checkout, the order kept while it is open and the
// checkout session's answer. Pure.

#include <cstdint>
#include <optional>
#include <string_view>

#include "environment/hosted_checkout.h"
#include "json/value.h"
#include "sparks/purchase_file.h"
#include "sparks/records.h"

namespace vantor::sparks {

bool is_valid(const Pack& pack);
// The canonical lower-case form, version 1 to 5, variant 8, 9, a or b.
bool is_order_key(std::string_view key);
// "spo_" and letters, digits, "-" or "_": 4 to 128 bytes.
bool is_order_id(std::string_view id);
bool is_valid(const Intent& intent);

// The catalogue of "vantor.economy.sparks-packs.v1", in the payment mode the
// caller expects.
std::optional<Catalog> read_catalog(const json::Value& answer, bool sandbox);
// The body that opens a checkout for one pack, sent under `key`.
std::optional<StripeRequest> read_stripe_request(const json::Value& body, std::string_view key);

struct SessionExpectation {
    bool sandbox = false;
    std::int64_t now_unix_ms = 0;
    environment::HostedCheckout checkout;
};

// A checkout session of "vantor.economy.sparks-checkout-session.v1" read
// from its text (a member given twice is refused) for `pack_id`; its
// address is kept only while it is open, and `complete` is recomputed.
std::optional<Checkout> read_sparks_checkout_session(std::string_view answer, std::string_view pack_id,
                                                     const SessionExpectation& expect);
// The same for the order `intent`: the session's pack is the intent's, and
// so is its order once the intent has one.
std::optional<Checkout> read_checkout_session_answer(std::string_view answer, const Intent& intent,
                                                     const SessionExpectation& expect);

}  // namespace vantor::sparks
