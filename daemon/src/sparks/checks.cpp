/*
 * Reads the store's JSON into typed records and gives nothing at all when a single check fails, so
 * a caller never holds a half-checked record. The small checks of packs, keys and ids are shared
 * by the readers and by the validation of a saved order. Readers first settle the shape (schema,
 * then the typed read), then the single values, then whether the values agree with each other. No
 * state is kept between calls: the payment mode and the current time come in from the caller.
 */
#include "sparks/checks.h"

#include <algorithm>
#include <set>

#include "economy/sparks_purchase_checks.h"
#include "json/codec.h"
#include "json/date_time.h"
#include "text/identifiers.h"

namespace vantor::sparks {

namespace {

// 9,007,199,254,740,991, the end of the range in which a double holds every integer exactly.
constexpr std::uint64_t kMaxSafe = (std::uint64_t{1} << 53) - 1;

bool is_safe_count(std::uint64_t n) { return n >= 1 && n <= kMaxSafe; }
bool is_hex_lower(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
// ASCII only and independent of the locale. It takes an unsigned char so that bytes from 0x80 up
// compare as large values and fail.
bool is_word(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool is_time(std::string_view text) { return json::DateTime::parse_rfc3339(text).has_value(); }

// Whether `value` is an object holding "schema" exactly once, as `schema`.
bool has_schema(const json::Value& value, std::string_view schema) {
    if (value.kind() != json::Kind::object) return false;
    std::size_t seen = 0;
    for (const auto& member : value.as_object()) {
        if (member.key != "schema") continue;
        // Counting inside the loop refuses a second "schema" member even when it repeats the right
        // text.
        if (++seen > 1 || member.value.kind() != json::Kind::string || member.value.as_string() != schema) return false;
    }
    return seen == 1;
}

// The session id's form for the payment mode; the empty id is judged by the caller.
bool is_session_id(std::string_view id, const SessionExpectation& expect) {
    const std::string_view prefix = expect.sandbox ? expect.checkout.test_prefix : expect.checkout.live_prefix;
    if (!id.starts_with(prefix)) return false;
    const std::string_view rest = id.substr(prefix.size());
    // The prefix alone is not an id, and "-" is not accepted here, although order ids may contain
    // it.
    return !rest.empty() && rest.size() <= 255 && std::ranges::all_of(rest, is_word);
}

// An open session's address: the provider's checkout page of this very
// session, a fragment allowed after it.
bool is_session_url(std::string_view url, std::string_view id, const SessionExpectation& expect) {
    if (!economy::is_checkout_url(url, expect.checkout)) return false;
    // Only the fragment is cut off. A query stays part of the page, so an address with one equals
    // neither form below.
    const std::string_view page = url.substr(0, url.find('#'));
    const std::string origin = "https://" + std::string(expect.checkout.host);
    for (std::string_view kind : {"/c/pay/", "/g/pay/"}) {
        if (page == origin + std::string(kind) + std::string(id)) return true;
    }
    return false;
}

}  // namespace

bool is_valid(const Pack& pack) {
    // Exactly three ASCII capitals: "USD" passes, "usd" does not. Whether the currency exists is
    // not checked.
    const bool currency =
        pack.currency.size() == 3 && std::ranges::all_of(pack.currency, [](char c) { return c >= 'A' && c <= 'Z'; });
    // The name's limit of 128 counts bytes, not characters. Both amounts must be at least 1, so a
    // pack that costs nothing is invalid.
    return text::is_id_token(pack.pack_id) && pack.display_name.size() <= 128 && !text::is_blank(pack.display_name) &&
           !text::contains_control_character(pack.display_name) && is_safe_count(pack.sparks_amount) && currency &&
           is_safe_count(pack.fiat_minor_amount);
}

bool is_order_key(std::string_view key) {
    if (key.size() != 36) return false;
    for (std::size_t i = 0; i < key.size(); ++i) {
        // Groups of 8, 4, 4, 4 and 12 digits put the dashes here; indexes 14 and 19, tested below,
        // are the first digits of the third and fourth groups.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? key[i] != '-' : !is_hex_lower(key[i])) return false;
    }
    return key[14] >= '1' && key[14] <= '5' && std::string_view("89ab").find(key[19]) != std::string_view::npos;
}

bool is_order_id(std::string_view id) {
    return id.size() >= 4 && id.size() <= 128 && id.starts_with("spo_") &&
           std::ranges::all_of(id, [](unsigned char c) { return is_word(c) || c == '-'; });
}

// An order has no id until the platform has answered for it, so a missing id is valid but a
// malformed one is not.
bool is_valid(const Intent& intent) {
    return text::is_id_token(intent.player_id) && is_order_key(intent.key) && is_valid(intent.pack) &&
           (!intent.order_id || is_order_id(*intent.order_id));
}

std::optional<Catalog> read_catalog(const json::Value& answer, bool sandbox) {
    if (!has_schema(answer, "vantor.economy.sparks-packs.v1")) return std::nullopt;
    // A null block reason is no reason, as an absent one is.
    if (const json::Value* reason = answer.find("purchaseBlockReason"); reason && reason->is_null()) {
        // The answer is const, so the null member is removed from a copy. Removing any number but
        // one means the member was given twice, and the catalogue is refused.
        json::Value without = answer;
        if (std::erase_if(without.as_object(), [](const json::Member& m) { return m.key == "purchaseBlockReason"; }) !=
            1)
            return std::nullopt;
        // Recurses once at most, as no member of that name is left in the copy.
        return read_catalog(without, sandbox);
    }
    auto catalog = json::read_borrowed<Catalog>(answer);
    if (!catalog || catalog->sandbox != sandbox || catalog->packs.size() > 20) return std::nullopt;
    // The views point into the packs of `catalog`, which therefore must not be changed or moved
    // before the loop is done.
    std::set<std::string_view> ids;
    for (const auto& pack : catalog->packs) {
        if (!is_valid(pack) || !ids.insert(pack.pack_id).second) return std::nullopt;
    }
    const auto& reason = catalog->purchase_block_reason;
    // A reason must be one of the two known and must not come with permission to buy. No
    // permission and no reason is accepted.
    if (!reason.empty() && ((reason != "age_required" && reason != "adult_required") || catalog->can_purchase_sparks))
        return std::nullopt;
    return std::move(*catalog);
}

std::optional<StripeRequest> read_stripe_request(const json::Value& body, std::string_view key) {
    // The platform reads this body only as an object: ["p"] is no pack.
    if (body.kind() != json::Kind::object) return std::nullopt;
    // A null "returnClient" is refused while an absent one is fine, so whoever writes this body
    // has to leave the member out when there is no value.
    if (const json::Value* client = body.kind() == json::Kind::object ? body.find("returnClient") : nullptr;
        client && client->is_null())
        return std::nullopt;
    auto request = json::read_borrowed<StripeRequest>(body);
    if (!request || !text::is_id_token(request->pack_id) || !is_order_key(key)) return std::nullopt;
    return std::move(*request);
}

std::optional<Checkout> read_sparks_checkout_session(std::string_view answer, std::string_view pack_id,
                                                     const SessionExpectation& expect) {
    auto members = json::parse_content(answer);
    if (!members || !has_schema(*members, "vantor.economy.sparks-checkout-session.v1")) return std::nullopt;
    auto read = json::read_text<Checkout>(answer);
    if (!read) return std::nullopt;
    Checkout& session = *read;
    if (!is_valid(session.pack) || session.pack.pack_id != pack_id || !is_order_id(session.order_id))
        return std::nullopt;
    auto expires = json::DateTime::parse_rfc3339(session.expires_at);
    if (!expires) return std::nullopt;
    // From here on an absent session id and an empty one are the same case.
    const std::string id = session.checkout_session_id.value_or("");
    if (id.empty()) {
        // Without a session id there is no page to pay on, so the only state that fits is
        // recovery_required without an address.
        if (session.status != OrderState::recovery_required || session.checkout_url) return std::nullopt;
    } else {
        if (!is_session_id(id, expect)) return std::nullopt;
        switch (session.status) {
        case OrderState::recovery_required:
            if (session.checkout_url) return std::nullopt;
            break;
        case OrderState::paid:
        case OrderState::expired: break;
        case OrderState::open: {
            if (!session.checkout_url || !is_session_url(*session.checkout_url, id, expect)) return std::nullopt;
            // An expiry equal to the present moment already counts as past.
            if (expires->unix_millis() <= expect.now_unix_ms) return std::nullopt;
            // An open session cannot have been credited yet: it carries either no fulfilment or a
            // pending one.
            if (session.fulfillment && !std::holds_alternative<Pending>(*session.fulfillment)) return std::nullopt;
            // The early return is what lets the address survive; each other accepted state goes on
            // to the reset below.
            session.complete = false;
            return std::move(session);
        }
        }
    }
    // A paid or expired session may still arrive with an address, which is dropped here and not
    // treated as an error.
    session.checkout_url.reset();
    const auto* credited = session.fulfillment ? std::get_if<Credited>(&*session.fulfillment) : nullptr;
    if (credited) {
        const Receipt& receipt = credited->receipt;
        // A receipt counts only on a paid session and for the pack's exact amount: a receipt of
        // 400 for a pack of 500 refuses the whole answer.
        if (session.status != OrderState::paid || receipt.sparks_amount != session.pack.sparks_amount ||
            !text::is_id_token(receipt.receipt_id) || !text::is_id_token(receipt.command_id) ||
            !is_time(receipt.credited_at))
            return std::nullopt;
    }
    // Paid but not yet credited stays incomplete, so the order is still to be followed; expired is
    // complete without a receipt.
    session.complete = session.status == OrderState::expired || (session.status == OrderState::paid && credited);
    return std::move(session);
}

std::optional<Checkout> read_checkout_session_answer(std::string_view answer, const Intent& intent,
                                                     const SessionExpectation& expect) {
    if (!is_valid(intent)) return std::nullopt;
    auto session = read_sparks_checkout_session(answer, intent.pack.pack_id, expect);
    // The reader above matched only the pack id. Here the whole pack must equal the saved one, so
    // an answer with another price for the same id is refused.
    if (!session || session->pack != intent.pack) return std::nullopt;
    if (intent.order_id && session->order_id != *intent.order_id) return std::nullopt;
    return session;
}

}  // namespace vantor::sparks
