#pragma once

// A play's hand-off: the game-path file the mod reads, its digest kept in
// "session.json", both removed after the play only while the hand-off is
// still the one written; and the launcher's start.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "mods/platform.h"

namespace vantor::mods {

// The hand-off's bytes: compact JSON, keys sorted. Pure.
std::string handoff_text(const std::filesystem::path& game_folder, const Games& games);

std::expected<void, Message> finish_session(const std::filesystem::path& root, Programs& programs);
std::expected<void, Message> prepare_game_paths(const std::filesystem::path& root, const Games& games,
                                                Programs& programs);
std::expected<std::unique_ptr<LauncherProcess>, Message> open_launcher(const std::filesystem::path& root,
                                                                       Programs& programs);

}  // namespace vantor::mods
