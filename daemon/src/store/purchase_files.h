#pragma once

// The store features' purchase files in the data directory: one file per
// player (per player and game for games), named by the SHA-256 of its owner
// key, in a folder of each feature.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "game_purchase/purchase_file.h"
#include "item_purchase/purchase_file.h"
#include "library/record_file.h"
#include "sparks/purchase_file.h"

namespace vantor::store {

inline constexpr std::string_view kItemPurchaseFolder = "item-purchases";
inline constexpr std::string_view kSparksFolder = "sparks";
inline constexpr std::string_view kGamePurchaseFolder = "game-purchases";

// The lower-case hex SHA-256 of the owner key, with ".json".
std::string purchase_file_name(std::string_view owner_key);
// A game purchase's owner key: the player, a zero byte, the game.
std::string game_purchase_owner(std::string_view player, std::string_view game);

// The file's path; its folder is made when missing and proven real.
library::Stored<std::filesystem::path> purchase_file_path(const std::filesystem::path& data_dir,
                                                          std::string_view folder, std::string_view owner_key);

library::Stored<std::optional<item_purchase::Record>> load_item_purchase(const std::filesystem::path& data_dir,
                                                                         std::string_view player);
library::Stored<void> save_item_purchase(const std::filesystem::path& data_dir, const item_purchase::Record& record);

library::Stored<std::optional<sparks::Record>> load_sparks_order(const std::filesystem::path& data_dir,
                                                                 std::string_view player);
library::Stored<void> save_sparks_order(const std::filesystem::path& data_dir, std::string_view player,
                                        const sparks::Record& record);

// A file holding null is no purchase, as a missing one is.
library::Stored<std::optional<game_purchase::Record>> load_game_purchase(const std::filesystem::path& data_dir,
                                                                         std::string_view player,
                                                                         std::string_view game);
library::Stored<void> save_game_purchase(const std::filesystem::path& data_dir, std::string_view player,
                                         std::string_view game, const std::optional<game_purchase::Record>& record);

}  // namespace vantor::store
