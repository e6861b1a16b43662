#pragma once

// Which executable of an installed game to start, and in which folder. A
// store download is searched (below at most three wrapper folders, leaving
// out crash reporters, uninstallers and redistributable installers); a
// program release names its target, which is checked to stay inside the
// installation folder. Links are never entered nor launched.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "game/launcher.h"

namespace vantor::game {

// One executable found; or the candidates (relative paths in byte order of
// their names) when the player has to choose; or none. storage_unavailable
// when a folder cannot be listed. `chosen` is the player's earlier choice,
// taken only while it is still a candidate.
std::expected<ExecutableSearch, library::Problem> find_game_executable(const std::filesystem::path& install_dir,
                                                                       const std::optional<std::string>& chosen,
                                                                       std::string_view title);

// A release's named target: `entry` and `executable` are '/'-separated
// relative paths. The working folder is the entry's parent; the executable
// must be a regular file (not a link), and both must resolve inside the
// installation folder. The result carries the entry text as its relative
// path and the resolved paths. invalid_release for a path the relative path
// rule refuses, program_missing for a target that is not there or leaves the
// folder.
std::expected<FoundExecutable, library::Problem> resolve_launch_target(const std::filesystem::path& install_dir,
                                                                       std::string_view entry,
                                                                       std::string_view executable);

}  // namespace vantor::game
