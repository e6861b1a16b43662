#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace vantor::platform {

IoResult<FileLock> FileLock::try_lock_exclusive(const std::filesystem::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) return fail_last_os_error();
    // flock locks belong to the open file description, so a second open of
    // the same file in this process is refused as well.
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) return fail_last_os_error();
    }
    return FileLock(std::move(fd));
}

}  // namespace vantor::platform
