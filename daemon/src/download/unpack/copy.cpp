#include "download/unpack/copy.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/random.h"

namespace vantor {

namespace fs = std::filesystem;

std::optional<Problem> create_dir_checked(const fs::path& path) {
    if (path.empty()) return Problem::storage_unavailable;
    fs::path partial;
    for (const auto& part : path) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return unpack::storage_problem_of(errno);
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return unpack::storage_problem_of(errno);
    if (!S_ISDIR(st.st_mode)) return Problem::storage_unavailable;
    return std::nullopt;
}

}  // namespace vantor

namespace vantor::unpack {

namespace {

constexpr std::size_t kBlock = 262'144;
constexpr int kMaxDepth = 64;
constexpr auto kStorage = Problem::storage_unavailable;

std::string random_text(std::size_t length, std::string_view alphabet) {
    std::string out;
    while (out.size() < length) {
        std::array<std::uint8_t, 32> bytes{};
        platform::fill_random(bytes);
        // Bytes past the last whole multiple are dropped: no letter more likely.
        const unsigned limit = 256 - 256 % alphabet.size();
        for (auto byte : bytes) {
            if (byte < limit && out.size() < length) out += alphabet[byte % alphabet.size()];
        }
    }
    return out;
}

constexpr std::string_view kAlphanumeric = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// 32 random bytes as URL-safe base64 without fill: 43 characters.
std::string retired_suffix() {
    static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::array<std::uint8_t, 33> bytes{};
    platform::fill_random(std::span(bytes).first(32));
    std::string out;
    for (std::size_t i = 0; i < 33; i += 3) {
        const std::uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(group >> shift) & 63];
    }
    out.resize(43);
    return out;
}

platform::UniqueFd open_dir_at(int parent, const char* name) {
    return platform::UniqueFd(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The names of an opened folder, "." and ".." left out.
std::expected<std::vector<std::string>, int> list_names(int dir_fd) {
    platform::UniqueFd listing(::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing) return std::unexpected(errno);
    DIR* dir = ::fdopendir(listing.get());
    if (!dir) return std::unexpected(errno);
    listing.release();
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) break;
        std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    const int error = errno;
    ::closedir(dir);
    if (error != 0) return std::unexpected(error);
    return names;
}

std::optional<Problem> copy_file_at(int source_dir, int target_dir, const std::string& name, const StopFlag& stop) {
    platform::UniqueFd in(::openat(source_dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    // A file replaced by something else since it was examined is refused too.
    if (!in || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) return kStorage;
    platform::UniqueFd out(
        ::openat(target_dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out) return storage_problem_of(errno);
    std::vector<char> buffer(kBlock);
    for (;;) {
        if (stop.load()) return Problem::cancelled;
        ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return kStorage;
        if (n == 0) break;
        if (!write_all(out.get(), buffer.data(), static_cast<std::size_t>(n))) return storage_problem_of(errno);
    }
    if (::fsync(out.get()) != 0) return storage_problem_of(errno);
    return std::nullopt;
}

std::optional<Problem> copy_dir_at(int source_dir, int target_dir, int depth, const StopFlag& stop) {
    if (depth > kMaxDepth) return kStorage;
    auto names = list_names(source_dir);
    if (!names) return kStorage;
    for (const std::string& name : *names) {
        if (stop.load()) return Problem::cancelled;
        struct stat st {};
        if (::fstatat(source_dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return kStorage;
        if (S_ISDIR(st.st_mode)) {
            if (::mkdirat(target_dir, name.c_str(), 0700) != 0 && errno != EEXIST) return storage_problem_of(errno);
            platform::UniqueFd from = open_dir_at(source_dir, name.c_str());
            platform::UniqueFd to = open_dir_at(target_dir, name.c_str());
            if (!from || !to) return kStorage;
            if (auto problem = copy_dir_at(from.get(), to.get(), depth + 1, stop)) return problem;
            if (::fsync(to.get()) != 0) return storage_problem_of(errno);
        } else if (S_ISREG(st.st_mode)) {
            if (auto problem = copy_file_at(source_dir, target_dir, name, stop)) return problem;
        } else {
            // Links, fifos, sockets and devices have no place in a game's folder.
            return kStorage;
        }
    }
    return std::nullopt;
}

void sync_dir(int fd) { ::fsync(fd); }

}  // namespace

Problem storage_problem_of(int error) {
    return error == ENOSPC || error == EDQUOT ? Problem::not_enough_space : Problem::storage_unavailable;
}

namespace detail {

std::string random_letters_and_digits(std::size_t length) { return random_text(length, kAlphanumeric); }

bool remove_tree_at(int parent_fd, const std::string& name) {
    if (::unlinkat(parent_fd, name.c_str(), 0) == 0 || errno == ENOENT) return true;
    if (errno != EISDIR && errno != EPERM) return false;
    platform::UniqueFd dir = open_dir_at(parent_fd, name.c_str());
    if (!dir) return false;
    auto names = list_names(dir.get());
    if (!names) return false;
    bool all = true;
    for (const std::string& child : *names) all = remove_tree_at(dir.get(), child) && all;
    return ::unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR) == 0 && all;
}

std::optional<Problem> commit_at(UnpackDir temp, std::string_view base, std::string_view installed_name, Swap swap) {
    const int parent = temp.parent_fd();
    const std::string installed(installed_name);
    struct stat st {};
    const bool exists = ::fstatat(parent, installed.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) return kStorage;
    if (exists && !S_ISDIR(st.st_mode)) return kStorage;
    // The new tree is durable before it becomes the installed one.
    if (::fsync(temp.fd()) != 0) return storage_problem_of(errno);

    if (!exists) {
        if (::renameat2(parent, temp.name().c_str(), parent, installed.c_str(), RENAME_NOREPLACE) != 0) {
            const bool unsupported = errno == EINVAL || errno == ENOSYS;
            if (!unsupported || ::renameat(parent, temp.name().c_str(), parent, installed.c_str()) != 0)
                return kStorage;
        }
        temp.release();
        sync_dir(parent);
        return std::nullopt;
    }
    if (swap == Swap::exchange &&
        ::renameat2(parent, temp.name().c_str(), parent, installed.c_str(), RENAME_EXCHANGE) == 0) {
        sync_dir(parent);
        // The old tree now bears the temporary name, and goes with it.
        return std::nullopt;
    }
    if (swap == Swap::exchange && errno != EINVAL && errno != ENOSYS) return kStorage;

    // No exchange here: the old folder is set aside, then the new one moves in.
    const std::string retired = std::string(base) + ".unpack-retired-" + retired_suffix();
    if (::renameat(parent, installed.c_str(), parent, retired.c_str()) != 0) return kStorage;
    if (::renameat(parent, temp.name().c_str(), parent, installed.c_str()) != 0) {
        ::renameat(parent, retired.c_str(), parent, installed.c_str());
        return kStorage;
    }
    temp.release();
    sync_dir(parent);
    remove_tree_at(parent, retired);
    return std::nullopt;
}

}  // namespace detail

UnpackDir::~UnpackDir() {
    if (!released_ && parent_) detail::remove_tree_at(parent_.get(), name_);
}

std::expected<UnpackDir, Problem> create_unpack_dir_at(int folder_fd, std::string_view name) {
    platform::UniqueFd parent(::fcntl(folder_fd, F_DUPFD_CLOEXEC, 0));
    if (!parent) return std::unexpected(kStorage);
    for (;;) {
        std::string temp = std::string(name) + ".unpack-" + detail::random_letters_and_digits(6);
        if (::mkdirat(parent.get(), temp.c_str(), 0700) != 0) {
            if (errno == EEXIST) continue;
            return std::unexpected(storage_problem_of(errno));
        }
        platform::UniqueFd self = open_dir_at(parent.get(), temp.c_str());
        if (!self) {
            ::unlinkat(parent.get(), temp.c_str(), AT_REMOVEDIR);
            return std::unexpected(kStorage);
        }
        return UnpackDir(std::move(parent), std::move(temp), std::move(self));
    }
}

std::expected<UnpackDir, Problem> create_unpack_dir(const fs::path& folder, std::string_view name) {
    platform::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir) return std::unexpected(kStorage);
    return create_unpack_dir_at(dir.get(), name);
}

std::optional<Problem> copy_tree(const fs::path& source, const UnpackDir& target, const StopFlag& stop) {
    platform::UniqueFd from(::open(source.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!from) return kStorage;
    return copy_dir_at(from.get(), target.fd(), 0, stop);
}

std::optional<Problem> commit_unpacked_dir(const fs::path& /*folder*/, std::string_view hex, UnpackDir temp,
                                           const fs::path& installed) {
    // The installed folder is HEX.game beside the temporary one, nowhere else.
    const std::string name = std::string(hex) + ".game";
    if (installed.filename() != name) return kStorage;
    return detail::commit_at(std::move(temp), hex, name, detail::Swap::exchange);
}

std::optional<Problem> copy_into_place(const fs::path& source, const fs::path& target, const StopFlag& stop) {
    const std::string name = target.filename().string();
    if (name.empty() || name == "." || name == "..") return kStorage;
    auto temp = create_unpack_dir(target.parent_path(), name);
    if (!temp) return temp.error();
    if (auto problem = copy_tree(source, *temp, stop)) return problem;
    if (stop.load()) return Problem::cancelled;
    return detail::commit_at(std::move(*temp), name, name, detail::Swap::exchange);
}

}  // namespace vantor::unpack
