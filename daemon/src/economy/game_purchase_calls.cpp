/*
 * Builds the path and method of a purchase call and checks the purchase that comes back. The same
 * call value serves both ways: build_purchase_call turns it into a request, and
 * read_purchase_answer later takes from it the id the answer must carry. The field checks sit in
 * read_purchase, and read_purchase_answer adds what only a fresh creation must satisfy. Every
 * failure is an empty optional, without a reason.
 */
#include "economy/game_purchase_calls.h"

#include <algorithm>

#include "economy/sparks_purchase_checks.h"
#include "host/model/values.h"
#include "json/codec.h"
#include "json/date_time.h"

namespace vantor::economy {

namespace {

constexpr std::uint64_t kMaxSafe = (std::uint64_t{1} << 53) - 1;

// Exactly three ASCII capitals: "EUR" passes, "eur" and "EURO" do not.
bool is_currency(std::string_view text) {
    return text.size() == 3 && std::ranges::all_of(text, [](char c) { return c >= 'A' && c <= 'Z'; });
}

}  // namespace

bool is_store_game_id(std::string_view text) { return model::is_bounded_key(text); }

std::optional<BuiltPurchaseCall> build_purchase_call(const PurchaseCall& call) {
    if (const auto* create = std::get_if<PurchaseCreate>(&call)) {
        if (!is_store_game_id(create->game_id)) return std::nullopt;
        std::string path = "/v1/store/games/";
        // The id was checked above, so ":" is the one character treated specially: "a:b" gives
        // "/v1/store/games/a%3Ab/purchases".
        for (char c : create->game_id) {
            if (c == ':')
                path += "%3A";
            else
                path += c;
        }
        path += "/purchases";
        return BuiltPurchaseCall{std::move(path), "POST"};
    }
    const auto& lookup = std::get<PurchaseLookup>(call);
    if (!model::is_game_purchase_id(lookup.purchase_id)) return std::nullopt;
    return BuiltPurchaseCall{"/v1/me/game-purchases/" + lookup.purchase_id, "GET"};
}

// An empty expected id skips that comparison, though the purchase's own ids must still be well
// formed.
std::optional<game_purchase::Purchase> read_purchase(const json::Value& answer, std::optional<std::string_view> game_id,
                                                     std::optional<std::string_view> purchase_id,
                                                     const environment::HostedCheckout& checkout) {
    auto read = json::read_borrowed<game_purchase::Purchase>(answer, json::kHostWireReading);
    if (!read) return std::nullopt;
    auto& purchase = *read;
    if (!is_store_game_id(purchase.game_id) || !model::is_game_purchase_id(purchase.purchase_id)) return std::nullopt;
    if ((game_id && purchase.game_id != *game_id) || (purchase_id && purchase.purchase_id != *purchase_id))
        return std::nullopt;
    if (!is_currency(purchase.currency) || purchase.amount_minor < 1 || purchase.amount_minor > kMaxSafe)
        return std::nullopt;
    // The time is parsed only as a check; the purchase keeps the text as it came.
    if (purchase.checkout_expires_at && !json::DateTime::parse_rfc3339(*purchase.checkout_expires_at))
        return std::nullopt;
    // This runs before the state is looked at, so a settled purchase with a bad address is
    // refused, not merely stripped of it.
    if (purchase.checkout_url && !is_checkout_url(*purchase.checkout_url, checkout)) return std::nullopt;
    if (purchase.state != game_purchase::PurchaseState::pending) purchase.checkout_url.reset();
    // `purchase` is a reference into the local optional, so without the move it would be copied.
    return std::move(purchase);
}

std::optional<game_purchase::Purchase> read_purchase_answer(const PurchaseCall& call, const json::Value& answer,
                                                            const environment::HostedCheckout& checkout) {
    // Repeats the id check of the call, so an answer is never matched against a malformed id.
    if (!build_purchase_call(call)) return std::nullopt;
    if (const auto* lookup = std::get_if<PurchaseLookup>(&call))
        return read_purchase(answer, std::nullopt, lookup->purchase_id, checkout);
    // A creation does not know its purchase id yet, so only the game is compared; a lookup knows
    // only the purchase id.
    auto purchase = read_purchase(answer, std::get<PurchaseCreate>(call).game_id, std::nullopt, checkout);
    if (!purchase || purchase->state != game_purchase::PurchaseState::pending || !purchase->checkout_url)
        return std::nullopt;
    return purchase;
}

}  // namespace vantor::economy
