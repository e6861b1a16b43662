#pragma once

// The item store's two reads before a purchase: a bundle's price for the
// player, and the player's owned items of a game. Both in protocol buffers.

#include <boost/asio/awaitable.hpp>

#include <expected>
#include <string_view>

#include "item_purchase/records.h"

namespace vantor::auth {
struct SignInConfig;
}

namespace vantor::items {

using item_purchase::Problem;

boost::asio::awaitable<std::expected<item_purchase::BundlePrice, Problem>> send_bundle_price_request(
    std::string_view player_id, std::string_view game_id, std::string_view key, std::string_view access_token,
    const auth::SignInConfig& config);
boost::asio::awaitable<std::expected<item_purchase::OwnedItems, Problem>> send_owned_items_request(
    std::string_view player_id, std::string_view game_id, std::string_view access_token,
    const auth::SignInConfig& config);

}  // namespace vantor::items
