#pragma once

// A downloaded game archive (ZIP or gzip-compressed tar) unpacked into a
// fresh temporary folder and put in place as "<hex>.game". Blocking file
// work, for the blocking pool.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>

#include "download/unpack/copy.h"
#include "library/release_check.h"

namespace vantor::unpack {

// Unpacks the archive into the temporary folder: storage_unavailable when
// it cannot be opened, archive_rejected for an archive that cannot be read
// or breaks the unpacking rules, cancelled once the stop flag is up.
std::optional<Problem> unpack_job(const std::filesystem::path& archive, library::ArchiveKind kind,
                                  const UnpackDir& folder, const StopFlag& stop);

// The whole sequence in `content_dir`: a "<hex>.unpack-" folder, the
// unpack, a stop check, the swap into "<hex>.game". On any failure the
// temporary folder is gone and "<hex>.game" is as it was.
std::optional<Problem> unpack_into_place(const std::filesystem::path& archive, library::ArchiveKind kind,
                                         const std::filesystem::path& content_dir, std::string_view hex,
                                         const StopFlag& stop);

// The sum of a ZIP archive's uncompressed entry sizes; none for any other
// kind, an unreadable archive, sizes kept after the data, or a sum past
// 64 bits.
std::optional<std::uint64_t> zip_unpacked_size(const std::filesystem::path& archive, library::ArchiveKind kind);

// Each existing parent of the '/'-separated `relative` below `root` must be
// a real folder (not a link): archive_rejected otherwise; storage_unavailable
// when one cannot be examined or `root` cannot be opened.
std::expected<void, Problem> check_entry_parents(const std::filesystem::path& root, std::string_view relative);

}  // namespace vantor::unpack
