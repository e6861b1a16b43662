#pragma once

// The checks of a game's Sparks purchase: the request, each offered pack,
// statuses, the quote against its game and surface, the signed store
// transaction, and the provider's hosted checkout address. Pure.

#include <optional>
#include <string_view>

#include "economy/sparks_purchase.h"
#include "environment/hosted_checkout.h"
#include "host/model/player_snapshot.h"

namespace vantor::economy {

bool is_valid(const SparksPurchaseRequest& request);
bool is_valid(const SparksPurchasePack& pack);
bool is_valid(const model::SparksPurchaseStatus& status);
// The quote's status part, its receipt's time in whole Unix milliseconds,
// when that status is valid.
std::optional<model::SparksPurchaseStatus> to_status(const SparksPurchaseQuote& quote);
// The quote for `game_id`, presented on `surface` (none: no provider passes).
bool validate(const SparksPurchaseQuote& quote, std::string_view game_id, std::optional<SparksPurchaseSurface> surface);
bool is_valid(const SparksPurchaseAppleTransaction& transaction);

bool is_known_purchase_error(std::string_view code);
// Three non-empty parts of letters, digits, "_" and "-" joined by two dots,
// at most 16384 bytes.
bool is_compact_signed_token(std::string_view text);
// "https://" host "/c/pay/" or "/g/pay/", a test or live session id, and an
// optional plain fragment.
bool is_checkout_url(std::string_view text, const environment::HostedCheckout& checkout);

// Not empty once trimmed, at most 256 characters, no control character.
bool is_display_text(std::string_view text);

}  // namespace vantor::economy
