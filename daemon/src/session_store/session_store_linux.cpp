/*
 * Loads and saves the sealed session through directory descriptors, so that a folder once checked
 * is not looked up again by its path. Both load and save enter by credentials_dir, which finds or
 * makes the folder and checks its owner and mode, and then name files relative to it. load reads,
 * unseals and parses; save serialises, seals, writes a temporary file and renames it over the old
 * one. The same key names the file and serves as entropy. No lock is taken here, so of two saves
 * at once the last rename wins.
 */
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "platform/data_protection.h"
#include "platform/known_folders.h"
#include "platform/random.h"
#include "platform/unique_fd.h"
#include "session_store/session_store.h"

namespace vantor::session_store {

using platform::UniqueFd;

namespace {

constexpr std::string_view kInvalid = "invalid secure session storage";

// One error for everything found in the wrong shape: a link, a wrong file type, a foreign owner or
// too wide a mode. The text does not tell which check failed.
platform::IoError invalid() {
    return platform::IoError::custom(platform::ErrorKind::InvalidData, std::string(kInvalid));
}

// Wipes a buffer's whole capacity before it goes, on every path.
template <typename Buffer>
struct Wiped {
    // Held by reference, so the buffer has to be declared before its wiper: locals are destroyed
    // in reverse order, and the wiper must run first.
    Buffer& buffer;
    ~Wiped() {
        // Growing to the capacity does not reallocate, and it brings bytes left by earlier, longer
        // contents into reach. With size 100 and capacity 128, all 128 bytes are cleared.
        buffer.resize(buffer.capacity());
        // sodium_memzero is not optimised away, as a plain memset just before destruction could
        // be.
        if (!buffer.empty()) sodium_memzero(buffer.data(), buffer.size());
        buffer.clear();
    }
};

// An absolute folder opened as itself (a link is refused, not followed).
platform::IoResult<UniqueFd> check_real_directory(const std::filesystem::path& path) {
    if (!path.is_absolute()) return std::unexpected(invalid());
    // O_NOFOLLOW covers only the last component; links earlier in the path are still followed.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // A link or a non-folder in last place gives one of these two codes. Other codes keep their
    // own error, which lets data_home_dir recognise NotFound.
    if (!fd)
        return std::unexpected(errno == ELOOP || errno == ENOTDIR ? invalid() : platform::IoError::last_os_error());
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::unexpected(invalid());
    return fd;
}

// The per-user data folder, made (0700) with its missing parents on a fresh
// account. Each folder made here is made and entered through its parent's
// descriptor, never through a link; folders already there are taken as the
// path names them, the data folder itself only when it is no link.
platform::IoResult<UniqueFd> data_home_dir(const std::filesystem::path& home) {
    auto existing = check_real_directory(home);
    // Only a missing folder goes on to be made. A link, a plain file or denied access ends here
    // with its error.
    if (existing || existing.error().kind() != platform::ErrorKind::NotFound) return existing;
    std::vector<std::string> missing;
    std::filesystem::path base = home.lexically_normal();
    // A trailing slash leaves an empty file name: "/home/u/data/" becomes "/home/u/data" here.
    if (!base.has_filename()) base = base.parent_path();
    // Climbs until something exists, collecting names deepest first. If only /home/u exists of
    // /home/u/.local/share, missing becomes "share", ".local" and base ends as /home/u. Reaching
    // the root with no name left to take is an error.
    for (;;) {
        if (!base.has_filename()) return std::unexpected(invalid());
        missing.push_back(base.filename().string());
        base = base.parent_path();
        struct stat info {};
        // lstat looks at a link itself, so a dangling link counts as present and the open below
        // fails, and no folder is made in its place.
        if (::lstat(base.c_str(), &info) == 0) break;
        if (errno != ENOENT) return std::unexpected(platform::IoError::last_os_error());
    }
    UniqueFd dir(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return std::unexpected(platform::IoError::last_os_error());
    for (auto name = missing.rbegin(); name != missing.rend(); ++name) {
        // Such a name would stay in the folder or climb out of it, where each step has to go down
        // by one.
        if (*name == "." || *name == "..") return std::unexpected(invalid());
        // EEXIST is accepted because another process may have made the folder meanwhile; the
        // openat below then decides whether it is a real folder.
        if (::mkdirat(dir.get(), name->c_str(), 0700) != 0 && errno != EEXIST)
            return std::unexpected(platform::IoError::last_os_error());
        UniqueFd next(::openat(dir.get(), name->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) return std::unexpected(invalid());
        dir = std::move(next);
    }
    return dir;
}

// The credentials folder, held open while the file is read or replaced. It
// must be this user's and writable by nobody else: another account able to
// swap entries in it could plant a file of its own.
platform::IoResult<UniqueFd> credentials_dir() {
    auto home = platform::local_app_data_dir();
    if (!home) return std::unexpected(home.error());
    auto parent = data_home_dir(*home);
    if (!parent) return std::unexpected(parent.error());
    std::string name(kCredentialsFolder);
    // After the first run EEXIST is the usual outcome. The mode 0700 applies only to a folder made
    // now, so an existing one is checked below.
    if (::mkdirat(parent->get(), name.c_str(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(platform::IoError::last_os_error());
    UniqueFd fd(::openat(parent->get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return std::unexpected(invalid());
    struct stat info {};
    // fstat examines the descriptor that is returned, so the folder checked is the folder used.
    // Mode 0755 passes; 0775 fails on its group write bit.
    if (::fstat(fd.get(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return std::unexpected(invalid());
    return fd;
}

// The file opened as itself: nothing when it does not exist.
platform::IoResult<std::optional<UniqueFd>> open_existing_file(int dir, const std::string& name) {
    // O_NONBLOCK keeps the open from waiting for a writer when the name belongs to a FIFO, which
    // the regular-file test then refuses.
    UniqueFd fd(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT) return std::optional<UniqueFd>{};
        return std::unexpected(invalid());
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::unexpected(invalid());
    return std::optional<UniqueFd>(std::move(fd));
}

// A view without a copy: the text has to outlive the span.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Called only with errors from protection, so a permission error on the folder or the file is
// reported as secure_storage, not as a locked keyring.
StoreProblem problem_of(const platform::IoError& error) {
    return error.kind() == platform::ErrorKind::PermissionDenied ? StoreProblem::keychain_locked
                                                                 : StoreProblem::secure_storage;
}

// The key becomes a single path component and must hold no slash, or openat would look in a
// subfolder.
std::string file_name(std::string_view key) { return std::string(key) + ".dpapi"; }

// Test builds only: a keyring that stays locked while the file named by
// VANTOR_TEST_KEYRING_LOCK exists, as the data protection reports one.
bool keyring_locked_for_test() {
#if defined(VANTOR_PLATFORM_OVERRIDE)
    const char* lock = std::getenv("VANTOR_TEST_KEYRING_LOCK");
    struct stat info {};
    // An empty variable counts as unset.
    return lock && *lock && ::stat(lock, &info) == 0;
#else
    return false;
#endif
}

// Sealing and unsealing both pass through here, so the test lock affects load and save alike.
platform::IoResult<std::vector<std::uint8_t>> protection(std::span<const std::uint8_t> plain,
                                                         std::span<const std::uint8_t> entropy,
                                                         platform::dpapi::Direction direction) {
    if (keyring_locked_for_test())
        return platform::fail(platform::ErrorKind::PermissionDenied,
                              "keyring holding the data protection key is locked");
    return platform::dpapi::transform(plain, entropy, direction);
}

// write may take fewer bytes than asked, so the remainder is offered again. An interrupted call is
// repeated; a result of zero counts as failure, which keeps the loop from spinning.
bool write_all(int fd, std::span<const std::uint8_t> data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data = data.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

std::string storage_key(std::string_view environment_name, const std::filesystem::path& data_dir) {
    // The path's bytes are hashed as spelled: "/data" and "/data/" give different keys, so a
    // caller must spell the folder the same way each time to find its session again.
    const std::string& text = data_dir.native();
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(text.data()), text.size());
    // Two digits for each of the 32 digest bytes and a closing zero: 65 characters.
    std::array<char, crypto_hash_sha256_BYTES * 2 + 1> hex{};
    sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
    return std::string(environment_name) + "-" + hex.data();
}

platform::IoResult<std::filesystem::path> session_file_path(std::string_view key) {
    auto home = platform::local_app_data_dir();
    // Only composes the path and creates nothing. The folder lookup's own error is replaced by the
    // general one.
    if (!home) return std::unexpected(invalid());
    return *home / kCredentialsFolder / file_name(key);
}

std::expected<std::optional<auth::Stored>, StoreProblem> load(const SecureSessionStore& store) {
    auto fail = std::unexpected(StoreProblem::secure_storage);
    auto dir = credentials_dir();
    if (!dir) return fail;
    auto file = open_existing_file(dir->get(), file_name(store.key()));
    if (!file) return fail;
    // No file means no stored session, which is a success and not a StoreProblem.
    if (!*file) return std::optional<auth::Stored>{};
    struct stat info {};
    // Turns away an oversized file before the buffer is allocated; exactly 65536 bytes still pass.
    if (::fstat((*file)->get(), &info) != 0 || static_cast<std::uint64_t>(info.st_size) > kCiphertextLimit) return fail;
    // One byte past the limit, so that a file that grew since is caught.
    std::vector<std::uint8_t> sealed(kCiphertextLimit + 1);
    std::size_t got = 0;
    while (got < sealed.size()) {
        ssize_t n = ::read((*file)->get(), sealed.data() + got, sealed.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    file->reset();
    // An empty file is damage, unlike a missing one. A count of 65537 means that the file exceeded
    // the limit while it was being read.
    if (got == 0 || got > kCiphertextLimit) return fail;
    sealed.resize(got);
    auto plain = protection(sealed, bytes_of(store.key()), platform::dpapi::Direction::unprotect);
    if (!plain) return std::unexpected(problem_of(plain.error()));
    // Set up before the next checks, so their early returns wipe the plaintext too.
    Wiped<std::vector<std::uint8_t>> wipe_plain{*plain};
    if (plain->size() > kPlaintextLimit) return fail;
    auto read =
        auth::read_stored_session(std::string_view(reinterpret_cast<const char*>(plain->data()), plain->size()));
    if (!read) return fail;
    return std::move(*read);
}

std::expected<void, StoreProblem> save(const SecureSessionStore& store, const auth::Stored* credentials) {
    auto fail = std::unexpected(StoreProblem::secure_storage);
    std::string text;
    // Room for every byte escaped: the text must never move to a new,
    // unwiped buffer while it grows.
    std::size_t room = 128;
    if (credentials)
        room += 6 * (credentials->refresh_token.size() + credentials->subject.size() + credentials->user_id.size());
    text.reserve(room);
    Wiped<std::string> wipe_text{text};
    auth::write_stored_session(text, credentials);
    // The same limit that load applies, so a session too long to be read back is refused before
    // the old file is touched.
    if (text.size() > kPlaintextLimit) return fail;

    auto dir = credentials_dir();
    if (!dir) return fail;
    std::string name = file_name(store.key());
    // Opened only to be checked: a link, folder or other special file under this name stops the
    // save before the rename could replace it. A missing file is fine.
    auto existing = open_existing_file(dir->get(), name);
    if (!existing) return fail;
    existing->reset();

    auto sealed = protection(bytes_of(text), bytes_of(store.key()), platform::dpapi::Direction::protect);
    if (!sealed) return std::unexpected(problem_of(sealed.error()));
    Wiped<std::vector<std::uint8_t>> wipe_sealed{*sealed};
    if (sealed->size() > kCiphertextLimit) return fail;

    static constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string temp;
    UniqueFd out;
    // Only a name already taken leads to another attempt, 16 at most; any other error ends the
    // save at once.
    for (int attempt = 0; attempt < 16 && !out; ++attempt) {
        std::array<std::uint8_t, 6> random{};
        platform::fill_random(random);
        temp = ".player-session-";
        // The remainder picks one of 62 characters: byte 255 gives 255 % 62 = 7, the letter h.
        for (auto byte : random) temp += kAlphabet[byte % kAlphabet.size()];
        temp += ".dpapi.tmp";
        // O_EXCL guarantees a new file, never one already lying there, and 0600 keeps it to this
        // user.
        out.reset(::openat(dir->get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!out && errno != EEXIST) return fail;
    }
    if (!out) return fail;
    // The data has to reach the disk before the rename, or a crash could leave the final name on
    // an incomplete file. On failure the temporary file is removed and the old session stays.
    if (!write_all(out.get(), *sealed) || ::fsync(out.get()) != 0) {
        out.reset();
        ::unlinkat(dir->get(), temp.c_str(), 0);
        return fail;
    }
    out.reset();
    // Both names lie in the same folder, so the rename replaces the old file in one step and a
    // reader finds either the old or the new contents. The folder sync after it carries the rename
    // itself to disk.
    if (::renameat(dir->get(), temp.c_str(), dir->get(), name.c_str()) != 0) {
        ::unlinkat(dir->get(), temp.c_str(), 0);
        return fail;
    }
    ::fsync(dir->get());
    return {};
}

}  // namespace vantor::session_store
