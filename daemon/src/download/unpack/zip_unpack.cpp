/*
 * Walks a ZIP archive's central directory and hands its entries to a TreeWriter as folders, files
 * or links. Compressed bytes flow from the archive through a range reader and a method decoder
 * into a checking source, which counts and checksums what comes out and gives its verdict on the
 * read that finds the end. A consumer must therefore read until it gets zero bytes before it takes
 * the content as good. The first problem ends the walk, and the writer is finished only after the
 * last entry. The size estimate walks the same directory without decoding anything.
 */
#include "download/unpack/zip_unpack.h"

#include <fcntl.h>
#include <isa-l/crc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <memory>

#include "download/unpack/entry_decoder.h"
#include "download/unpack/zip_format.h"
#include "paths/paths.h"
#include "platform/unique_fd.h"
#include "text/utf8.h"

namespace vantor::unpack {

namespace {

using library::Problem;

std::unexpected<Problem> rejected() { return std::unexpected(Problem::archive_rejected); }

using namespace zip_format;

// A byte range of the archive.
class RangeSource final : public ByteSource {
public:
    RangeSource(RandomAccess& file, std::uint64_t offset, std::uint64_t size)
        : file_(file), offset_(offset), left_(size) {}
    std::expected<std::size_t, Problem> read(std::span<std::byte> out) override {
        // Clamped to the bytes left, so a decoder that asks for more sees the end of its input and
        // not the next record of the archive.
        auto n = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), left_));
        if (n == 0) return 0;
        if (auto r = file_.read_at(offset_, out.first(n)); !r) return std::unexpected(r.error());
        // The position moves only after a successful read, so `offset_ + left_` stays at the end
        // of the range.
        offset_ += n;
        left_ -= n;
        return n;
    }

private:
    RandomAccess& file_;
    std::uint64_t offset_;
    std::uint64_t left_;
};

// Decoded content of one entry, checked as it is read. It holds references to the archive, the end
// record and the entry, and the data offset must already point past the local header.
class EntrySource final : public ByteSource {
public:
    EntrySource(RandomAccess& file, const ZipEnd& end, const ZipEntry& entry, std::uint64_t data_offset)
        : file_(file),
          end_(end),
          entry_(entry),
          data_offset_(data_offset),
          range_(file, data_offset, entry.compressed_size),
          decoder_(entry.method, range_) {}

    std::expected<std::size_t, Problem> read(std::span<std::byte> out) override {
        // After a passed check, further reads return the end at once and do not run the check
        // again.
        if (checked_) return 0;
        auto got = decoder_.read(out);
        if (!got) return got;
        // `size_` never exceeds the declared size, so the subtraction cannot wrap. With 10 bytes
        // declared and 8 already delivered, a read of 3 is refused because only 2 remain; output
        // beyond the declared size is thus stopped as it appears.
        if (*got > entry_.uncompressed_size - size_) return rejected();
        size_ += *got;
        crc_ = crc32_gzip_refl(crc_, reinterpret_cast<const unsigned char*>(out.data()), *got);
        // Zero bytes mean the end only when there was room for some; an empty buffer must not
        // trigger the check halfway through.
        if (*got == 0 && !out.empty()) {
            if (auto r = check_end(); !r) return std::unexpected(r.error());
            checked_ = true;
        }
        return got;
    }

private:
    std::expected<void, Problem> check_end() {
        if (size_ != entry_.uncompressed_size || crc_ != entry_.crc32) return rejected();
        // The size and CRC can be right while compressed bytes are left over, so the decoder is
        // also asked whether it consumed its whole range.
        auto used_up = decoder_.input_used_up();
        if (!used_up) return std::unexpected(used_up.error());
        if (!*used_up) return rejected();
        if (entry_.sizes_in_descriptor())
            return check_data_descriptor(file_, end_, entry_, data_offset_ + entry_.compressed_size);
        return {};
    }

    RandomAccess& file_;
    const ZipEnd& end_;
    const ZipEntry& entry_;
    std::uint64_t data_offset_;
    // Declared before `decoder_`, which is built with a reference to it; members are initialised
    // in this order.
    RangeSource range_;
    EntryDecoder decoder_;
    std::uint64_t size_ = 0;
    // ISA-L's CRC-32 (the ZIP one) runs several times as fast as zlib's.
    std::uint32_t crc_ = 0;
    bool checked_ = false;
};

}  // namespace

std::expected<EntryKind, Problem> zip_entry_kind(const ZipEntry& entry) {
    constexpr std::uint16_t unix_host = 3;
    // Unix-made archives, and 7-Zip's flag for a Unix mode beside the DOS
    // attributes, carry the mode in the upper half.
    bool has_mode = (entry.made_by >> 8) == unix_host || (entry.external_attributes & 0x8000u) != 0;
    // Without a mode the value is zero, and only the DOS directory bit and the name decide. For
    // example, attributes 0x81a40000 from a Unix host give mode 0x81a4, a regular file with
    // permissions 0644.
    std::uint32_t mode = has_mode ? entry.external_attributes >> 16 : 0;
    // Tested before the directory rules, so a link stays a link even if its name ends in a slash.
    if (mode != 0 && (mode & 0xf000u) == 0xa000u) return EntryKind::link;
    bool directory = (entry.external_attributes & 0x10u) != 0 || (mode & 0xf000u) == 0x4000u ||
                     entry.name.ends_with('/') || entry.name.ends_with('\\');
    if (directory) return EntryKind::directory;
    // A regular file's type, 0x8000, has none of these three bits, and neither has a mode without
    // a type. Fifos (0x1000), devices (0x2000, 0x6000) and sockets (0xc000) each have at least one
    // and are refused.
    if (mode != 0 && (mode & 0x7000u) != 0) return rejected();
    return EntryKind::file;
}

