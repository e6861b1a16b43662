/*
 * Reads a ZIP's structure from its end and compares the copies of each entry's data before giving
 * out an offset. read_zip_end turns the closing records into a ZipEnd, whose bounds
 * ZipDirectoryCursor and the per-entry checks then rely on, so it has to run first. The cursor
 * yields central records, and the local header and data descriptor are held against them.
 * Structural disagreement ends as archive_rejected, while a failed pread is passed up as
 * storage_unavailable.
 */
#include "download/unpack/zip_directory.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "download/unpack/zip_format.h"

namespace vantor::unpack {

namespace {

using library::Problem;

using namespace zip_format;

constexpr std::size_t end_size = 22;
constexpr std::size_t central_size = 46;
constexpr std::size_t local_size = 30;
// In a 32-bit size or offset field this value means that the real one is in the ZIP64 extra field.
constexpr std::uint32_t overflow32 = 0xffffffffu;

std::unexpected<Problem> rejected() { return std::unexpected(Problem::archive_rejected); }

// Whether [offset, offset + length) lies within [0, limit).
bool fits(std::uint64_t offset, std::uint64_t length, std::uint64_t limit) {
    // Written as a subtraction because offset + length could wrap with 64-bit values from the
    // archive. With limit 100, offset 90 and length 20, it compares 20 with 10 and fails.
    return offset <= limit && length <= limit - offset;
}

}  // namespace

std::expected<bool, Problem> apply_zip64_extra(std::span<const std::byte> extra, std::uint64_t* uncompressed,
                                               std::uint64_t* compressed, std::uint64_t* offset, bool* disk) {
    bool found = false;
    std::size_t at = 0;
    while (at < extra.size()) {
        // Each extra field starts with a 2-byte id and a 2-byte size, so one to three leftover
        // bytes cannot be a field.
        if (extra.size() - at < 4) return rejected();
        auto id = u16(extra, at);
        std::size_t size = u16(extra, at + 2);
        at += 4;
        if (extra.size() - at < size) return rejected();
        if (id == 0x0001) {
            // A second ZIP64 field would leave two candidates for the same values.
            if (found) return rejected();
            found = true;
            auto field = extra.subspan(at, size);
            std::size_t used = 0;
            for (std::uint64_t* value : {uncompressed, compressed, offset}) {
                // A value that did not overflow takes no room in the field. If only the offset
                // holds the marker, `used` is still 0 when its turn comes and it gets the first 8
                // bytes.
                if (value == nullptr || *value != overflow32) continue;
                if (field.size() - used < 8) return rejected();
                *value = u64(field, used);
                used += 8;
            }
            // On entry `*disk` says that the 16-bit disk number overflowed; afterwards it says
            // whether the real number is other than 0. Without a ZIP64 field it stays true, which
            // the caller rejects.
            if (disk != nullptr && *disk) {
                if (field.size() - used < 4) return rejected();
                *disk = u32(field, used) != 0;
            }
        }
        at += size;
    }
    return found;
}

std::expected<void, Problem> MemoryRandomAccess::read_at(std::uint64_t offset, std::span<std::byte> out) {
    if (!fits(offset, out.size(), bytes_.size())) return rejected();
    if (!out.empty()) std::memcpy(out.data(), bytes_.data() + offset, out.size());
    return {};
}

std::expected<void, Problem> FileRandomAccess::read_at(std::uint64_t offset, std::span<std::byte> out) {
    if (!fits(offset, out.size(), size_)) return rejected();
    std::size_t done = 0;
    while (done < out.size()) {
        // pread may return fewer bytes than asked, so the loop continues from `done` until `out`
        // is full.
        auto n = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(Problem::storage_unavailable);
        }
        if (n == 0) return rejected();  // the file shrank under us
        done += static_cast<std::size_t>(n);
    }
    return {};
}

