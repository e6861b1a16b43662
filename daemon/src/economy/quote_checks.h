#pragma once

// The checks every holder of a store checkout applies before trusting it:
// the platform's quote turned into its status, and the quote held against
// the request it answers. Pure; invalid is all they say.

#include <cstdint>
#include <optional>
#include <string_view>

#include "economy/checkout.h"
#include "host/model/player_snapshot.h"
#include "item_purchase/records.h"

namespace vantor::economy {

// The quote as a status (its receipt's time in whole Unix milliseconds),
// when that status is valid.
std::optional<model::CheckoutStatus> validate_quote(const item_purchase::CheckoutQuote& quote);
// The request the quote prices: its id and each line's offer and quantity,
// in the quote's order. No check.
CheckoutRequest quote_to_request(const item_purchase::CheckoutQuote& quote);
// Whether the quote answers `request` (valid, its lines sorted) for `game_id`,
// with sound prices, lines and receipt.
bool quote_matches_request(const item_purchase::CheckoutQuote& quote, std::string_view game_id,
                           const CheckoutRequest& request);
// `expiresAt` in whole Unix milliseconds, when it parses.
std::optional<std::int64_t> quote_expiry_unix_ms(const item_purchase::CheckoutQuote& quote);

// 1 to 256 characters, none a control character: what the player is shown.
bool is_visible_text(std::string_view text);

}  // namespace vantor::economy
