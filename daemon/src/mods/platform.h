#pragma once

// The outside programs the mods feature asks and starts: which of the mod's
// programs run, where Steam keeps the two companion games, Steam's own
// installer, and the mod's launcher. Tests put a fake in its place.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mods/records.h"
#include "mods/system_answers.h"

namespace vantor::mods {

using Message = std::string;

// A started launcher; dropping it neither waits for nor stops it.
class LauncherProcess {
public:
    virtual ~LauncherProcess() = default;
    // Whether it has ended, without waiting.
    virtual std::expected<bool, Message> ended() = 0;
};

class Programs {
public:
    virtual ~Programs() = default;
    // The launcher, Minecraft and the companion game, each when one runs
    // from under `root`.
    virtual std::expected<Processes, Message> running_instance(const std::filesystem::path& root) = 0;
    virtual std::expected<Games, Message> steam_folders() = 0;
    // Hands "steam://install/<app>" to the desktop; does not wait for Steam.
    virtual std::expected<void, Message> open_steam(Prerequisite game) = 0;
    virtual std::expected<std::unique_ptr<LauncherProcess>, Message> open_launcher(
        const std::filesystem::path& program, const std::vector<std::string>& arguments) = 0;
};

// This system's programs: /proc for the running check, the home folder's
// Steam roots, xdg-open for Steam, fork and exec for the launcher.
std::shared_ptr<Programs> system_programs();

// The "path" values of a Steam libraryfolders.vdf, doubled backslashes made
// single, in order.
std::vector<std::string> vdf_library_paths(std::string_view vdf);

// The Steam application number of a prerequisite.
std::string_view steam_app_id(Prerequisite game);

}  // namespace vantor::mods
