#pragma once

// The freedesktop files through which the desktop learns about the program:
// desktop entries (login entries, scheme handlers) and mimeapps.list.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::framework {

// argv as the value of an Exec key: quoted by the desktop-entry rules, then
// escaped as a string value. A control character in any argument is refused.
std::expected<std::string, std::string> desktop_exec(const std::vector<std::string>& argv);

// The executable of this process, as the kernel names it.
std::expected<std::filesystem::path, std::string> current_executable();

// The value of a key in an entry's [Desktop Entry] group, as written.
std::optional<std::string> desktop_entry_value(std::string_view entry, std::string_view key);
// The program that an entry's Exec value starts: its first word, unescaped
// and unquoted by the desktop-entry rules; nothing when there is none.
std::optional<std::string> desktop_exec_program(std::string_view exec);

// A unique temporary file beside the target, synced, renamed over it, and
// the folder synced; missing folders are created (0700).
std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path, std::string_view content);

// mimeapps.list: the default application of one type in the
// [Default Applications] group. Setting keeps every other line as it was.
std::optional<std::string> default_application(std::string_view mimeapps, std::string_view type);
std::string with_default_application(std::string_view mimeapps, std::string_view type,
                                     std::optional<std::string_view> desktop_id);
// mimeapps.list without the entry in the defaults and added associations;
// a key left with no entry goes.
std::string without_application(std::string_view mimeapps, std::string_view desktop_id);

}  // namespace vantor::framework
