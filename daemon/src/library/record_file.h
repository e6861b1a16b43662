#pragma once

// Small JSON record files in the data directory: replaced whole through a
// synced temporary file, read back with a size cap, never through a link.
// Every failure is the one storage problem; a file that cannot be read is
// reported and left as it is.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "json/codec.h"
#include "library/records.h"
#include "platform/unique_fd.h"

namespace vantor::library {

// The largest record file read or written.
inline constexpr std::size_t kRecordFileLimit = 2'097'152;

template <typename T>
using Stored = std::expected<T, Problem>;

// Whether a write must outlive the machine's crash, or only the writer's:
// a record whose every entry a new boot voids needs no sync.
enum class Durability : std::uint8_t { synced, this_boot };

// Writes the bytes to a new temporary file beside the target, syncs it
// (unless it is for this boot only) and renames it over the target; on
// failure the target is unchanged and the temporary file is gone.
Stored<void> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                   Durability durability = Durability::synced);

// Creates the folder (0700, with its missing parents) unless it exists, and
// proves that the absolute path names a real folder, not a link.
Stored<void> ensure_real_directory(const std::filesystem::path& dir);

// Opens a regular file for reading (and writing, made 0600 when missing,
// never truncated), never through a link and without waiting on a fifo; the
// error is the errno (EISDIR, ELOOP, EINVAL for anything but a regular file).
std::expected<platform::UniqueFd, int> open_regular_file(const std::filesystem::path& path, bool writable = false);

// A regular file's whole content, at most `kRecordFileLimit` bytes; none
// when nothing is there.
Stored<std::optional<std::string>> read_record_bytes(const std::filesystem::path& path);

// The record a file holds, none when there is no file. Only white space
// may follow the record.
template <typename T>
Stored<std::optional<T>> read_record_file(const std::filesystem::path& path) {
    auto bytes = read_record_bytes(path);
    if (!bytes) return std::unexpected(bytes.error());
    if (!*bytes) return std::optional<T>{};
    auto record = json::read_text<T>(**bytes);
    if (!record) return std::unexpected(Problem::storage_unavailable);
    return std::optional<T>{std::move(*record)};
}

// Compact JSON, refused above `kRecordFileLimit` bytes before anything is
// written.
template <typename T>
Stored<void> write_record_file(const std::filesystem::path& path, const T& record) {
    const std::string bytes = json::to_json(record);
    if (bytes.size() > kRecordFileLimit) return std::unexpected(Problem::storage_unavailable);
    return write_file_atomically(path, bytes);
}

}  // namespace vantor::library
