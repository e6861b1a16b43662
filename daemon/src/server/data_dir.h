#pragma once

// The daemon's claim on its data directory and its socket.

#include <filesystem>

#include "platform/file_lock.h"
#include "platform/io_error.h"
#include "platform/unique_fd.h"

namespace vantor::server {

// Creates the directory when missing, checks it, and locks daemon.lock in
// it without waiting. A lock held by another daemon fails at once.
platform::IoResult<platform::FileLock> lock_data_dir(const std::filesystem::path& data_dir);

// The listening socket of the data directory, and where its file is (the
// name is derived once). Call it with the lock held: a socket file left by
// a daemon that died is removed first.
struct DesktopPipe {
    platform::UniqueFd fd;
    std::filesystem::path path;
};
platform::IoResult<DesktopPipe> bind_desktop_pipe(const std::filesystem::path& data_dir);

}  // namespace vantor::server
