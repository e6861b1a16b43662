#pragma once

// The item purchase's own rules: bundle keys, owned item lists, the review
// the daemon holds and the record it keeps of it. Pure.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <optional>

#include "item_purchase/purchase_file.h"
#include "sparks/records.h"

namespace vantor::items {

// Versions the platform's numbers must stay below to survive JSON.
inline constexpr std::uint64_t kMaxExactNumber = (std::uint64_t{1} << 53) - 1;
// Owned item ids a bundle may name.
inline constexpr std::size_t kMaxBundleOwnedItems = 16;
// Owned item ids of a game.
inline constexpr std::size_t kMaxOwnedItems = 1000;

// 1 to 32 bytes of 'a'-'z', '0'-'9' and '-', not starting with '-'.
bool validate_bundle_key(std::string_view key);
// At most 16 distinct id tokens; none is valid.
bool validate_item_ids(std::span<const std::string> ids);
// Id tokens, distinct, at most `limit`.
bool distinct_id_tokens(std::span<const std::string> ids, std::size_t limit);

// A review of exactly one offer, or one bundle with its expected price.
bool saved_is_valid(const item_purchase::Saved& review);
// A decision only beside a review, "accept" or "decline", at a version
// from 1 to 2^53 - 1.
bool decision_is_consistent(const item_purchase::Record& record);
// The record as loaded for `player`: version 1, that player, a valid review,
// a consistent decision.
bool record_is_sound(const item_purchase::Record& record, std::string_view player);

}  // namespace vantor::items

namespace vantor::items {

// The newest balance seen for one owner, and a fresh read merged into it:
// a lower revision shows the cached one; the same revision with another
// amount is a contradiction (none).
std::optional<sparks::Balance> merge_balance(std::optional<sparks::Balance>& cached, const sparks::Balance& read);

}  // namespace vantor::items
