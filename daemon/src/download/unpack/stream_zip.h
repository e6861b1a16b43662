#pragma once

// A ZIP archive unpacked from its local headers, in file order, while it
// downloads; and the check, once the archive is verified, that its central
// directory lists exactly what was unpacked, entry by entry. Only then does
// the result stand for the unpack from the central directory: that one
// decides what the archive holds. Anything this reader does not follow
// (encryption, other methods, a stored entry whose size follows its data)
// ends it; the caller then unpacks the ordinary way.

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "download/unpack/stream_source.h"
#include "download/unpack/tree_writer.h"
#include "download/unpack/zip_directory.h"

namespace vantor::unpack {

struct StreamedEntry {
    enum class Role : std::uint8_t { skipped, directory, file };
    std::string name;  // as stored
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t uncompressed_size = 0;
    std::uint64_t local_header_offset = 0;
    std::uint64_t data_offset = 0;
    Role role = Role::file;
};

struct StreamedZip {
    std::vector<StreamedEntry> entries;
    // Where the local entries stopped: the central directory must start here.
    std::uint64_t entries_end = 0;
};

// Unpacks every local entry through `writer` and finishes it (so all is
// synced). `on_bytes` hears of every block of file content written.
std::expected<StreamedZip, library::Problem> stream_zip(GrowingFileSource& source, TreeWriter& writer,
                                                        const std::function<void(std::uint64_t)>& on_bytes = {});

// Whether the archive's central directory lists the streamed entries, in
// the same order with the same names, flags, methods, CRCs, sizes and
// offsets, gives each the kind it was unpacked as, and passes the local
// header and data descriptor checks of the ordinary unpack.
bool zip_agrees(RandomAccess& archive, const StreamedZip& streamed, const Limits& limits = {});

}  // namespace vantor::unpack
