/*
 * Unpacks a ZIP in one forward pass, then compares the result with the central directory. For each
 * local header, stream_zip records an entry and stream_entry decides its role; file content is
 * pulled by the tree writer through EntryContent, which decodes, counts and checks it on the way.
 * The source must stand exactly at the next header after each entry, so bytes the decoder took too
 * many are given back by rewinding. zip_agrees runs afterwards on the recorded entries and needs
 * random access to the archive.
 */
#include "download/unpack/stream_zip.h"

#include <isa-l/crc.h>

#include <array>
#include <functional>

#include "download/unpack/entry_decoder.h"
#include "download/unpack/zip_format.h"
#include "download/unpack/zip_unpack.h"
#include "paths/paths.h"
#include "text/utf8.h"

namespace vantor::unpack {

namespace {

using library::Problem;

using namespace zip_format;

// Anything this reader does not follow, or a fault: the speculation ends.
std::unexpected<Problem> odd() { return std::unexpected(Problem::archive_rejected); }

// Running short makes the archive odd, while the source's own problem, such as cancelled, is
// passed on unchanged.
std::expected<void, Problem> read_exact(ByteSource& source, std::span<std::byte> out) {
    auto got = read_full(source, out);
    if (!got) return std::unexpected(got.error());
    if (*got != out.size()) return odd();
    return {};
}

// At most `left` more bytes of the source.
class Bounded final : public ByteSource {
public:
    Bounded(ByteSource& input, std::uint64_t left) : input_(input), left_(left) {}
    std::expected<std::size_t, Problem> read(std::span<std::byte> out) override {
        // Once the bound is reached the input is not touched, so an entry's end never waits for
        // bytes that come after it.
        auto n = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), left_));
        if (n == 0) return 0;
        auto got = input_.read(out.first(n));
        if (got) left_ -= *got;
        return got;
    }
    std::uint64_t left() const { return left_; }

private:
    ByteSource& input_;
    std::uint64_t left_;
};

// Passes the source on, counting what it gives.
class Counted final : public ByteSource {
public:
    explicit Counted(ByteSource& input) : input_(input) {}
    std::expected<std::size_t, Problem> read(std::span<std::byte> out) override {
        auto got = input_.read(out);
        if (got) count_ += *got;
        return got;
    }
    std::uint64_t count() const { return count_; }

private:
    ByteSource& input_;
    std::uint64_t count_ = 0;
};

// The loop ends by the bound, so a read of 0 inside it means the source ended early. Skipping
// 20000 bytes takes reads of at most 8192, 8192 and 3616.
std::expected<void, Problem> skip(ByteSource& source, std::uint64_t bytes) {
    Bounded bounded(source, bytes);
    std::array<std::byte, 8192> sink{};
    while (bounded.left() > 0) {
        auto got = bounded.read(sink);
        if (!got) return std::unexpected(got.error());
        if (*got == 0) return odd();
    }
    return {};
}

// One file entry's content: decoded and, at its end, checked as the
// ordinary unpack checks it: exactly the declared size and CRC with the
// compressed bytes used up, or, when the sizes follow the data, a data
// descriptor that repeats what the stream gave.
class EntryContent final : public ByteSource {
public:
    // With a descriptor the compressed size is not known yet, so the decoder reads through the
    // counter and finds the end itself; otherwise the bound holds it to the declared size. It is
    // given one of the two members by reference, so both are declared before it.
    EntryContent(GrowingFileSource& source, StreamedEntry& entry, bool descriptor, bool zip64,
                 const std::function<void(std::uint64_t)>& on_bytes)
        : source_(source),
          entry_(entry),
          descriptor_(descriptor),
          zip64_(zip64),
          on_bytes_(on_bytes),
          bounded_(source, entry.compressed_size),
          counted_(source),
          decoder_(entry.method, descriptor ? static_cast<ByteSource&>(counted_) : bounded_) {}

