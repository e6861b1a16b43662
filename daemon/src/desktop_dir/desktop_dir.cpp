/*
 * Picks the default desktop directory, checks a directory before use, and derives a pipe name from
 * it. The default functions only join path text, while validation and naming ask the file system.
 * A failed platform call is passed straight back to the caller, and no state is kept between
 * calls.
 */
#include "desktop_dir/desktop_dir.h"

#include <sodium.h>

#include <array>

#include "platform/file_kind.h"
#include "platform/known_folders.h"
#include "platform/try.h"
#include "text/utf8.h"

namespace vantor::desktop_dir {

using platform::ErrorKind;
using platform::fail;

platform::IoResult<std::filesystem::path> default_desktop_dir_for(Flavour flavour) {
    // Both folders must resolve, though only the local one is used.
    auto local = platform::local_app_data_dir();
    auto roaming = platform::roaming_app_data_dir();
    if (!local || !roaming) return fail(ErrorKind::Other, "desktop application directory unavailable");
    return *local / (flavour == Flavour::staging ? "Vantor Staging" : "Vantor") / "data" / "desktop";
}

platform::IoResult<std::filesystem::path> default_desktop_dir() { return default_desktop_dir_for(Flavour::production); }

platform::IoResult<void> validate_desktop_dir(const std::filesystem::path& dir) {
    if (!dir.is_absolute()) return fail(ErrorKind::Other, "desktop directory must be absolute");
    // The kind is read without following links, so a link that points to a directory is reported
    // as a link and rejected below.
    auto kind = VANTOR_TRY(platform::entry_kind_no_follow(dir));
    if (kind != platform::EntryKind::directory)
        return fail(ErrorKind::Other, "desktop directory must be a real directory");
    return {};
}

platform::IoResult<std::string> desktop_pipe_name(const std::filesystem::path& dir) {
    // Hashing the resolved path rather than the caller's text gives two spellings of one directory
    // the same name.
    auto canonical = VANTOR_TRY(platform::final_path(dir));
    std::string text = text::to_utf8_lossy(canonical.native());

    // libsodium's SHA-256 needs no set-up, where OpenSSL's first digest loads
    // its providers on the daemon's start path.
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(text.data()), text.size());
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name = "vantor-desktop-";
    for (unsigned char b : digest) {
        // High half first: byte 0xA3 becomes "a3". The 32 digest bytes give 64 digits, so the name
        // has 79 characters.
        name += kHex[b >> 4];
        name += kHex[b & 0xF];
    }
    return name;
}

}  // namespace vantor::desktop_dir
