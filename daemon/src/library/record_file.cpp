#include "library/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>

#include "platform/random.h"
#include "platform/unique_fd.h"

namespace vantor::library {

namespace {

namespace fs = std::filesystem;

constexpr auto kStorage = Problem::storage_unavailable;

// ".tmp" and six random letters and digits.
std::string temporary_name() {
    static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::array<std::uint8_t, 6> random{};
    platform::fill_random(random);
    std::string name = ".tmp";
    for (auto byte : random) name += kAlphabet[byte % kAlphabet.size()];
    return name;
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

Stored<void> write_file_atomically(const fs::path& target, std::string_view bytes, Durability durability) {
    const bool sync = durability == Durability::synced;
    const fs::path folder = target.parent_path();
    if (folder.empty() || !target.has_filename()) return std::unexpected(kStorage);
    platform::UniqueFd file;
    fs::path temporary;
    // A name already taken is drawn again; never an existing file opened.
    for (int attempt = 0; attempt < 16 && !file; ++attempt) {
        temporary = folder / temporary_name();
        file.reset(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file && errno != EEXIST) return std::unexpected(kStorage);
    }
    if (!file) return std::unexpected(kStorage);
    if (!write_all(file.get(), bytes) || (sync && ::fsync(file.get()) != 0) ||
        ::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return std::unexpected(kStorage);
    }
    file.reset();
    // The rename is durable once the folder is synced; the new record is in
    // place either way, so a failure here changes nothing for the caller.
    if (!sync) return {};
    if (platform::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir) ::fsync(dir.get());
    return {};
}

Stored<void> ensure_real_directory(const fs::path& dir) {
    if (!dir.is_absolute()) return std::unexpected(kStorage);
    // Parents first, each made owner-only when it is made here.
    fs::path partial;
    for (const auto& part : dir) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(kStorage);
    }
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::unexpected(kStorage);
    return {};
}

std::expected<platform::UniqueFd, int> open_regular_file(const fs::path& path, bool writable) {
    // Writable: made when missing, never truncated, never required new.
    const int flags = writable ? O_RDWR | O_CREAT : O_RDONLY;
    platform::UniqueFd file(::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
    if (!file) return std::unexpected(errno);
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) return std::unexpected(errno);
    if (S_ISDIR(st.st_mode)) return std::unexpected(EISDIR);
    if (!S_ISREG(st.st_mode)) return std::unexpected(EINVAL);
    return file;
}

Stored<std::optional<std::string>> read_record_bytes(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return std::optional<std::string>{};
        return std::unexpected(kStorage);
    }
    // O_NONBLOCK: a fifo planted here must not hold the reader.
    platform::UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::unexpected(kStorage);
    if (static_cast<std::uint64_t>(st.st_size) > kRecordFileLimit) return std::unexpected(kStorage);
    // One byte past the cap tells a file that grew since it was measured.
    std::string bytes(static_cast<std::size_t>(st.st_size) + 1, '\0');
    std::size_t total = 0;
    for (;;) {
        if (total == bytes.size()) {
            if (bytes.size() > kRecordFileLimit) return std::unexpected(kStorage);
            bytes.resize(std::min(bytes.size() * 2, kRecordFileLimit + 1));
        }
        ssize_t n = ::read(file.get(), bytes.data() + total, bytes.size() - total);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(kStorage);
        if (n == 0) break;
        total += static_cast<std::size_t>(n);
    }
    bytes.resize(total);
    return std::optional<std::string>{std::move(bytes)};
}

}  // namespace vantor::library
