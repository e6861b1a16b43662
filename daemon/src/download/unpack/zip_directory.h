#pragma once

// The ZIP central directory (with ZIP64), read entry by entry through a
// small buffer so that 200,000 entries cost no more memory than one, and
// the local header and data descriptor checks of one entry. Pure: the bytes
// come through a RandomAccess, a file or memory.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "library/records.h"

namespace vantor::unpack {

class RandomAccess {
public:
    virtual ~RandomAccess() = default;
    virtual std::uint64_t size() const = 0;
    // Reads exactly out.size() bytes at `offset`; a short file is
    // archive_rejected, a failed read storage_unavailable.
    virtual std::expected<void, library::Problem> read_at(std::uint64_t offset, std::span<std::byte> out) = 0;
};

class MemoryRandomAccess final : public RandomAccess {
public:
    explicit MemoryRandomAccess(std::span<const std::byte> bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    std::expected<void, library::Problem> read_at(std::uint64_t offset, std::span<std::byte> out) override;

private:
    std::span<const std::byte> bytes_;
};

// An open file read with pread; the descriptor stays the caller's.
class FileRandomAccess final : public RandomAccess {
public:
    FileRandomAccess(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    std::uint64_t size() const override { return size_; }
    std::expected<void, library::Problem> read_at(std::uint64_t offset, std::span<std::byte> out) override;

private:
    int fd_;
    std::uint64_t size_;
};

struct ZipEntry {
    std::string name;  // as stored
    std::uint16_t made_by = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc32 = 0;
    std::uint32_t external_attributes = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t uncompressed_size = 0;
    std::uint64_t local_header_offset = 0;
    // Whether the sizes or offset came from a ZIP64 extra field.
    bool zip64 = false;

    bool encrypted() const { return (flags & 0x0001u) != 0 || (flags & 0x0040u) != 0; }
    bool sizes_in_descriptor() const { return (flags & 0x0008u) != 0; }
};

struct ZipEnd {
    std::uint64_t entry_count = 0;
    std::uint64_t directory_offset = 0;
    std::uint64_t directory_size = 0;
};

// Applies the ZIP64 extra field (0x0001) found among a central or local
// record's extra fields: each 32-bit field given that overflowed is
// replaced, in order, by a 64-bit one. Whether the field was there.
std::expected<bool, library::Problem> apply_zip64_extra(std::span<const std::byte> extra, std::uint64_t* uncompressed,
                                                        std::uint64_t* compressed, std::uint64_t* offset, bool* disk);

// Finds the end-of-central-directory record (and its ZIP64 form where the
// classic fields overflow). A missing or inconsistent record, more than one
// disk, or a directory outside the file is archive_rejected.
std::expected<ZipEnd, library::Problem> read_zip_end(RandomAccess& file);

// Walks the central directory in order.
class ZipDirectoryCursor {
public:
    ZipDirectoryCursor(RandomAccess& file, const ZipEnd& end) : file_(file), end_(end), offset_(end.directory_offset) {}

    // The next entry, or false after the last. A damaged record, or a
    // directory whose records do not fill it exactly to the announced
    // count, is archive_rejected.
    std::expected<bool, library::Problem> next(ZipEntry& entry);

private:
    std::expected<void, library::Problem> fill(std::uint64_t offset, std::size_t need);
    RandomAccess& file_;
    ZipEnd end_;
    std::uint64_t offset_;
    std::uint64_t seen_ = 0;
    std::vector<std::byte> buffer_ = std::vector<std::byte>(8192);
    std::uint64_t buffer_offset_ = 0;
    std::size_t buffer_size_ = 0;
};

// Checks an entry's local header against its central record and answers the
// file offset of its data. The data must end before the central directory.
std::expected<std::uint64_t, library::Problem> zip_entry_data_offset(RandomAccess& file, const ZipEnd& end,
                                                                     const ZipEntry& entry);

// For an entry whose sizes follow its data: the data descriptor at `offset`
// (just after the data) must repeat the central record's CRC and sizes.
std::expected<void, library::Problem> check_data_descriptor(RandomAccess& file, const ZipEnd& end,
                                                            const ZipEntry& entry, std::uint64_t offset);

}  // namespace vantor::unpack
