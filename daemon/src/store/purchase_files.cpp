/*
 * Loads and saves the purchase records of items, Sparks and games. Each public function picks a
 * folder and an owner key and hands them to the load or save template, which turns them into a
 * path and then reads or writes the record. The folder check runs on both ways, so even a load can
 * create the folder, and its error is returned before any file is touched.
 */
#include "store/purchase_files.h"

#include <sodium.h>

#include <array>

namespace vantor::store {

namespace fs = std::filesystem;

// The name is 64 hex digits plus ".json" whatever characters the key holds, so a slash or dots in
// a player id cannot alter the path. The same key gives the same name each time, which is how a
// later load finds the file.
std::string purchase_file_name(std::string_view owner_key) {
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(owner_key.data()), owner_key.size());
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name;
    name.reserve(digest.size() * 2 + 5);
    for (unsigned char byte : digest) {
        // High half first: byte 0x4f adds '4', then 'f'.
        name += kHex[byte >> 4];
        name += kHex[byte & 0xf];
    }
    return name + ".json";
}

std::string game_purchase_owner(std::string_view player, std::string_view game) {
    std::string key(player);
    // The zero byte keeps the two parts apart: without it, player "ab" with game "c" and player
    // "a" with game "bc" would share one file.
    key += '\0';
    key += game;
    return key;
}

library::Stored<fs::path> purchase_file_path(const fs::path& data_dir, std::string_view folder,
                                             std::string_view owner_key) {
    const fs::path dir = data_dir / folder;
    if (auto ok = library::ensure_real_directory(dir); !ok) return std::unexpected(ok.error());
    return dir / purchase_file_name(owner_key);
}

namespace {

template <typename T>
library::Stored<std::optional<T>> load(const fs::path& data_dir, std::string_view folder, std::string_view owner) {
    auto path = purchase_file_path(data_dir, folder, owner);
    if (!path) return std::unexpected(path.error());
    return library::read_record_file<T>(*path);
}

template <typename T>
library::Stored<void> save(const fs::path& data_dir, std::string_view folder, std::string_view owner, const T& record) {
    auto path = purchase_file_path(data_dir, folder, owner);
    if (!path) return std::unexpected(path.error());
    return library::write_record_file(*path, record);
}

}  // namespace

library::Stored<std::optional<item_purchase::Record>> load_item_purchase(const fs::path& data_dir,
                                                                         std::string_view player) {
    return load<item_purchase::Record>(data_dir, kItemPurchaseFolder, player);
}

library::Stored<void> save_item_purchase(const fs::path& data_dir, const item_purchase::Record& record) {
    // The owner comes from the record itself, so loading with that same player finds it again.
    return save(data_dir, kItemPurchaseFolder, record.player, record);
}

library::Stored<std::optional<sparks::Record>> load_sparks_order(const fs::path& data_dir, std::string_view player) {
    return load<sparks::Record>(data_dir, kSparksFolder, player);
}

library::Stored<void> save_sparks_order(const fs::path& data_dir, std::string_view player,
                                        const sparks::Record& record) {
    return save(data_dir, kSparksFolder, player, record);
}

library::Stored<std::optional<game_purchase::Record>> load_game_purchase(const fs::path& data_dir,
                                                                         std::string_view player,
                                                                         std::string_view game) {
    // T is itself an optional here, giving two layers: the outer is empty when there is no file,
    // the inner when the file holds null. Both are folded into one empty result.
    auto held =
        load<std::optional<game_purchase::Record>>(data_dir, kGamePurchaseFolder, game_purchase_owner(player, game));
    if (!held) return std::unexpected(held.error());
    if (!*held) return std::optional<game_purchase::Record>{};
    return std::move(**held);
}

library::Stored<void> save_game_purchase(const fs::path& data_dir, std::string_view player, std::string_view game,
                                         const std::optional<game_purchase::Record>& record) {
    // An empty record is written as null over the earlier one; the file is not removed.
    return save(data_dir, kGamePurchaseFolder, game_purchase_owner(player, game), record);
}

}  // namespace vantor::store
