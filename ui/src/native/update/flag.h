#pragma once

// The empty "show-after-update" file: written just before a restart into a
// new version, taken at the next start so that it shows the main window
// even when started with "--background".

#include <filesystem>
#include <optional>
#include <string_view>

namespace vantor::ui::update {

inline constexpr std::string_view kShowAfterUpdate = "show-after-update";

// The program's own data folder: $XDG_DATA_HOME/games.vantor.desktop, else
// ~/.local/share/games.vantor.desktop; nothing when neither is known.
std::optional<std::filesystem::path> app_data_dir();

// Creates the folder when needed and writes the empty flag; its path, or
// nothing on any failure.
std::optional<std::filesystem::path> show_after_update_flag(const std::filesystem::path& dir);
// Deletes the flag; true only when a file was deleted.
bool take_show_after_update(const std::filesystem::path& dir);

}  // namespace vantor::ui::update
