#pragma once

// The platform's item store answers in protocol buffers, read and checked
// whole: a bundle's price for the player and the player's owned items.

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include "item_purchase/records.h"

namespace vantor::items {

using item_purchase::Problem;
using Body = std::span<const std::uint8_t>;

// A `StoreBundlePrice` for `key`; `invalid_response` when it does not decode
// or breaks a price rule.
std::expected<item_purchase::BundlePrice, Problem> read_bundle_price(Body body, std::string_view player_id,
                                                                     std::string_view game_id, std::string_view key);
// A `StoreOwnedItems` of at most 1000 distinct id tokens, in its order.
std::expected<item_purchase::OwnedItems, Problem> read_owned_items(Body body, std::string_view player_id,
                                                                   std::string_view game_id);

}  // namespace vantor::items