std::expected<ZipEnd, Problem> read_zip_end(RandomAccess& file) {
    auto size = file.size();
    if (size < end_size) return rejected();
    // The record ends with a comment whose length is a 16-bit field, so it starts at most 22 +
    // 65535 = 65557 bytes before the end of the file.
    auto tail_size = static_cast<std::size_t>(std::min<std::uint64_t>(size, end_size + 65535));
    std::vector<std::byte> tail(tail_size);
    auto tail_start = size - tail_size;
    if (auto r = file.read_at(tail_start, tail); !r) return std::unexpected(r.error());

    // The last record whose comment reaches exactly to the end of the file.
    std::size_t at = tail_size - end_size + 1;
    bool found = false;
    // `at` starts one past the last possible position and is lowered before the body uses it, so
    // position 0 is tested too. For a 22-byte file it starts at 1 and the body sees only 0.
    while (at-- > 0) {
        if (u32(tail, at) == end_signature && at + end_size + u16(tail, at + 20) == tail_size) {
            found = true;
            break;
        }
    }
    if (!found) return rejected();
    std::span<const std::byte> record(tail.data() + at, end_size);
    std::uint64_t end_offset = tail_start + at;
    // Both disk numbers must be 0, and the entry count for this disk must equal the total.
    if (u16(record, 4) != 0 || u16(record, 6) != 0 || u16(record, 8) != u16(record, 10)) return rejected();

    ZipEnd end{u16(record, 10), u32(record, 16), u32(record, 12)};
    std::uint64_t directory_limit = end_offset;

    std::array<std::byte, 20> locator{};
    // A ZIP64 locator, if there is one, takes the 20 bytes directly before the end record.
    if (end_offset >= locator.size()) {
        if (auto r = file.read_at(end_offset - locator.size(), locator); !r) return std::unexpected(r.error());
    }
    if (end_offset >= locator.size() && u32(locator, 0) == zip64_locator_signature) {
        if (u32(locator, 4) != 0 || u32(locator, 16) > 1) return rejected();
        std::uint64_t zip64_offset = u64(locator, 8);
        std::uint64_t locator_offset = end_offset - locator.size();
        std::array<std::byte, 56> zip64{};
        // The ZIP64 record has to end at or before its locator, which also keeps the read inside
        // the file.
        if (!fits(zip64_offset, zip64.size(), locator_offset)) return rejected();
        if (auto r = file.read_at(zip64_offset, zip64); !r) return std::unexpected(r.error());
        if (u32(zip64, 0) != zip64_end_signature || u32(zip64, 16) != 0 || u32(zip64, 20) != 0 ||
            u64(zip64, 24) != u64(zip64, 32))
            return rejected();
        // The ZIP64 record replaces all three classic values together, and the directory must now
        // end before that record.
        end = ZipEnd{u64(zip64, 32), u64(zip64, 48), u64(zip64, 40)};
        directory_limit = zip64_offset;
    }
    if (!fits(end.directory_offset, end.directory_size, directory_limit)) return rejected();
    // Every central record takes at least 46 bytes: a count the directory
    // cannot hold is a lie.
    if (end.entry_count > end.directory_size / central_size) return rejected();
    return end;
}

// Makes `need` bytes from `offset` available in buffer_, at index offset - buffer_offset_. A
// refill may reallocate or overwrite the buffer, so spans taken earlier must not be used
// afterwards.
std::expected<void, Problem> ZipDirectoryCursor::fill(std::uint64_t offset, std::size_t need) {
    if (offset >= buffer_offset_ && offset - buffer_offset_ <= buffer_size_ &&
        buffer_size_ - (offset - buffer_offset_) >= need)
        return {};
    std::uint64_t limit = end_.directory_offset + end_.directory_size;
    if (!fits(offset, need, limit)) return rejected();
    // Reads ahead up to 8192 bytes so that small records share one read. A larger record grows the
    // buffer, at most to 46 + 3 * 65535 = 196651 bytes.
    auto size = static_cast<std::size_t>(std::min<std::uint64_t>(std::max<std::size_t>(need, 8192), limit - offset));
    if (buffer_.size() < size) buffer_.resize(size);
    if (auto r = file_.read_at(offset, std::span(buffer_.data(), size)); !r) return r;
    buffer_offset_ = offset;
    buffer_size_ = size;
    return {};
}

std::expected<bool, Problem> ZipDirectoryCursor::next(ZipEntry& entry) {
    if (seen_ == end_.entry_count) {
        if (offset_ != end_.directory_offset + end_.directory_size) return rejected();
        return false;
    }
    // The fixed 46 bytes come first because they hold the three lengths that give the full record
    // size.
    if (auto r = fill(offset_, central_size); !r) return std::unexpected(r.error());
    auto head = std::span<const std::byte>(buffer_.data() + (offset_ - buffer_offset_), central_size);
    if (u32(head, 0) != central_signature) return rejected();
    std::size_t name_size = u16(head, 28);
    std::size_t extra_size = u16(head, 30);
    std::size_t comment_size = u16(head, 32);
    std::size_t record_size = central_size + name_size + extra_size + comment_size;
    if (auto r = fill(offset_, record_size); !r) return std::unexpected(r.error());
    // Taken afresh from the buffer, since the second fill may have moved the bytes `head` pointed
    // to.
    auto record = std::span<const std::byte>(buffer_.data() + (offset_ - buffer_offset_), record_size);

    entry.made_by = u16(record, 4);
    entry.flags = u16(record, 8);
    entry.method = u16(record, 10);
    entry.crc32 = u32(record, 16);
    entry.compressed_size = u32(record, 20);
    entry.uncompressed_size = u32(record, 24);
    entry.external_attributes = u32(record, 38);
    entry.local_header_offset = u32(record, 42);
    entry.name.assign(reinterpret_cast<const char*>(record.data() + central_size), name_size);
    // 0xffff defers the disk number to the ZIP64 extra field; any other value except 0 is refused
    // at once.
    bool other_disk = u16(record, 34) == 0xffff;
    if (u16(record, 34) != 0 && !other_disk) return rejected();
    auto zip64 = apply_zip64_extra(record.subspan(central_size + name_size, extra_size), &entry.uncompressed_size,
                                   &entry.compressed_size, &entry.local_header_offset, &other_disk);
    if (!zip64) return std::unexpected(zip64.error());
    if (other_disk) return rejected();
    entry.zip64 = *zip64;
    // The cursor advances only once the record has passed every check.
    offset_ += record_size;
    ++seen_;
    return true;
}

