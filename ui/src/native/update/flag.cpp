/*
 * Finds the program's data folder from the environment and keeps the flag in it as a file whose
 * presence is its whole meaning: one function creates it, another consumes it by deleting it.
 */
#include "native/update/flag.h"

#include <cstdlib>
#include <fstream>

#include "native/app_context.h"

namespace vantor::ui::update {

std::optional<std::filesystem::path> app_data_dir() {
    // A relative value counts as unset: XDG_DATA_HOME="data" falls through to HOME.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data == '/')
        return std::filesystem::path(data) / kIdentifier;
    if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/')
        return std::filesystem::path(home) / ".local" / "share" / kIdentifier;
    return std::nullopt;
}

std::optional<std::filesystem::path> show_after_update_flag(const std::filesystem::path& dir) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) return std::nullopt;
    auto path = dir / kShowAfterUpdate;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.close();
    // Tested after close(), so a failed flush counts as well as a failed open.
    if (!out) return std::nullopt;
    return path;
}

bool take_show_after_update(const std::filesystem::path& dir) {
    std::error_code error;
    return std::filesystem::remove(dir / kShowAfterUpdate, error) && !error;
}

}  // namespace vantor::ui::update
