/*
 * Answers whether purchase data holds together, first field by field and then across fields. The
 * widest check, validate, first runs to_status, which builds the status and passes it through
 * is_valid and so through state_agrees, then compares the packs, payment and receipt with each
 * other and with the surface. The functions share no state and report refusal as false or nullopt,
 * so a caller does not learn which rule failed.
 */
#include "economy/sparks_purchase_checks.h"

#include <algorithm>
#include <array>
#include <map>

#include "json/date_time.h"
#include "text/identifiers.h"

namespace vantor::economy {

namespace {

using model::SparksPurchaseStatus;
using State = SparksPurchaseState;
using Provider = SparksPurchaseProvider;

// 2^53 - 1, or 9007199254740991: up to here a double holds every whole number exactly, so JSON
// readers that use doubles keep the value.
constexpr std::uint64_t kMaxSafe = (std::uint64_t{1} << 53) - 1;

// Zero fails here, which is why minimum_sparks, where zero is accepted, is compared with kMaxSafe
// directly.
bool is_safe_count(std::uint64_t n) { return n >= 1 && n <= kMaxSafe; }
bool is_alnum(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Each surface admits a single provider, so one apple pack makes a web quote fail. A value outside
// the enumerators falls through to false.
bool provider_fits(std::optional<SparksPurchaseSurface> surface, Provider provider) {
    if (!surface) return false;
    switch (*surface) {
    case SparksPurchaseSurface::ios: return provider == Provider::apple;
    case SparksPurchaseSurface::android: return provider == Provider::google_play;
    case SparksPurchaseSurface::desktop:
    case SparksPurchaseSurface::web: return provider == Provider::stripe;
    }
    return false;
}

// What each state asks of the error code and the receipt.
bool state_agrees(State state, const std::optional<std::string>& code, bool has_receipt) {
    // A missing code gives false before it is dereferenced, so the states that use this helper
    // require a code.
    auto is = [&](std::initializer_list<std::string_view> codes) {
        return code && std::ranges::find(codes, std::string_view(*code)) != codes.end();
    };
    switch (state) {
    case State::awaiting_approval:
    case State::pending: return !code && !has_receipt;
    case State::purchased: return !code && has_receipt;
    case State::rejected: return is({"provider_rejected"}) && !has_receipt;
    case State::declined: return is({"declined"}) && !has_receipt;
    case State::expired: return is({"expired"}) && !has_receipt;
    case State::manual_review: return is({"provider_mismatch"}) && !has_receipt;
    // The one state that needs both a code and a receipt: the purchase was completed before it was
    // reversed.
    case State::refunded: return is({"dispute_lost", "full_refund"}) && has_receipt;
    }
    return false;
}

// The empty test is needed because all_of is true for an empty range.
bool is_store_product_id(std::string_view id) {
    return !id.empty() && id.size() <= 255 &&
           std::ranges::all_of(id, [](unsigned char c) { return is_alnum(c) || c == '.' || c == '_' || c == '-'; });
}

}  // namespace

bool is_display_text(std::string_view text) {
    std::size_t count = 0;
    // Counts UTF-8 characters by skipping continuation bytes (10xxxxxx): the bytes C3 A9 add one,
    // not two. The limit of 256 therefore allows up to 1024 bytes of four-byte characters.
    for (unsigned char c : text) count += (c & 0xC0) != 0x80;
    return count <= 256 && !text::is_blank(text) && !text::contains_control_character(text);
}

bool is_valid(const SparksPurchaseRequest& request) {
    return text::is_id_token(request.request_id) && request.minimum_sparks <= kMaxSafe;
}

bool is_valid(const SparksPurchasePack& pack) {
    if (!text::is_id_token(pack.pack_id) || !is_display_text(pack.display_name) || !is_safe_count(pack.sparks_amount))
        return false;
    // A stripe pack carries its own price and no store product; the other providers require the
    // reverse. Currency "USD" with 499 minor units passes, "usd" does not.
    if (pack.provider == Provider::stripe) {
        return pack.currency && pack.currency->size() == 3 &&
               std::ranges::all_of(*pack.currency, [](char c) { return c >= 'A' && c <= 'Z'; }) &&
               pack.fiat_minor_amount && is_safe_count(*pack.fiat_minor_amount) && !pack.store_product_id;
    }
    return !pack.currency && !pack.fiat_minor_amount && pack.store_product_id &&
           is_store_product_id(*pack.store_product_id);
}

bool is_valid(const SparksPurchaseStatus& status) {
    if (!text::is_id_token(status.request_id) || !text::is_id_token(status.game_id) || !is_safe_count(status.version))
        return false;
    if (!state_agrees(status.state, status.error_code, status.receipt.has_value())) return false;
    // A missing receipt is fine by now, since state_agrees has already refused purchased and
    // refunded without one.
    if (!status.receipt) return true;
    const auto& receipt = *status.receipt;
    // The lower bound comes before the cast, so only a positive time is converted to unsigned.
    return text::is_id_token(receipt.receipt_id) && is_safe_count(receipt.sparks_credited) &&
           receipt.completed_at_unix_msec >= 1 &&
           static_cast<std::uint64_t>(receipt.completed_at_unix_msec) <= kMaxSafe;
}

std::optional<SparksPurchaseStatus> to_status(const SparksPurchaseQuote& quote) {
    SparksPurchaseStatus status{quote.request_id, quote.game_id, quote.version,
                                quote.state,      std::nullopt,  quote.error_code};
    if (quote.receipt) {
        auto completed = json::DateTime::parse_rfc3339(quote.receipt->completed_at, {.space_separator = true});
        // An unreadable time refuses the whole quote; dropping just the receipt would misstate the
        // purchase.
        if (!completed) return std::nullopt;
        status.receipt = model::SparksPurchaseReceipt{quote.receipt->receipt_id, completed->unix_millis(),
                                                      quote.receipt->sparks_credited, quote.receipt->provider};
    }
    // Must follow the receipt's conversion, because the state check depends on whether a receipt
    // is present.
    if (!is_valid(status)) return std::nullopt;
    return status;
}

bool validate(const SparksPurchaseQuote& quote, std::string_view game_id,
              std::optional<SparksPurchaseSurface> surface) {
    // The built status is discarded; what counts is that it could be built, which settles the
    // state, error code and receipt rules for the steps below.
    if (!to_status(quote)) return false;
    if (quote.game_id != game_id || !is_display_text(quote.game_name) || quote.minimum_sparks > kMaxSafe ||
        !json::DateTime::parse_rfc3339(quote.expires_at, {.space_separator = true}))
        return false;
    if (quote.packs.size() > 32) return false;
    // Keys and pointers refer into quote.packs, so the map must not outlive the quote.
    std::map<std::string_view, const SparksPurchasePack*> packs;
    for (const auto& pack : quote.packs) {
        // emplace reports false for an id already in the map, so a duplicate pack id refuses the
        // quote.
        if (!is_valid(pack) || !provider_fits(surface, pack.provider) || !packs.emplace(pack.pack_id, &pack).second)
            return false;
    }
    // Without a payment, the states pending, purchased, manual_review and refunded are refused.
    if (!quote.payment) {
        const bool settled_without_payment = quote.state == State::awaiting_approval ||
                                             quote.state == State::rejected || quote.state == State::declined ||
                                             quote.state == State::expired;
        return settled_without_payment && !quote.receipt;
    }
    const auto& payment = *quote.payment;
    if (quote.state == State::awaiting_approval || !text::is_id_token(payment.pack_id) ||
        !is_safe_count(payment.sparks_amount) || !provider_fits(surface, payment.provider))
        return false;
    // A payment whose pack is not in the list is accepted on its own fields; a listed pack must
    // agree on provider and amount.
    if (auto listed = packs.find(payment.pack_id); listed != packs.end()) {
        if (listed->second->provider != payment.provider || listed->second->sparks_amount != payment.sparks_amount)
            return false;
    }
    // The receipt must credit exactly what was paid for: a payment of 500 Sparks with a receipt
    // for 450 fails.
    return !quote.receipt ||
           (quote.receipt->provider == payment.provider && quote.receipt->sparks_credited == payment.sparks_amount);
}

// Tests the token's shape, not its signature.
bool is_valid(const SparksPurchaseAppleTransaction& transaction) {
    return is_safe_count(transaction.version) && is_compact_signed_token(transaction.signed_transaction);
}

// These are the same six codes that state_agrees accepts, so a new code has to be added in both
// places.
bool is_known_purchase_error(std::string_view code) {
    static constexpr std::array<std::string_view, 6> kCodes{"expired",           "declined",     "provider_rejected",
                                                            "provider_mismatch", "dispute_lost", "full_refund"};
    return std::ranges::find(kCodes, code) != kCodes.end();
}

bool is_compact_signed_token(std::string_view text) {
    if (text.size() > 16384) return false;
    // `part` is the length of the current part, reset at each dot. "a.b.c" ends with two dots and
    // a part of 1; "a..c" fails at the second dot, and "a.b." fails at the end with a part of 0.
    std::size_t dots = 0;
    std::size_t part = 0;
    for (unsigned char c : text) {
        if (c == '.') {
            if (part == 0 || ++dots > 2) return false;
            part = 0;
        } else if (is_alnum(c) || c == '_' || c == '-') {
            ++part;
        } else {
            return false;
        }
    }
    return dots == 2 && part > 0;
}

bool is_checkout_url(std::string_view text, const environment::HostedCheckout& checkout) {
    if (text.size() > 4096 || !std::ranges::all_of(text, [](unsigned char c) { return c >= 0x21 && c <= 0x7e; }))
        return false;
    std::string_view rest = text;
    // Consumes the prefix only on a match, so after a failed attempt the next alternative starts
    // from the same place.
    auto take = [&](std::string_view prefix) {
        if (!rest.starts_with(prefix)) return false;
        rest.remove_prefix(prefix.size());
        return true;
    };
    // The path must follow the host directly, so a port or a longer host name is refused.
    if (!take("https://") || !take(checkout.host) || !(take("/c/pay/") || take("/g/pay/"))) return false;
    if (!take(checkout.test_prefix) && !take(checkout.live_prefix)) return false;
    const std::size_t hash = rest.find('#');
    // Without a "#", hash is npos and substr takes the whole remainder.
    const std::string_view session = rest.substr(0, hash);
    // The session id allows no "/", "?" or "&", which also rules out further path parts and a
    // query.
    if (session.empty() || !std::ranges::all_of(session, [](unsigned char c) { return is_alnum(c) || c == '_'; }))
        return false;
    if (hash == std::string_view::npos) return true;
    const std::string_view fragment = rest.substr(hash + 1);
    // An empty fragment passes, as does one with percent-encoding; a second "#" does not.
    return fragment.find_first_of("#\"<>\\^`{|}") == std::string_view::npos;
}

}  // namespace vantor::economy