std::expected<std::uint64_t, Problem> zip_entry_data_offset(RandomAccess& file, const ZipEnd& end,
                                                            const ZipEntry& entry) {
    std::array<std::byte, local_size> head{};
    if (!fits(entry.local_header_offset, head.size(), end.directory_offset)) return rejected();
    if (auto r = file.read_at(entry.local_header_offset, head); !r) return std::unexpected(r.error());
    if (u32(head, 0) != local_signature) return rejected();
    std::uint16_t flags = u16(head, 6);
    // Bits 0 and 6 mark encryption and bit 3 puts the sizes after the data; the two headers must
    // agree on these. Other flag bits may differ.
    constexpr std::uint16_t compared_flags = 0x0001 | 0x0008 | 0x0040;
    if ((flags & compared_flags) != (entry.flags & compared_flags) || u16(head, 8) != entry.method) return rejected();
    std::size_t name_size = u16(head, 26);
    std::size_t extra_size = u16(head, 28);
    std::uint64_t variable_offset = entry.local_header_offset + local_size;
    // Equal name lengths are established here, so the memcmp below stays within both names.
    if (name_size != entry.name.size() || !fits(variable_offset, name_size + extra_size, end.directory_offset))
        return rejected();
    std::vector<std::byte> variable(name_size + extra_size);
    if (auto r = file.read_at(variable_offset, variable); !r) return std::unexpected(r.error());
    if (name_size > 0 && std::memcmp(variable.data(), entry.name.data(), name_size) != 0) return rejected();

    // With sizes in a descriptor, the local CRC and sizes are not compared here;
    // check_data_descriptor compares the trailing copy instead.
    if (!entry.sizes_in_descriptor()) {
        std::uint64_t compressed = u32(head, 18);
        std::uint64_t uncompressed = u32(head, 22);
        // The local header has no offset or disk number, hence the two null pointers.
        auto zip64 =
            apply_zip64_extra(std::span(variable).subspan(name_size), &uncompressed, &compressed, nullptr, nullptr);
        if (!zip64) return std::unexpected(zip64.error());
        if (u32(head, 14) != entry.crc32 || compressed != entry.compressed_size ||
            uncompressed != entry.uncompressed_size)
            return rejected();
    }
    // A header at 1000 with an 8-byte name and 20 bytes of extra fields puts the data at 1000 + 30
    // + 28 = 1058.
    std::uint64_t data_offset = variable_offset + name_size + extra_size;
    if (!fits(data_offset, entry.compressed_size, end.directory_offset)) return rejected();
    return data_offset;
}

std::expected<void, Problem> check_data_descriptor(RandomAccess& file, const ZipEnd& end, const ZipEntry& entry,
                                                   std::uint64_t offset) {
    // The longest form is 24 bytes: signature 4, CRC 4 and two 8-byte sizes.
    std::array<std::byte, 24> bytes{};
    // Comparing first keeps the subtraction from wrapping when `offset` lies past the directory's
    // start.
    std::size_t available =
        offset <= end.directory_offset
            ? static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), end.directory_offset - offset))
            : 0;
    // The shortest form, without signature and with 32-bit sizes, takes 12 bytes.
    if (available < 12) return rejected();
    if (auto r = file.read_at(offset, std::span(bytes.data(), available)); !r) return std::unexpected(r.error());
    auto view = std::span<const std::byte>(bytes.data(), available);
    // With or without its signature, with 32- or 64-bit sizes: whichever
    // form is there must repeat the central record.
    for (std::size_t start : {std::size_t{4}, std::size_t{0}}) {
        // A failed match with the signature still falls through to start 0, because the CRC itself
        // may happen to equal the signature.
        if (start == 4 && u32(view, 0) != descriptor_signature) continue;
        for (std::size_t width : {std::size_t{8}, std::size_t{4}}) {
            // Skips forms that would run into the directory. With 16 bytes available and start 4,
            // 64-bit sizes need 24 and are passed over, while 32-bit sizes need exactly 16.
            if (start + 4 + 2 * width > available) continue;
            std::uint64_t compressed = width == 8 ? u64(view, start + 4) : u32(view, start + 4);
            std::uint64_t uncompressed = width == 8 ? u64(view, start + 4 + width) : u32(view, start + 4 + width);
            if (u32(view, start) == entry.crc32 && compressed == entry.compressed_size &&
                uncompressed == entry.uncompressed_size)
                return {};
        }
    }
    return rejected();
}

}  // namespace vantor::unpack
