#pragma once

// ZIP archives into a folder: stored, deflate (ISA-L) and deflate64 (ours)
// entries, each checked against its CRC-32 and sizes; and the unpacked size
// that the space estimate uses.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "download/unpack/tree_writer.h"
#include "download/unpack/zip_directory.h"

namespace vantor::unpack {

enum class EntryKind { file, directory, link };

// The kind the entry's attributes give; special Unix file types are
// archive_rejected.
std::expected<EntryKind, library::Problem> zip_entry_kind(const ZipEntry& entry);

// An entry's content, decoded by its method (stored, deflate, deflate64)
// and checked at its end: exactly the declared size, the central record's
// CRC-32, the compressed bytes used up exactly and, for an entry whose
// sizes follow its data, a data descriptor that repeats the central record.
// Any other method, or encryption, is archive_rejected. The archive, end
// and entry must outlive the source.
std::expected<std::unique_ptr<ByteSource>, library::Problem> open_zip_entry(RandomAccess& archive, const ZipEnd& end,
                                                                            const ZipEntry& entry);

// Unpacks every entry of the archive through `writer`, in central-directory
// order, and finishes it. An archive announcing more entries than the limit
// is refused before anything is written.
std::expected<void, library::Problem> unpack_zip(RandomAccess& archive, TreeWriter& writer, const Limits& limits = {});

// The ZIP archive at `archive_path` into the open folder `root_fd`.
// storage_unavailable when the archive cannot be opened.
std::expected<void, library::Problem> unpack_zip_file(const std::filesystem::path& archive_path, int root_fd,
                                                      StopCheck stop, const Limits& limits = {});

// The sum of the entries' uncompressed sizes; none for an unreadable
// archive, an entry whose sizes follow its data, or a sum past 64 bits.
std::optional<std::uint64_t> zip_unpacked_size(RandomAccess& archive);
std::optional<std::uint64_t> zip_unpacked_size(const std::filesystem::path& archive_path);

}  // namespace vantor::unpack
