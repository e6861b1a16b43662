#include "library/volumes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include "platform/unique_fd.h"

namespace vantor::library {

namespace {

constexpr auto kStorage = Problem::storage_unavailable;

// The folder open at `fd` and everything in it; `fd` is closed here.
std::expected<std::uint64_t, Problem> folder_size(int fd, int depth) {
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return std::unexpected(kStorage);
    }
    struct Closer {
        DIR* d;
        ~Closer() { ::closedir(d); }
    } closer{dir};
    std::uint64_t total = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0) return std::unexpected(kStorage);
            return total;
        }
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return std::unexpected(kStorage);
        if (S_ISREG(st.st_mode)) {
            total = saturating_add(total, static_cast<std::uint64_t>(st.st_size));
        } else if (S_ISDIR(st.st_mode)) {
            if (depth + 1 > kTreeDepthLimit) return std::unexpected(kStorage);
            int child = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0) return std::unexpected(kStorage);
            auto size = folder_size(child, depth + 1);
            if (!size) return size;
            total = saturating_add(total, *size);
        }
    }
}

}  // namespace

std::expected<VolumeSpace, Problem> Volumes::space_of(const std::filesystem::path& path) const {
    struct statvfs fs {};
    if (::statvfs(path.c_str(), &fs) != 0) return std::unexpected(kStorage);
    // Linux volumes carry no name a player would know.
    return VolumeSpace{static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize, "this computer"};
}

std::expected<std::uint64_t, Problem> tree_size(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::unexpected(kStorage);
    if (S_ISREG(st.st_mode)) return static_cast<std::uint64_t>(st.st_size);
    if (!S_ISDIR(st.st_mode)) return 0;
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::unexpected(kStorage);
    return folder_size(fd, 1);
}

}  // namespace vantor::library
