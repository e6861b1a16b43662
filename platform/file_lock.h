#pragma once

#include <filesystem>

#include "platform/io_error.h"
#include "platform/unique_fd.h"

namespace vantor::platform {

// An exclusive lock on a whole file, held until the object is dropped.
// Stands in for LockFileEx(LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY).
class FileLock {
public:
    // Opens (creating, 0600) the file and locks it without waiting. A lock
    // held elsewhere fails at once with kind WouldBlock. A symbolic link in
    // the file's place is refused.
    static IoResult<FileLock> try_lock_exclusive(const std::filesystem::path& path);

    int fd() const noexcept { return fd_.get(); }

    // A descriptor that turns readable when the locked file's names change
    // (it is removed or moved); read it empty, then look at the file's link
    // count: none once it was removed (with its folder, say).
    IoResult<UniqueFd> watch_names() const;

private:
    explicit FileLock(UniqueFd fd) : fd_(std::move(fd)) {}
    UniqueFd fd_;
};

}  // namespace vantor::platform
