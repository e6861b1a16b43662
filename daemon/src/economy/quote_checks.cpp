/*
 * Holds a platform quote against the request it should answer. quote_matches_request first has
 * validate_quote accept the status, then rebuilds a request from the quote, normalises it and
 * compares it with the given one. After that it recomputes the prices line by line and matches the
 * receipt, if there is one, to the lines. The functions keep no state and leave the quote
 * unchanged.
 */
#include "economy/quote_checks.h"

#include <algorithm>
#include <set>
#include <string>

#include "json/date_time.h"
#include "text/identifiers.h"

namespace vantor::economy {

namespace {

constexpr std::uint64_t kMaxSafe = (std::uint64_t{1} << 53) - 1;

std::optional<std::int64_t> unix_millis(std::string_view text) {
    auto time = json::DateTime::parse_rfc3339(text);
    if (!time) return std::nullopt;
    return time->unix_millis();
}

}  // namespace

bool is_visible_text(std::string_view text) {
    std::size_t count = 0;
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), which gives code points:
    // "é" is 0xC3 0xA9 and counts once.
    for (unsigned char c : text) count += (c & 0xC0) != 0x80;
    return count >= 1 && count <= 256 && !text::contains_control_character(text);
}

std::optional<model::CheckoutStatus> validate_quote(const item_purchase::CheckoutQuote& quote) {
    model::CheckoutStatus status{quote.request_id, quote.game_id, quote.version,
                                 quote.state,      std::nullopt,  quote.error_code};
    if (quote.receipt) {
        auto completed = unix_millis(quote.receipt->completed_at);
        // A receipt whose time does not parse makes the whole quote invalid; the receipt is not
        // just dropped.
        if (!completed) return std::nullopt;
        status.receipt = model::CheckoutReceipt{quote.receipt->receipt_id, *completed, quote.receipt->total_sparks,
                                                quote.receipt->items};
    }
    if (!model::CheckoutStatus::is_valid(status)) return std::nullopt;
    return status;
}

CheckoutRequest quote_to_request(const item_purchase::CheckoutQuote& quote) {
    CheckoutRequest request{quote.request_id, {}};
    request.lines.reserve(quote.lines.size());
    for (const auto& line : quote.lines) request.lines.push_back(CheckoutLine{line.offer_id, line.quantity});
    return request;
}

bool quote_matches_request(const item_purchase::CheckoutQuote& quote, std::string_view game_id,
                           const CheckoutRequest& request) {
    if (!validate_quote(quote)) return false;
    CheckoutRequest rebuilt = quote_to_request(quote);
    // This sorts the rebuilt lines, so the comparison below does not depend on the quote's order.
    // It also proves the offers distinct and each quantity 1 to 64, which the receipt check relies
    // on.
    if (!CheckoutRequest::is_valid(rebuilt)) return false;
    if (quote.game_id != game_id || rebuilt != request) return false;
    if (!is_visible_text(quote.game_name) || quote.total_sparks > kMaxSafe || !unix_millis(quote.expires_at))
        return false;
    std::uint64_t sum = 0;
    for (const auto& line : quote.lines) {
        if (!text::is_id_token(line.item_id) || !is_visible_text(line.name)) return false;
        if (line.unit_sparks < 1 || line.unit_sparks > kMaxSafe) return false;
        std::uint64_t product = 0;
        // The stated line price must be the exact product: 3 at 50 Sparks must say 150.
        if (__builtin_mul_overflow(line.quantity, line.unit_sparks, &product) || product != line.line_sparks)
            return false;
        // The bound is checked after every line, so the running sum stays exact and cannot wrap.
        if (__builtin_add_overflow(sum, line.line_sparks, &sum) || sum > kMaxSafe) return false;
    }
    if (sum != quote.total_sparks) return false;
    if (!quote.receipt) return true;
    const auto& receipt = *quote.receipt;
    if (receipt.total_sparks != quote.total_sparks || receipt.items.size() != quote.lines.size()) return false;
    // The counts are equal and the offers distinct, so one matching item for each line pairs them
    // one to one, in whatever order the receipt lists them. A line of quantity 3 needs an item
    // with 3 owned ids.
    return std::ranges::all_of(quote.lines, [&](const item_purchase::QuotedCheckoutLine& line) {
        return std::ranges::any_of(receipt.items, [&](const item_purchase::CheckoutReceiptItem& item) {
            return item.offer_id == line.offer_id && item.owned_item_ids.size() == line.quantity;
        });
    });
}

std::optional<std::int64_t> quote_expiry_unix_ms(const item_purchase::CheckoutQuote& quote) {
    return unix_millis(quote.expires_at);
}

}  // namespace vantor::economy
