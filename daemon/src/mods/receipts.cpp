/*
 * Reads back the JSON records kept in the mods folder and clears up after the last play session,
 * refusing to go on when something on disk does not match what is expected. The readers share one
 * path: the location is checked for links, the file is read up to a size limit, and the text is
 * parsed or hashed and then compared with a known release, runtime or digest. A missing file
 * travels as an empty optional, apart from real read errors, so each caller decides whether
 * absence is normal. Nothing is kept between calls, and only the session clean-up deletes
 * anything.
 */
#include "mods/receipts.h"

#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "library/record_file.h"

namespace vantor::mods {

using namespace json;
namespace fs = std::filesystem;

// These strings are the spelling on disk, so changing one makes records already written with it
// unreadable. The static spec is built on the first call and shared afterwards.
const EnumSpec& json_enum(Tag<InstallPhase>) {
    static const EnumSpec spec = enum_spec(enum_names<InstallPhase>({{InstallPhase::installing, "installing"},
                                                                     {InstallPhase::installed, "installed"},
                                                                     {InstallPhase::removing, "removing"}}));
    return spec;
}

const RecordSpec& json_record(Tag<Receipt>) {
    static const RecordSpec spec = record<Receipt>(
        "Receipt", UnknownKeys::skip, {field<&Receipt::version>("version"), field<&Receipt::phase>("phase")});
    return spec;
}

const RecordSpec& json_record(Tag<RuntimeReceipt>) {
    static const RecordSpec spec = record<RuntimeReceipt>(
        "RuntimeReceipt", UnknownKeys::skip,
        {field<&RuntimeReceipt::archive_sha256>("archive_sha256"), field<&RuntimeReceipt::files>("files")});
    return spec;
}

const RecordSpec& json_record(Tag<Session>) {
    static const RecordSpec spec =
        record<Session>("Session", UnknownKeys::skip, {field<&Session::handoff_sha256>("handoff_sha256")});
    return spec;
}

namespace {

// Reaches the player behind a caller's prefix, as in "Could not read a mod file: File exceeds the
// supported size".
constexpr std::string_view kTooLarge = "File exceeds the supported size";
constexpr std::string_view kInstanceRunning =
    "Close this Quillrock instance and its Minecraft launcher before changing the installation.";

std::string with_error(std::string_view message, std::string_view error) {
    return std::string(message) + ": " + std::string(error);
}

// Uses lstat, so a link whose target is gone still counts as existing.
bool exists_no_follow(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::expected<void, std::string> remove_file(const fs::path& path) {
    if (::unlink(path.c_str()) != 0) return std::unexpected(std::string(std::strerror(errno)));
    return {};
}

}  // namespace

std::expected<void, Message> check_install_path(const fs::path& path) {
    if (!path.is_absolute()) return std::unexpected("The installation path must be absolute.");
    // A pass of its own, before the disk is touched: the walk below stops at the first missing
    // part and would never see a ".." after it, as in /a/missing/../b.
    for (const auto& part : path) {
        if (part == "..") return std::unexpected("Unsafe installation path.");
    }
    fs::path partial;
    // Checks each prefix in turn, the last part included: for /a/b/install.json that is /a, /a/b
    // and then the file itself. The root is skipped.
    for (const auto& part : path) {
        partial /= part;
        if (partial == partial.root_path()) continue;
        struct stat st {};
        if (::lstat(partial.c_str(), &st) != 0) {
            // What does not exist yet has nothing below it either.
            if (errno == ENOENT) return {};
            return std::unexpected(with_error("Could not check the installation path", std::strerror(errno)));
        }
        if (S_ISLNK(st.st_mode)) return std::unexpected("The installation path contains a link.");
    }
    return {};
}

// The two failures differ by the inner optional: an empty one means the file does not exist, a
// filled one carries the error text.
std::expected<std::string, std::optional<std::string>> read_limited(const fs::path& path, std::size_t limit) {
    auto file = library::open_regular_file(path);
    if (!file) {
        if (file.error() == ENOENT) return std::unexpected(std::nullopt);
        return std::unexpected(std::string(std::strerror(file.error())));
    }
    std::string bytes;
    std::array<char, 65536> buffer{};
    for (;;) {
        ssize_t n = ::read(file->get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(std::string(std::strerror(errno)));
        if (n == 0) return bytes;
        // Tested before appending, so the string never grows past the limit, even if the file
        // grows during the read. With a limit of 4096, a file of 4096 bytes passes and one of 4097
        // fails.
        if (bytes.size() + static_cast<std::size_t>(n) > limit) return std::unexpected(std::string(kTooLarge));
        bytes.append(buffer.data(), static_cast<std::size_t>(n));
    }
}

std::expected<std::optional<std::string>, Message> read_mod_file(const fs::path& path) {
    if (auto ok = check_install_path(path); !ok) return std::unexpected(ok.error());
    auto bytes = read_limited(path, kModFileLimit);
    if (!bytes) {
        if (!bytes.error()) return std::optional<std::string>{};
        return std::unexpected(with_error("Could not read a mod file", *bytes.error()));
    }
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size());
    // Two digits for each of the 32 digest bytes plus the terminating NUL that sodium_bin2hex
    // writes, 65 in all; the returned string takes only the 64 digits.
    std::array<char, crypto_hash_sha256_BYTES * 2 + 1> hex{};
    sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
    return std::optional<std::string>{std::string(hex.data(), digest.size() * 2)};
}

// The phase is not judged here: a record still at installing or removing is returned too, so
// callers must look at it before treating the files as complete.
std::expected<std::optional<InstallRecord>, Message> read_install_record(const fs::path& mods_dir,
                                                                         const Release& release) {
    const fs::path path = mods_dir / "install.json";
    if (auto ok = check_install_path(path); !ok) return std::unexpected(ok.error());
    auto bytes = read_limited(path, kInstallRecordLimit);
    if (!bytes) {
        if (!bytes.error()) return std::optional<InstallRecord>{};
        return std::unexpected(with_error("Could not read the mod record", *bytes.error()));
    }
    auto receipt = read_text<Receipt>(*bytes);
    if (!receipt) return std::unexpected("The Quillrock installation record is damaged; your files were kept.");
    // The record names only a version; the file list comes from the release data, so an unknown
    // version leaves no list to work from.
    const std::vector<Entry>* files = release_files_for_version(release, receipt->version);
    if (files == nullptr)
        return std::unexpected("This Quillrock installation belongs to an unknown release; its files were kept.");
    return std::optional<InstallRecord>{InstallRecord{std::move(*receipt), *files}};
}

// False without a built-in manifest, without a record, or for an installation that stopped
// halfway.
bool is_reviewed_release_installed(std::optional<Receipt> record) {
    const Release* reviewed = reviewed_release_manifest();
    return reviewed != nullptr && record && record->phase == InstallPhase::installed &&
           record->version == reviewed->version;
}

std::expected<RuntimeReceipt, Message> read_runtime_receipt(const fs::path& runtime_dir, const Runtime& runtime) {
    const fs::path path = runtime_dir / "vantor-runtime.json";
    if (auto ok = check_install_path(path); !ok) return std::unexpected(ok.error());
    auto bytes = read_limited(path, kRuntimeReceiptLimit);
    // Unlike the install record, absence is a failure here, and every read error, an oversized
    // file included, gives this same message.
    if (!bytes) return std::unexpected("Minecraft's launcher needs setup. Install Quillrock again.");
    auto receipt = read_text<RuntimeReceipt>(*bytes);
    if (!receipt) return std::unexpected("Minecraft's runtime record is damaged; files were kept.");
    // The lists are compared as vectors, so the same files in another order do not match.
    const bool matches = receipt->archive_sha256 == runtime.sha256 && receipt->files == runtime.files &&
                         !receipt->files.empty() && receipt->files.size() <= 5000;
    if (!matches) return std::unexpected("Minecraft's runtime version is not recognized.");
    return std::move(*receipt);
}

// Safe to repeat after an interruption, and does nothing when neither file exists.
std::expected<void, Message> finish_previous_session(const fs::path& mods_dir, bool instance_running) {
    if (instance_running) return std::unexpected(std::string(kInstanceRunning));
    const fs::path session_path = mods_dir / "session.json";
    const fs::path handoff_path = mods_dir / kInstanceGameFolder / "patch-games.json";
    if (auto ok = check_install_path(session_path); !ok) return std::unexpected(ok.error());
    if (auto ok = check_install_path(handoff_path); !ok) return std::unexpected(ok.error());
    if (!exists_no_follow(session_path)) {
        if (!exists_no_follow(handoff_path)) return {};
        // Without a session record there is no digest to prove who wrote the hand-off, so it
        // stays.
        return std::unexpected("An unrecognized game-path handoff was preserved.");
    }
    auto bytes = read_limited(session_path, kSessionRecordLimit);
    if (!bytes) {
        return std::unexpected(
            with_error("Could not read the play session", bytes.error().value_or(std::strerror(ENOENT))));
    }
    auto session = read_text<Session>(*bytes);
    if (!session) return std::unexpected("The play-session record is damaged. Its game paths were preserved.");
    if (exists_no_follow(handoff_path)) {
        auto digest = read_mod_file(handoff_path);
        if (!digest) return std::unexpected(digest.error());
        // An empty digest means the hand-off disappeared after the existence test, which is
        // refused like a changed one.
        if (!*digest || **digest != session->handoff_sha256)
            return std::unexpected("The game-path handoff was changed outside Vantor; it was kept.");
        if (auto removed = remove_file(handoff_path); !removed)
            return std::unexpected(with_error("Could not finish the previous session", removed.error()));
    }
    // The session record must go last. If the run stops between the two removals, the next call
    // finds a record without a hand-off and simply deletes it; the other order would leave a
    // hand-off without a record, which is refused above.
    if (auto removed = remove_file(session_path); !removed)
        return std::unexpected(with_error("Could not finish the previous session", removed.error()));
    return {};
}

}  // namespace vantor::mods
