/*
 * Checks content files against their SHA-256 and puts a game's executable into the store from its
 * archive. An executable that already matches is kept; otherwise the archive is hashed, walked
 * once for its limits and walked again to copy the one wanted entry. The copy goes to a temporary
 * file that takes the final name only after its digest matches and it is synced, so a failure on
 * the way leaves the target as it was. Hashing and extraction run through `run_stoppable`, and the
 * long loops here poll the stop flag.
 */
#include "download/verify.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <vector>

#include "download/stoppable.h"
#include "download/tar.h"
#include "library/game_contents.h"
#include "platform/random.h"

namespace vantor::download {

namespace fs = std::filesystem;
namespace asio = boost::asio;

namespace {

constexpr std::size_t kPiece = 65'536;
constexpr std::uint64_t kEntryLimit = 4'097;
constexpr std::uint64_t kSpecialEntryLimit = 65'536;

std::string temporary_name() {
    static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::array<std::uint8_t, 6> random{};
    platform::fill_random(random);
    std::string name = ".tmp";
    // The alphabet has 62 characters, so a byte of 200 picks index 14, the letter O.
    for (auto byte : random) name += kAlphabet[byte % kAlphabet.size()];
    return name;
}

// A write may take only part of the bytes, so the loop goes on with the rest. `error` is set only
// when the result is false.
bool write_all(int fd, std::span<const std::uint8_t> bytes, int& error) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of zero bytes sets no errno, and retrying could loop forever, so it is
            // reported as an I/O error.
            error = n == 0 ? EIO : errno;
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

// Captures only the descriptor's number; the caller keeps the file open as long as the reader uses
// it. Reading starts at the descriptor's current position, and zero marks the end of the file.
tar::Source file_source(int fd) {
    return [fd](std::span<std::uint8_t> out) -> std::expected<std::size_t, tar::Error> {
        while (true) {
            ssize_t n = ::read(fd, out.data(), out.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return std::unexpected(tar::Error{tar::Error::Kind::source});
            return static_cast<std::size_t>(n);
        }
    };
}

// The first pass: every entry readable, at most 4,097 of them, 4 GiB of
// content in all, and nothing but files and folders over 64 KiB.
std::expected<void, Problem> check_archive(int fd, const StopFlag& stop) {
    tar::Reader reader(file_source(fd));
    std::uint64_t index = 0;
    std::uint64_t total = 0;
    while (true) {
        if (stop.load()) return std::unexpected(Problem::cancelled);
        auto entry = reader.next();
        if (!entry) return std::unexpected(Problem::integrity_failed);
        if (!*entry) return {};
        // The old index is compared, so the 4,097th entry passes with index 4,096 and the next one
        // is refused.
        if (index++ >= kEntryLimit) return std::unexpected(Problem::integrity_failed);
        const auto& e = **entry;
        // `total` never exceeds the limit, so the subtraction cannot wrap, while adding a huge
        // `e.size` first could.
        if (e.size > kUnsizedLimit - total) return std::unexpected(Problem::integrity_failed);
        total += e.size;
        if (e.type != tar::EntryType::file && e.type != tar::EntryType::directory && e.size > kSpecialEntryLimit)
            return std::unexpected(Problem::integrity_failed);
    }
}

}  // namespace

Problem write_problem(int error) {
    return error == ENOSPC || error == EDQUOT ? Problem::not_enough_space : Problem::storage_unavailable;
}

// The result is a view into `text` and is valid only as long as the text behind it.
std::optional<std::string_view> record_digest(std::string_view text) {
    if (!text.starts_with("sha256:")) return std::nullopt;
    text.remove_prefix(7);
    if (!library::is_record_key(text)) return std::nullopt;
    return text;
}

std::expected<platform::UniqueFd, Problem> open_regular(const fs::path& path, bool writable) {
    // O_NOFOLLOW refuses a link only as the last part of the path; links among the parent folders
    // are still followed.
    const int flags = (writable ? O_RDWR | O_CREAT : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    platform::UniqueFd file(::open(path.c_str(), flags, 0600));
    struct stat st {};
    // The type is taken from the open descriptor and not from the path, so it describes the very
    // file that will be used.
    if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::unexpected(Problem::storage_unavailable);
    // Reads and writes of a regular file never block; O_NONBLOCK only kept
    // a planted fifo from holding the open.
    ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
    return file;
}

// ---- temporary files ----

TemporaryFile::TemporaryFile(platform::UniqueFd fd, fs::path path) : fd_(std::move(fd)), path_(std::move(path)) {}
TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : fd_(std::move(other.fd_)), path_(std::exchange(other.path_, {})) {}
TemporaryFile::~TemporaryFile() {
    // An empty path means there is nothing to remove: the file was renamed or now belongs to
    // another object.
    if (!path_.empty()) ::unlink(path_.c_str());
}

std::expected<TemporaryFile, Problem> TemporaryFile::create(const fs::path& folder) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        fs::path path = folder / temporary_name();
        // O_EXCL makes an existing name fail instead of opening someone else's file. Only that
        // failure is worth another random name; any other is returned at once.
        platform::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd) return TemporaryFile(std::move(fd), std::move(path));
        if (errno != EEXIST) return std::unexpected(write_problem(errno));
    }
    return std::unexpected(Problem::storage_unavailable);
}

