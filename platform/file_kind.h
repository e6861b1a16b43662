#pragma once

#include <filesystem>

#include "platform/io_error.h"

namespace vantor::platform {

enum class EntryKind { directory, regular, symlink, other };

// The kind of the entry itself; a symbolic link is examined, not followed.
// Errors of the system (a missing entry, denied access) pass through.
IoResult<EntryKind> entry_kind_no_follow(const std::filesystem::path& path);

// The final path of the entry as the file system reports it for the open
// entry: absolute, every link on the way resolved, in the stored letter case.
IoResult<std::filesystem::path> final_path(const std::filesystem::path& path);

}  // namespace vantor::platform
