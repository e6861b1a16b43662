#pragma once

#include <filesystem>
#include <string>

#include "platform/io_error.h"

namespace vantor::desktop_dir {

enum class Flavour { production, staging };

// The per-user data directory of the flavour: the local application-data
// folder, then "Vantor" ("Vantor Staging"), "data" and "desktop". Nothing on
// disk is created or examined.
platform::IoResult<std::filesystem::path> default_desktop_dir_for(Flavour flavour);
platform::IoResult<std::filesystem::path> default_desktop_dir();

// The directory must be absolute and a real directory (not a link).
platform::IoResult<void> validate_desktop_dir(const std::filesystem::path& dir);

// "vantor-desktop-" and the hex SHA-256 of the directory's final path as the
// file system reports it. Letter case is kept: Linux file systems tell case
// apart, so folding it would let two directories share one socket.
platform::IoResult<std::string> desktop_pipe_name(const std::filesystem::path& dir);

}  // namespace vantor::desktop_dir