namespace {

std::expected<void, Problem> unpack_entry(RandomAccess& archive, const ZipEnd& end, const ZipEntry& entry,
                                          TreeWriter& writer) {
    if (auto r = writer.check_stop(); !r) return r;
    // The name must be text before any rule looks at it, skipped or not.
    if (!text::is_valid_utf8(entry.name)) return rejected();
    auto path = paths::normalize_archive_entry(entry.name);
    if (!path) return std::unexpected(path.error());
    // The name is valid but leaves no path to write. The writer is told the declared size, and the
    // entry is neither classified nor opened.
    if (!*path) return writer.skipped(entry.uncompressed_size);
    const auto components = path_components(**path);

    auto kind = zip_entry_kind(entry);
    if (!kind) return std::unexpected(kind.error());
    // Opened for folders too, so an encrypted folder entry or one with another method is refused
    // even though its content is not read.
    auto content = open_zip_entry(archive, end, entry);
    if (!content) return std::unexpected(content.error());
    switch (*kind) {
    case EntryKind::directory: return writer.directory(components);
    case EntryKind::file: return writer.file(components, **content);
    case EntryKind::link: {
        // A link's target is the entry's content. It is passed on with its length, so it needs no
        // terminator, and at most 1025 bytes are taken.
        std::array<std::byte, 1025> target{};
        auto got = read_full(**content, target);
        if (!got) return std::unexpected(got.error());
        return writer.link(std::string_view(reinterpret_cast<const char*>(target.data()), *got));
    }
    }
    return rejected();
}

}  // namespace

std::expected<std::unique_ptr<ByteSource>, Problem> open_zip_entry(RandomAccess& archive, const ZipEnd& end,
                                                                   const ZipEntry& entry) {
    if (entry.encrypted()) return rejected();
    if (entry.method != method_stored && entry.method != method_deflate && entry.method != method_deflate64)
        return rejected();
    // Stored data is a plain copy, so two different sizes contradict each other.
    if (entry.method == method_stored && entry.compressed_size != entry.uncompressed_size) return rejected();
    auto data_offset = zip_entry_data_offset(archive, end, entry);
    if (!data_offset) return std::unexpected(data_offset.error());
    return std::make_unique<EntrySource>(archive, end, entry, *data_offset);
}

std::expected<void, Problem> unpack_zip(RandomAccess& archive, TreeWriter& writer, const Limits& limits) {
    auto end = read_zip_end(archive);
    if (!end) return std::unexpected(end.error());
    // The announced count is checked first, before the cursor reads any entry.
    if (end->entry_count > limits.max_entries) return rejected();
    ZipDirectoryCursor cursor(archive, *end);
    ZipEntry entry;
    for (;;) {
        auto more = cursor.next(entry);
        if (!more) return std::unexpected(more.error());
        if (!*more) break;
        if (auto r = unpack_entry(archive, *end, entry, writer); !r) return r;
    }
    return writer.finish();
}

std::expected<void, Problem> unpack_zip_file(const std::filesystem::path& archive_path, int root_fd, StopCheck stop,
                                             const Limits& limits) {
    // Declared before `archive`, which works on the raw descriptor, so the descriptor is closed
    // last.
    platform::UniqueFd fd;
    std::uint64_t size = 0;
    if (!open_archive(archive_path, fd, size)) return std::unexpected(Problem::storage_unavailable);
    FileRandomAccess archive(fd.get(), size);
    TreeWriter writer(root_fd, std::move(stop), limits);
    return unpack_zip(archive, writer, limits);
}

std::optional<std::uint64_t> zip_unpacked_size(RandomAccess& archive) {
    auto end = read_zip_end(archive);
    if (!end) return std::nullopt;
    ZipDirectoryCursor cursor(archive, *end);
    ZipEntry entry;
    std::uint64_t sum = 0;
    for (;;) {
        auto more = cursor.next(entry);
        if (!more) return std::nullopt;
        if (!*more) return sum;
        // One entry without a size up front makes the whole sum unknown. The second test compares
        // with the room left, because adding first could wrap to a small sum.
        if (entry.sizes_in_descriptor() || entry.uncompressed_size > UINT64_MAX - sum) return std::nullopt;
        sum += entry.uncompressed_size;
    }
}

std::optional<std::uint64_t> zip_unpacked_size(const std::filesystem::path& archive_path) {
    platform::UniqueFd fd;
    std::uint64_t size = 0;
    if (!open_archive(archive_path, fd, size)) return std::nullopt;
    FileRandomAccess archive(fd.get(), size);
    return zip_unpacked_size(archive);
}

}  // namespace vantor::unpack
