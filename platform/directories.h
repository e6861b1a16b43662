#pragma once

#include <filesystem>

#include "platform/io_error.h"

namespace vantor::platform {

// Creates every missing folder of the path, each readable by its owner
// alone (0700): the data directory holds the player's library, session and
// logs. Folders that exist are left as they are.
IoResult<void> create_private_directories(const std::filesystem::path& path);

}  // namespace vantor::platform
