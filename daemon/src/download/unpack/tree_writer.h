#pragma once

// Writes an archive's entries into the temporary install folder under the
// unpacking rules: entry and byte limits, no entry through a link or file,
// no file written twice, links only collected (they reject the archive at
// the end), stop seen before every entry and every 256 KiB block. Every
// path is opened relative to the folder's descriptor without following
// links, and files are created exclusively.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "download/unpack/byte_source.h"
#include "library/records.h"
#include "platform/unique_fd.h"

namespace vantor::unpack {

// True once the install task's stop signal is raised.
using StopCheck = std::function<bool()>;

struct Limits {
    std::uint64_t max_entries = 200'000;
    std::uint64_t max_bytes = 68'719'476'736;  // 64 GiB
};

inline constexpr std::size_t copy_block_size = 262'144;

// The components of a '/'-separated relative path, as the entry-name rule
// gives it.
std::vector<std::string> path_components(std::string_view path);

// Each existing parent of `components` below the root must be a real
// folder (not a link): archive_rejected otherwise; storage_unavailable when
// one cannot be examined.
std::expected<void, library::Problem> check_entry_parents(int root_fd, std::span<const std::string> components);

class FileFlusher;

class TreeWriter {
public:
    // `root_fd` is the open temporary folder; it stays the caller's.
    TreeWriter(int root_fd, StopCheck stop, Limits limits = {});
    ~TreeWriter();
    TreeWriter(const TreeWriter&) = delete;
    TreeWriter& operator=(const TreeWriter&) = delete;

    // cancelled when the stop signal is set.
    std::expected<void, library::Problem> check_stop() const;

    // An entry passed over: counted, its declared size added.
    std::expected<void, library::Problem> skipped(std::uint64_t declared_size);
    std::expected<void, library::Problem> directory(std::span<const std::string> path);
    // Copies `content` to a new file; the source's own failures end it.
    std::expected<void, library::Problem> file(std::span<const std::string> path, ByteSource& content);
    // A link entry: its target is checked and set aside.
    std::expected<void, library::Problem> link(std::string_view target);
    // After the last entry: the archive must have held a file or folder and
    // no link; everything written is then synced to disk.
    std::expected<void, library::Problem> finish();

    std::uint64_t entries() const { return entries_; }
    std::uint64_t bytes() const { return bytes_; }

private:
    std::expected<void, library::Problem> count_entry();
    std::expected<void, library::Problem> add_bytes(std::uint64_t n);
    // Opens (creating what is missing) the folder `components` below root.
    std::expected<int, library::Problem> open_folder(std::span<const std::string> components);

    int root_fd_;
    StopCheck stop_;
    Limits limits_;
    std::uint64_t entries_ = 0;
    std::uint64_t bytes_ = 0;
    std::uint64_t written_ = 0;
    std::uint64_t links_ = 0;
    std::vector<std::byte> block_;
    // The last folder opened, kept for the files that follow in it.
    std::vector<std::string> open_path_;
    platform::UniqueFd open_fd_;
    // Flushes and syncs the written files off the writing thread.
    std::unique_ptr<FileFlusher> flusher_;
    // Every folder this writer made, below the root.
    std::vector<std::string> made_folders_;
};

}  // namespace vantor::unpack
