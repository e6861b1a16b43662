#pragma once

// Gzip-compressed tar archives into a folder: the gzip stream decoded by
// ISA-L, the tar entries read by the streaming tar reader and written by the
// tree writer. Files, folders and links are entry kinds; hard links,
// devices, fifos, sparse files and anything else reject the archive.

#include <expected>
#include <filesystem>

#include "download/unpack/tree_writer.h"

namespace vantor::unpack {

// The entries of an uncompressed tar stream through `writer` (which holds
// the limits), then what follows the end blocks read to the end of the
// stream (so that a gzip trailer below is checked), then the writer
// finished.
std::expected<void, library::Problem> unpack_tar(ByteSource& tar, TreeWriter& writer);

// The same below a gzip stream.
std::expected<void, library::Problem> unpack_tar_gz(ByteSource& compressed, TreeWriter& writer);

// The tar.gz archive at `archive_path` into the open folder `root_fd`.
// storage_unavailable when the archive cannot be opened.
std::expected<void, library::Problem> unpack_tar_gz_file(const std::filesystem::path& archive_path, int root_fd,
                                                         StopCheck stop, const Limits& limits = {});

}  // namespace vantor::unpack
