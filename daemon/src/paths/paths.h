#pragma once

// Relative paths that come from outside (an offered program's entry and
// executable, a chosen program, the names inside a downloaded archive) end up
// as names under a game's contents folder. These rules accept only paths that
// stay inside that folder and whose every component Windows can create and
// open under exactly that name. Pure functions over UTF-8 text.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace vantor::library {
enum class Problem : std::uint8_t;
}  // namespace vantor::library

namespace vantor::paths {

// 1 to 255 bytes of well-formed UTF-8, not "." or "..", without a code
// point below U+0020, ':' or U+007F to U+009F.
bool is_plain_component(std::string_view component);

// Not a device name (CON, PRN, AUX, NUL, COM0-9, LPT0-9 in any case, judged
// on the part before the first '.'), not ending in ' ' or '.', without any
// of < > " * ? |.
bool is_windows_safe_name(std::string_view component);

// 1 to 1,024 bytes of '/'-separated components, each plain and safe and
// without '\'. Absolute paths, empty components and trailing '/' fail.
bool is_safe_relative_path(std::string_view text);

// An archive entry's name as a relative path ('/'-separated; '\' counts as
// '/', leading "./" and trailing '/' dropped); none when the entry only holds
// desktop metadata (".DS_Store", "._*", "__MACOSX") or names no file;
// archive_rejected when it could leave the folder or is no safe name.
std::expected<std::optional<std::string>, library::Problem> normalize_archive_entry(std::string_view name);

}  // namespace vantor::paths