    std::expected<std::size_t, Problem> read(std::span<std::byte> out) override {
        if (checked_) return 0;
        auto got = decoder_.read(out);
        if (!got) return got;
        // size_ never exceeds the declared size here, so the subtraction cannot wrap. With 100
        // declared and 90 given, a block of 11 is refused before the writer gets it.
        if (!descriptor_ && *got > entry_.uncompressed_size - size_) return odd();
        size_ += *got;
        crc_ = crc32_gzip_refl(crc_, reinterpret_cast<const unsigned char*>(out.data()), *got);
        if (*got > 0 && on_bytes_) on_bytes_(*got);
        // A 0 for an empty buffer is not the end. At the real end the checks run before 0 is
        // returned, so the writer sees a failed check as a failed read and not as a finished file.
        if (*got == 0 && !out.empty()) {
            if (auto r = check_end(); !r) return std::unexpected(r.error());
            checked_ = true;
        }
        return got;
    }
    bool checked() const { return checked_; }

private:
    std::expected<void, Problem> check_end() {
        if (!descriptor_) {
            if (size_ != entry_.uncompressed_size || crc_ != entry_.crc32) return odd();
            // Matching size and CRC are not enough: compressed bytes left over inside the declared
            // size also reject the entry.
            auto used_up =
                decoder_.stored() ? std::expected<bool, Problem>(bounded_.left() == 0) : decoder_.input_used_up();
            if (!used_up) return std::unexpected(used_up.error());
            if (!*used_up) return odd();
            return {};
        }
        // The decoder read ahead of its stream's end: those bytes are the
        // descriptor's and what follows.
        const std::size_t unused = decoder_.unused_input();
        if (unused > counted_.count()) return odd();
        // If the decoder took 4096 bytes and 96 were unused, the compressed size is 4000. The
        // measured values replace the header's, so zip_agrees later compares the directory with
        // what the stream really held.
        entry_.compressed_size = counted_.count() - unused;
        entry_.uncompressed_size = size_;
        entry_.crc32 = static_cast<std::uint32_t>(crc_);
        source_.rewind_to(entry_.data_offset + entry_.compressed_size);
        const std::size_t width = zip64_ ? 8 : 4;
        std::array<std::byte, 20> bytes{};
        if (auto r = read_exact(source_, std::span(bytes).first(4)); !r) return r;
        // The signature is optional. When present, the next four bytes overwrite it, so the CRC is
        // at offset 0 either way.
        if (u32(bytes, 0) == descriptor_signature) {
            if (auto r = read_exact(source_, std::span(bytes).first(4)); !r) return r;
        }
        if (auto r = read_exact(source_, std::span(bytes).subspan(4, 2 * width)); !r) return r;
        // After the CRC, the sizes are at offsets 4 and 8 when 4 bytes wide, and at 4 and 12 when
        // 8 bytes wide.
        const std::uint64_t compressed = width == 8 ? u64(bytes, 4) : u32(bytes, 4);
        const std::uint64_t uncompressed = width == 8 ? u64(bytes, 12) : u32(bytes, 8);
        if (u32(bytes, 0) != entry_.crc32 || compressed != entry_.compressed_size ||
            uncompressed != entry_.uncompressed_size)
            return odd();
        return {};
    }

    GrowingFileSource& source_;
    StreamedEntry& entry_;
    bool descriptor_;
    bool zip64_;
    const std::function<void(std::uint64_t)>& on_bytes_;
    Bounded bounded_;
    Counted counted_;
    EntryDecoder decoder_;
    std::uint64_t size_ = 0;
    // ISA-L's CRC-32 (the ZIP one) runs several times as fast as zlib's.
    std::uint32_t crc_ = 0;
    bool checked_ = false;
};

std::expected<void, Problem> stream_entry(GrowingFileSource& source, TreeWriter& writer, StreamedEntry& entry,
                                          std::span<const std::byte> head,
                                          const std::function<void(std::uint64_t)>& on_bytes) {
    entry.flags = u16(head, 6);
    entry.method = u16(head, 8);
    entry.crc32 = u32(head, 14);
    entry.compressed_size = u32(head, 18);
    entry.uncompressed_size = u32(head, 22);
    const std::size_t name_size = u16(head, 26);
    const std::size_t extra_size = u16(head, 28);
    std::vector<std::byte> variable(name_size + extra_size);
    if (auto r = read_exact(source, variable); !r) return r;
    entry.name.assign(reinterpret_cast<const char*>(variable.data()), name_size);
    auto zip64 = apply_zip64_extra(std::span(variable).subspan(name_size), &entry.uncompressed_size,
                                   &entry.compressed_size, nullptr, nullptr);
    if (!zip64) return odd();
    // Taken after the name and extra field are read and before any content: the rewind to the
    // descriptor and the offset check in zip_agrees both count from here.
    entry.data_offset = source.position();

    const bool descriptor = (entry.flags & 0x0008u) != 0;
    // Bits 0 and 6 mark encrypted content.
    if ((entry.flags & 0x0041u) != 0) return odd();
    if (entry.method != method_stored && entry.method != method_deflate && entry.method != method_deflate64)
        return odd();
    // Stored data has no end mark of its own, so its length must be known beforehand.
    if (entry.method == method_stored && (descriptor || entry.compressed_size != entry.uncompressed_size)) return odd();
    if (!text::is_valid_utf8(entry.name)) return odd();
    auto path = paths::normalize_archive_entry(entry.name);
    if (!path) return odd();
    if (!*path || entry.name.ends_with('/') || entry.name.ends_with('\\')) {
        // Passed over or a folder: the content is not read, only skipped.
        if (descriptor) return odd();
        if (auto r = skip(source, entry.compressed_size); !r) return r;
        if (!*path) {
            entry.role = StreamedEntry::Role::skipped;
            // The declared size still counts against the writer's limits, though nothing is
            // written.
            return writer.skipped(entry.uncompressed_size);
        }
        entry.role = StreamedEntry::Role::directory;
        return writer.directory(path_components(**path));
    }
    entry.role = StreamedEntry::Role::file;
    EntryContent content(source, entry, descriptor, *zip64, on_bytes);
    if (auto r = writer.file(path_components(**path), content); !r) return r;
    // The writer's success alone does not show that the content was read to its end and passed the
    // checks.
    if (!content.checked()) return odd();
    return {};
}

}  // namespace

