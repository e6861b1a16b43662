#pragma once

#include <filesystem>

#include "platform/io_error.h"

namespace vantor::platform {

// Per-user folders, from the XDG base-directory variables. A variable that is
// unset, empty or not absolute is ignored, as the XDG rules say.

// $XDG_DATA_HOME, else ~/.local/share: where per-user application data lives.
IoResult<std::filesystem::path> local_app_data_dir();
// $XDG_CONFIG_HOME, else ~/.config: per-user settings that may roam.
IoResult<std::filesystem::path> roaming_app_data_dir();
// The user's home folder: $HOME when absolute, else the password database.
IoResult<std::filesystem::path> home_dir();

}  // namespace vantor::platform
