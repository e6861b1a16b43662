#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>

#include <cerrno>
#include <string>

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

IoResult<UniqueFd> FileLock::watch_names() const {
    UniqueFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!watch) return fail_last_os_error();
    // The open file itself, not a path that may lead elsewhere by now. An
    // unlink changes the link count (an attribute); the file's own deletion
    // comes only once the lock lets go of it.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
    if (::inotify_add_watch(watch.get(), self.c_str(), IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF) < 0)
        return fail_last_os_error();
    return watch;
}

}  // namespace vantor::platform
