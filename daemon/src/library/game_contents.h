#pragma once

// A game's contents folder, ROOT/games/KEY/content, and the shared legacy
// one, DATA/content: found, created and proven to be real folders.

#include <expected>
#include <filesystem>
#include <memory>
#include <string_view>

#include "library/records.h"
#include "library/volumes.h"

namespace vantor::http {
class Client;
}

namespace vantor::library {

class DownloadGateHandle;

struct GameContents {
    std::filesystem::path path;  // .../content
    std::shared_ptr<const Volumes> volumes;
    // Content downloads: the client (download::content_client) and, while
    // an install task runs, the gate it asks.
    std::shared_ptr<http::Client> client{};
    std::shared_ptr<DownloadGateHandle> gate{};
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
