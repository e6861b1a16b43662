#pragma once

// The diagnostics log: one redacted, timestamped line per event of our own
// modules at INFO or above, in <data dir>/diagnostics/<component>.log with
// four rotated older files, and an export of both programs' logs.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "diagnostics/log.h"
#include "platform/io_error.h"

namespace vantor::diagnostics {

inline constexpr std::uint64_t kRotateBytes = 1'048'576;
inline constexpr int kRotatedFiles = 4;

// Starts this process's diagnostics on standard error alone, for the time
// before its data directory is known to be good (component "app" or
// "helper"). True only for the call that started them.
bool start_diagnostics_on_stderr(std::string_view component);

// Starts this process's diagnostics log in the data directory (component
// "app" or "helper"), or adds the log file to diagnostics started on
// standard error. True only for the call that started the file.
bool log_diagnostics_started(const std::filesystem::path& data_dir, std::string_view component);

std::filesystem::path diagnostics_dir(const std::filesystem::path& data_dir);
// c.log, or c.<index>.log for a rotated file.
std::filesystem::path log_file_path(const std::filesystem::path& folder, std::string_view component,
                                    std::optional<int> index = std::nullopt);

// Writes the header line and every file of "app" then "helper", oldest
// first, each line redacted again. Blocks on file I/O.
platform::IoResult<void> export_diagnostics(const std::filesystem::path& data_dir,
                                            const std::filesystem::path& destination);

// The line for one event before redaction: time, level, target, message and
// fields. Text-like values of names off the allow-list show "<redacted>";
// control characters in values are escaped so that no value can start a
// line of its own.
std::string format_event(const Event& event);

// The player's home folder as text, for redaction.
std::optional<std::string> home_text();

}  // namespace vantor::diagnostics