std::expected<void, Problem> TemporaryFile::sync() {
    if (::fsync(fd_.get()) != 0) return std::unexpected(write_problem(errno));
    return {};
}

std::expected<void, Problem> TemporaryFile::move_to(const fs::path& target) {
    // A rename replaces an existing target in one step but works only within one filesystem. On
    // failure the path is kept, so the destructor still removes the file.
    if (::rename(path_.c_str(), target.c_str()) != 0) return std::unexpected(Problem::storage_unavailable);
    path_.clear();
    return {};
}

// ---- digests of files ----

std::expected<bool, Problem> file_matches_now(bool check_size, std::uint64_t size, const fs::path& path,
                                              std::string_view digest, const StopFlag& stop) {
    struct stat st {};
    // Looks at the name first, so that a missing file gives false and not a problem. A dangling
    // link does exist for lstat and then fails to open.
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return false;
        return std::unexpected(Problem::storage_unavailable);
    }
    auto file = open_regular(path, false);
    if (!file) return std::unexpected(file.error());
    // A wrong size settles the answer without hashing the content.
    if (check_size && (::fstat(file->get(), &st) != 0 || static_cast<std::uint64_t>(st.st_size) != size)) return false;
    auto hashed = hash_file(file->get(), check_size ? size : kUnsizedLimit, stop);
    if (!hashed) return std::unexpected(hashed.error());
    // The hashed byte count is compared as well, because the file may have changed length since
    // the fstat.
    return hashed->hex == digest && (!check_size || hashed->bytes == size);
}

// The path and digest are taken by value because the coroutine outlives the call expression.
// `stop` is only a reference and must last until the coroutine ends.
asio::awaitable<std::expected<bool, Problem>> file_matches(bool check_size, std::uint64_t size, fs::path path,
                                                           std::string digest, const runtime::Watch<bool>& stop) {
    try {
        // Named: g++ 12 destroys a lambda temporary of a co_await expression twice.
        auto check = [=, path = std::move(path), digest = std::move(digest)](const StopFlag& flag) {
            return file_matches_now(check_size, size, path, digest, flag);
        };
        co_return co_await run_stoppable(stop, std::move(check));
    } catch (const std::exception&) {
        co_return std::unexpected(Problem::storage_unavailable);
    }
}

// ---- the runtime's executable ----

