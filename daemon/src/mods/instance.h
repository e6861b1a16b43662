#pragma once

// The mod's private launcher: its preference files merged line by line
// (what the player set elsewhere stays), and the instance's version record
// written once and then only checked.

#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "mods/platform.h"
#include "mods/release.h"

namespace vantor::mods {

using Settings = std::map<std::string, std::string>;

// The merged text: everything outside [General] first, then one [General]
// with the kept lines and the settings in key order. Pure.
std::expected<std::string, Message> merge_preferences(std::string_view existing, const Settings& settings);
std::expected<void, Message> update_minecraft_preferences(const std::filesystem::path& path, const Settings& settings);

// The launcher's Java path: forward slashes throughout.
std::string java_path(const std::filesystem::path& root, const Release& release);

std::expected<void, Message> write_launcher_instance(const std::filesystem::path& root, const Release& release,
                                                     Programs& programs);

}  // namespace vantor::mods
