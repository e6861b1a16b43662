#pragma once

// A game's contents folder, ROOT/games/KEY/content, and the shared legacy
// one, DATA/content: found, created and proven to be real folders.

#include <expected>
#include <filesystem>
#include <memory>
#include <string_view>

#include "library/records.h"
#include "library/volumes.h"

namespace vantor::library {

struct GameContents {
    std::filesystem::path path;  // .../content
    std::shared_ptr<const Volumes> volumes;
};

// FOLDER/content, made when missing.
std::expected<GameContents, Problem> open_content_dir(const std::filesystem::path& folder,
                                                      std::shared_ptr<const Volumes> volumes);
// ROOT/games/KEY/content; a key that is not 64 lower-case hex digits is
// invalid_release and creates nothing.
std::expected<GameContents, Problem> open_game_content(const std::filesystem::path& root, std::string_view key,
                                                       std::shared_ptr<const Volumes> volumes);
// The folder alone, without touching the disk.
std::filesystem::path game_content_dir(const std::filesystem::path& root, std::string_view key);

bool is_record_key(std::string_view key);

}  // namespace vantor::library