std::expected<StreamedZip, Problem> stream_zip(GrowingFileSource& source, TreeWriter& writer,
                                               const std::function<void(std::uint64_t)>& on_bytes) {
    StreamedZip streamed;
    std::array<std::byte, 30> head{};
    for (;;) {
        if (auto r = writer.check_stop(); !r) return std::unexpected(r.error());
        const std::uint64_t at = source.position();
        // Only the signature is read first, because what follows the last entry may be shorter
        // than a 30-byte local header, as the 22-byte end record of an empty archive is.
        if (auto r = read_exact(source, std::span(head).first(4)); !r) return std::unexpected(r.error());
        if (u32(head, 0) != local_signature) {
            // Any other signature ends the entries. Whether the central directory really starts
            // here is left to zip_agrees.
            streamed.entries_end = at;
            source.rewind_to(at);
            break;
        }
        if (auto r = read_exact(source, std::span(head).subspan(4)); !r) return std::unexpected(r.error());
        // The reference holds only until the next emplace_back, so each entry is completed before
        // another is added.
        StreamedEntry& entry = streamed.entries.emplace_back();
        entry.local_header_offset = at;
        if (auto r = stream_entry(source, writer, entry, head, on_bytes); !r) return std::unexpected(r.error());
    }
    if (auto r = writer.finish(); !r) return std::unexpected(r.error());
    return streamed;
}

bool zip_agrees(RandomAccess& archive, const StreamedZip& streamed, const Limits& limits) {
    auto end = read_zip_end(archive);
    // The counts must match before the walk, and the directory must start where streaming stopped,
    // so no bytes between the last entry and the directory go unnoticed.
    if (!end || end->entry_count != streamed.entries.size() || end->entry_count > limits.max_entries ||
        end->directory_offset != streamed.entries_end)
        return false;
    ZipDirectoryCursor cursor(archive, *end);
    ZipEntry entry;
    for (const StreamedEntry& mine : streamed.entries) {
        auto more = cursor.next(entry);
        if (!more || !*more) return false;
        if (entry.name != mine.name || entry.flags != mine.flags || entry.method != mine.method ||
            entry.crc32 != mine.crc32 || entry.compressed_size != mine.compressed_size ||
            entry.uncompressed_size != mine.uncompressed_size || entry.local_header_offset != mine.local_header_offset)
            return false;
        // Nothing was written for a skipped entry, so its kind, data offset and descriptor are not
        // compared.
        if (mine.role == StreamedEntry::Role::skipped) continue;
        // The local header carries no file attributes, so the streamed role came from the name
        // alone; the directory's entry must give the same kind.
        auto kind = zip_entry_kind(entry);
        const auto unpacked_as = mine.role == StreamedEntry::Role::directory ? EntryKind::directory : EntryKind::file;
        if (!kind || *kind != unpacked_as) return false;
        auto data_offset = zip_entry_data_offset(archive, *end, entry);
        if (!data_offset || *data_offset != mine.data_offset) return false;
        if (entry.sizes_in_descriptor() &&
            !check_data_descriptor(archive, *end, entry, *data_offset + entry.compressed_size))
            return false;
    }
    // The directory must end together with the streamed entries; one more entry, or a failed read,
    // is a disagreement.
    auto more = cursor.next(entry);
    return more && !*more;
}

}  // namespace vantor::unpack
