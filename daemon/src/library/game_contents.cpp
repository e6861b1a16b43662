/*
 * Builds the path of a game's contents folder and, when asked to open it, makes the folders from
 * the outside in through ensure_real_directory, stopping at the first problem.
 */
#include "library/game_contents.h"

#include <algorithm>

#include "library/record_file.h"

namespace vantor::library {

// The fixed length and alphabet leave no room for separators or dots, so a key is one plain folder
// name.
bool is_record_key(std::string_view key) {
    return key.size() == 64 &&
           std::all_of(key.begin(), key.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Joins the parts as given; unlike open_game_content it does not check the key's form.
std::filesystem::path game_content_dir(const std::filesystem::path& root, std::string_view key) {
    return root / "games" / key / "content";
}

std::expected<GameContents, Problem> open_content_dir(const std::filesystem::path& folder,
                                                      std::shared_ptr<const Volumes> volumes) {
    auto path = folder / "content";
    if (auto made = ensure_real_directory(path); !made) return std::unexpected(made.error());
    // The client and the gate stay null here; the install task fills them in before it downloads.
    return GameContents{std::move(path), std::move(volumes)};
}

std::expected<GameContents, Problem> open_game_content(const std::filesystem::path& root, std::string_view key,
                                                       std::shared_ptr<const Volumes> volumes) {
    if (!is_record_key(key)) return std::unexpected(Problem::invalid_release);
    // Each level on its own, so a link planted at any of them is refused.
    for (const auto& dir : {root / "games", root / "games" / key}) {
        if (auto made = ensure_real_directory(dir); !made) return std::unexpected(made.error());
    }
    return open_content_dir(root / "games" / key, std::move(volumes));
}

}  // namespace vantor::library
