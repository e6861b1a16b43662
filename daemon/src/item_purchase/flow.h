#pragma once

// The item purchase flow: one command's review, decision or finish of the
// player's purchase request, kept in the player's record so that nothing is
// lost or sent twice across dropped answers and restarts.

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "item_purchase/records.h"

namespace vantor::auth {
struct SignInConfig;
}

namespace vantor::items {

// One per daemon: the cached balance's owner and the lock that lets one
// item purchase command run at a time.
struct ItemPurchaseState {
    std::uint64_t owner_generation = 0;
    std::optional<std::string> owner_player_id;
    std::optional<sparks::Balance> balance;
    bool busy = false;
};

// A fresh purchase request id: a version-4-shaped UUID.
std::string new_idempotency_key();

boost::asio::awaitable<std::expected<item_purchase::Snapshot, item_purchase::Problem>> run_item_purchase(
    const std::filesystem::path& data_dir, std::string_view player_id, std::string_view access_token,
    const auth::SignInConfig& config, const item_purchase::Action& action, ItemPurchaseState& state);

}  // namespace vantor::items
