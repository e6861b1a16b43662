#include "platform/file_kind.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/unique_fd.h"

namespace vantor::platform {

IoResult<EntryKind> entry_kind_no_follow(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return fail_last_os_error();
    if (S_ISLNK(st.st_mode)) return EntryKind::symlink;
    if (S_ISDIR(st.st_mode)) return EntryKind::directory;
    if (S_ISREG(st.st_mode)) return EntryKind::regular;
    return EntryKind::other;
}

IoResult<std::filesystem::path> final_path(const std::filesystem::path& path) {
    // Open the entry itself (O_PATH needs no access rights) and ask the kernel
    // which path that open file has.
    UniqueFd fd(::open(path.c_str(), O_PATH | O_CLOEXEC));
    if (!fd) return fail_last_os_error();
    std::string link = "/proc/self/fd/" + std::to_string(fd.get());
    std::string target(256, '\0');
    for (;;) {
        ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
        if (n < 0) return fail_last_os_error();
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            break;
        }
        target.resize(target.size() * 2);
    }
    if (target.empty() || target.front() != '/') return fail(ErrorKind::NotFound);
    return std::filesystem::path(std::move(target));
}

}  // namespace vantor::platform
