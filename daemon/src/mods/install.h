#pragma once

// The runtimes and the mod package: archives held in memory, checked
// against the release before anything is written, runtimes moved into
// place whole from a staging folder, and mod files placed, checked and
// removed only where they are still the installer's own.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "mods/release.h"

namespace vantor::mods {

using Message = std::string;

enum class Presence { present, absent };

std::expected<Presence, Message> runtime_present(const std::filesystem::path& folder, const Runtime& runtime);
std::expected<void, Message> inspect_runtime(const std::filesystem::path& folder, const Runtime& runtime);
std::expected<void, Message> inspect_runtimes(const std::filesystem::path& root, const Release& release);
std::expected<void, Message> install_runtime(std::string_view archive, const std::filesystem::path& folder,
                                             const Runtime& runtime);
std::expected<void, Message> install_package(const std::filesystem::path& root, const Release& release,
                                             std::string_view archive);
std::expected<void, Message> verify_mod_files(const std::filesystem::path& root, const Release& release);
std::expected<void, Message> uninstall(const std::filesystem::path& root, const Release& release);

}  // namespace vantor::mods
