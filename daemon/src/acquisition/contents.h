#pragma once

// What lies in a contents folder: content files HEX.KIND and install
// folders HEX.game (or HEX.unpack-..., an unpack under way), named by the
// build they belong to; which of them a release keeps, whether a release's
// build is there, what a clean-up would free, and the clean-up itself.
// Entries are examined without following links.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "library/game_contents.h"
#include "library/release_records.h"
#include "platform/unique_fd.h"

namespace vantor::acquisition {

using library::GameContents;
using library::Installation;
using library::Problem;

// "64 hex digits" "." one of download.part, download, pck.part, pck,
// archive.part, archive, exe, runtime.
bool is_content_file_name(std::string_view name);
// "64 hex digits" followed by ".game", or ".unpack-" and any suffix (none too).
bool is_install_folder_name(std::string_view name);

std::filesystem::path content_path(const GameContents& contents, std::string_view hex, std::string_view kind);
std::filesystem::path install_dir_path(const GameContents& contents, std::string_view hex);

// Whether the release's build is complete in the folder: its install
// folder, or a receipt's pack and runtime archive at their exact lengths.
bool has_downloaded_build(const GameContents& contents, const Installation& release);

// The names that belong to the releases; absent entries are skipped.
std::set<std::string> content_keep_set(std::span<const std::optional<Installation>> releases);

struct FolderBytes {
    std::uint64_t used = 0;
    std::uint64_t reclaimable = 0;
};
// The bytes of every content file and install folder, and of those that
// belong to none of the releases.
std::expected<FolderBytes, Problem> reclaimable_bytes(const GameContents& contents,
                                                      std::span<const std::optional<Installation>> releases);
// Whether HEX.KIND is a plain file (not a link) of exactly `size` bytes.
bool part_is_complete(const std::filesystem::path& folder, std::string_view hex, std::string_view kind,
                      std::uint64_t size);
// 0 when HEX.KIND is complete; else `size` less what HEX.KIND.part holds
// (all of it when the partial file is missing or no plain file).
std::uint64_t part_bytes_remaining(const std::filesystem::path& folder, std::string_view hex, std::string_view kind,
                                   std::uint64_t size);

// The bytes of the release that lie downloaded in the folder, counted as
// its download's progress counts them: a runtime archive first, the pack on
// top; a store download's whole size once its install folder is there,
// unless that folder is what a `repair` replaces: a repair's download never
// counts whole, as nothing is replaced before its unpack has ended.
std::uint64_t bytes_held(const GameContents& contents, const Installation& release, bool repair);

// The bytes acquiring the release still needs in the folder: what is left
// to download plus room to unpack or prepare it; `force` counts a build
// that is already there. invalid_release for a receipt without an archive
// digest or a download whose name is no known archive.
std::expected<std::uint64_t, Problem> bytes_needed(const GameContents& contents, const Installation& release,
                                                   bool force);
// Deletes the release's partial download files, each only when it is a
// plain file; the first failure ends it and leaves the rest.
std::expected<void, Problem> remove_partial_files(const GameContents& contents, const Installation& release);
// Deletes HEX.download when it is a plain file; failures are ignored. The
// file's descriptor comes back (none when nothing was removed): its blocks
// and cached pages are freed when that closes, which nobody need wait for.
platform::UniqueFd remove_download_file(const GameContents& contents, std::string_view hex);

// Removes what belongs to none of the releases, after a complete walk.
std::expected<void, Problem> clean_content_dir(const GameContents& contents,
                                               std::span<const std::optional<Installation>> releases);

}  // namespace vantor::acquisition