std::expected<void, Problem> extract_executable(const fs::path& folder, const fs::path& archive, const fs::path& target,
                                                const library::Product& product, const StopFlag& stop) {
    {
        // The inner scope closes this descriptor after the check, and the second open starts again
        // at offset zero for the copy.
        auto file = open_regular(archive, false);
        if (!file) return std::unexpected(file.error());
        if (auto checked = check_archive(file->get(), stop); !checked) return checked;
    }
    auto file = open_regular(archive, false);
    if (!file) return std::unexpected(file.error());
    const std::string wanted = product.key + "/files/" + product.executable_path;
    // From here on, every early return destroys the temporary file and so removes it.
    auto temporary = TemporaryFile::create(folder);
    if (!temporary) return std::unexpected(temporary.error());

    tar::Reader reader(file_source(file->get()));
    Sha256 sha;
    bool found = false;
    std::vector<std::uint8_t> buffer(kPiece);
    while (true) {
        if (stop.load()) return std::unexpected(Problem::cancelled);
        auto entry = reader.next();
        if (!entry) return std::unexpected(Problem::integrity_failed);
        if (!*entry) break;
        std::string_view name = (*entry)->path;
        // With the key `K` and the path `bin/a.exe`, both `K/files/bin/a.exe` and
        // `./K/files/bin/a.exe` match.
        if (name.starts_with("./")) name.remove_prefix(2);
        if (name != wanted) continue;
        // The walk goes on to the end of the archive after the copy, so a second entry of the same
        // name is found and refused instead of leaving it open which one counts.
        if (found) return std::unexpected(Problem::integrity_failed);
        found = true;
        if ((*entry)->type != tar::EntryType::file || (*entry)->size == 0 || (*entry)->size > kUnsizedLimit)
            return std::unexpected(Problem::integrity_failed);
        // Hashed as it is copied: the bytes hashed are the bytes written.
        while (true) {
            if (stop.load()) return std::unexpected(Problem::cancelled);
            auto n = reader.read(buffer);
            if (!n) return std::unexpected(Problem::integrity_failed);
            if (*n == 0) break;
            std::span<const std::uint8_t> piece(buffer.data(), *n);
            int error = 0;
            if (!write_all(temporary->fd(), piece, error)) return std::unexpected(write_problem(error));
            sha.update(piece);
        }
    }
    if (!found) return std::unexpected(Problem::integrity_failed);
    auto expected = record_digest(product.executable_sha256);
    if (!expected) return std::unexpected(Problem::invalid_release);
    if (sha.finish_hex() != *expected) return std::unexpected(Problem::integrity_failed);
    // Synced before the rename, so that after a crash the final name does not stand for content
    // that never reached the disk.
    if (auto synced = temporary->sync(); !synced) return synced;
    // The last chance to cancel; once the rename is done, the new executable is in place.
    if (stop.load()) return std::unexpected(Problem::cancelled);
    return temporary->move_to(target);
}

asio::awaitable<std::expected<fs::path, Problem>> prepare_runtime_executable(fs::path archive,
                                                                             const library::GameContents& store,
                                                                             library::Product product, std::string name,
                                                                             const runtime::Watch<bool>& stop) {
    auto archive_digest = record_digest(product.archive_sha256);
    auto executable_digest = record_digest(product.executable_sha256);
    // `name` becomes a file name in the store, so it must have the form of a record key before any
    // path is built from it.
    if (!archive_digest || !executable_digest || !library::is_record_key(name))
        co_return std::unexpected(Problem::invalid_release);
    fs::path executable = store.path / (name + ".exe");
    // The product gives no size for the executable, so only the digest is compared. False covers
    // both a missing and a differing file, and the later rename replaces the latter. A problem,
    // such as a link in its place, ends the call.
    auto present = co_await file_matches(false, 0, executable, std::string(*executable_digest), stop);
    if (!present) co_return std::unexpected(present.error());
    if (*present) co_return executable;
    // The archive is hashed only when the executable has to be extracted, and nothing is read from
    // it as a tar before its size and digest match.
    auto archive_good =
        co_await file_matches(true, product.archive_size_bytes, archive, std::string(*archive_digest), stop);
    if (!archive_good) co_return std::unexpected(archive_good.error());
    if (!*archive_good) co_return std::unexpected(Problem::integrity_failed);
    try {
        // Everything the work needs is copied into the closure, so it does not depend on `store`
        // while it runs. `store` itself must live at least until this line, which is reached after
        // two suspensions.
        auto extract = [folder = store.path, archive, executable, product](const StopFlag& flag) {
            return extract_executable(folder, archive, executable, product, flag);
        };
        auto extracted = co_await run_stoppable(stop, std::move(extract));
        if (!extracted) co_return std::unexpected(extracted.error());
    } catch (const std::exception&) {
        co_return std::unexpected(Problem::storage_unavailable);
    }
    co_return executable;
}

}  // namespace vantor::download
