/*
 * Reads a tar archive front to back from a source callback, one entry at a time, without seeking.
 * The caller asks `next` for an entry, then calls `read` until it gives 0; whatever is left unread
 * is skipped by the following `next`. Pax and GNU long-name headers are consumed on the way and
 * folded into the entry they precede. The reader keeps the unread data and padding of the current
 * entry, and a failure or the archive's end, once met, is final.
 */
#include "download/tar.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace vantor::download::tar {

namespace {

constexpr std::size_t kBlock = 512;
// Long names and pax records are held whole: bound them.
constexpr std::uint64_t kLongNameLimit = 65'536;
constexpr std::uint64_t kPaxLimit = 1'048'576;
// Low enough that an entry's size plus its padding (at most 511 bytes) cannot overflow 64 bits.
constexpr std::uint64_t kSizeLimit = std::uint64_t{1} << 62;

std::unexpected<Error> fail(Error::Kind kind) { return std::unexpected(Error{kind}); }

// A field that fills its whole width has no NUL, hence the bounded length. The view points into
// the block, so it must be copied before the next block is read.
std::string_view text_field(const std::uint8_t* block, std::size_t at, std::size_t length) {
    const char* start = reinterpret_cast<const char*>(block + at);
    return {start, strnlen(start, length)};
}

// Octal with leading spaces, ended by spaces or NULs; GNU's base-256 when
// the first byte has its high bit (negative values refused).
std::optional<std::uint64_t> number_field(const std::uint8_t* block, std::size_t at, std::size_t length) {
    const std::uint8_t* field = block + at;
    if (field[0] & 0x80) {
        if (field[0] != 0x80) return std::nullopt;
        std::uint64_t value = 0;
        for (std::size_t i = 1; i < length; ++i) {
            // The top byte must still be free before the shift; otherwise a long field would
            // silently lose its high bits.
            if (value >> 56) return std::nullopt;
            value = (value << 8) | field[i];
        }
        return value;
    }
    std::size_t i = 0;
    while (i < length && field[i] == ' ') ++i;
    // The field "00000001750" with a closing NUL reads as 1000. A field of only spaces or NULs
    // reads as 0.
    std::uint64_t value = 0;
    for (; i < length && field[i] >= '0' && field[i] <= '7'; ++i) {
        if (value >> 60) return std::nullopt;
        value = value * 8 + (field[i] - '0');
    }
    for (; i < length; ++i) {
        if (field[i] != ' ' && field[i] != 0) return std::nullopt;
    }
    return value;
}

// What extension headers have said about the entry still to come. An optional tells a value that
// was not given from one given as empty.
struct Pending {
    std::optional<std::string> path;
    std::optional<std::string> link;
    std::optional<std::uint64_t> size;
    // GNU's sparse files in pax form: the stored bytes are a map and pieces,
    // not the file.
    bool sparse = false;
    bool any() const { return path || link || size || sparse; }
};

std::optional<std::uint64_t> decimal(std::string_view text) {
    // Nineteen digits always fit in 64 bits, so the loop needs no overflow check.
    if (text.empty() || text.size() > 19) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

// "LENGTH KEY=VALUE\n" records; the keys that name or size the entry are
// kept, the others dropped.
bool apply_pax(std::string_view records, Pending& pending) {
    while (!records.empty()) {
        auto space = records.find(' ');
        if (space == std::string_view::npos) return false;
        auto length = decimal(records.substr(0, space));
        // The length counts the whole record, its own digits and the newline included: "12
        // path=abc\n" has its space at 2, so the pair is the 8 bytes from 3. Requiring at least
        // space + 2 keeps that subtraction from wrapping below zero, and moves the loop forward
        // each time.
        if (!length || *length <= space + 1 || *length > records.size()) return false;
        std::string_view record = records.substr(0, *length);
        if (record.back() != '\n') return false;
        std::string_view pair = record.substr(space + 1, record.size() - space - 2);
        auto equals = pair.find('=');
        if (equals == std::string_view::npos) return false;
        std::string_view key = pair.substr(0, equals);
        std::string_view value = pair.substr(equals + 1);
        if (key == "path") {
            pending.path = std::string(value);
        } else if (key == "linkpath") {
            pending.link = std::string(value);
        } else if (key.starts_with("GNU.sparse.")) {
            pending.sparse = true;
        } else if (key == "size") {
            auto size = decimal(value);
            if (!size) return false;
            pending.size = size;
        }
        records.remove_prefix(*length);
    }
    return true;
}

EntryType type_of(char flag) {
    switch (flag) {
    case '0':
    case '\0':
    case '7': return EntryType::file;
    case '5': return EntryType::directory;
    case '2': return EntryType::symlink;
    case '1': return EntryType::hardlink;
    // Unknown kinds are still reported with their size, so that their data is stepped over like
    // any other entry's.
    default: return EntryType::other;
    }
}

}  // namespace

bool header_checksum_holds(std::span<const std::uint8_t, 512> block) {
    auto stored = number_field(block.data(), 148, 8);
    if (!stored) return false;
    std::uint64_t unsigned_sum = 0;
    std::int64_t signed_sum = 0;
    for (std::size_t i = 0; i < kBlock; ++i) {
        // The checksum is computed as if its own eight bytes were spaces. Both sums are kept
        // because some old tar programs added the bytes as signed chars; the two differ only when
        // a byte is above 127.
        std::uint8_t byte = (i >= 148 && i < 156) ? ' ' : block[i];
        unsigned_sum += byte;
        signed_sum += static_cast<std::int8_t>(byte);
    }
    return *stored == unsigned_sum || static_cast<std::int64_t>(*stored) == signed_sum;
}

Reader::Reader(Source source) : source_(std::move(source)) {}

// Loops because the source may give less than asked for. A count below the span's size therefore
// means that the source has ended.
std::expected<std::size_t, Error> Reader::fill(std::span<std::uint8_t> out) {
    std::size_t total = 0;
    while (total < out.size()) {
        auto n = source_(out.subspan(total));
        if (!n) return std::unexpected(n.error());
        if (*n == 0) break;
        total += *n;
    }
    return total;
}

// True for a whole block, false at the end of the source before any byte.
std::expected<bool, Error> Reader::read_block() {
    auto n = fill(block_);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return false;
    if (*n < kBlock) return fail(Error::Kind::truncated);
    return true;
}

std::expected<void, Error> Reader::skip(std::uint64_t bytes) {
    std::array<std::uint8_t, 16384> sink;
    while (bytes > 0) {
        auto want = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, sink.size()));
        auto n = fill(std::span(sink.data(), want));
        if (!n) return std::unexpected(n.error());
        if (*n < want) return fail(Error::Kind::truncated);
        bytes -= want;
    }
    return {};
}

std::expected<std::string, Error> Reader::read_meta(std::uint64_t size, std::uint64_t limit) {
    // Checked before the string is allocated, so a header cannot claim a huge buffer.
    if (size > limit) return fail(Error::Kind::malformed);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    auto n = fill(std::span(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
    if (!n) return std::unexpected(n.error());
    if (*n < bytes.size()) return fail(Error::Kind::truncated);
    // Moves to the next block boundary: 1000 bytes leave 24 to skip, while 1024 leave none thanks
    // to the outer remainder.
    if (auto skipped = skip((kBlock - size % kBlock) % kBlock); !skipped) return std::unexpected(skipped.error());
    return bytes;
}

std::expected<std::optional<Entry>, Error> Reader::next() {
    if (failed_) return std::unexpected(*failed_);
    if (ended_) return std::optional<Entry>{};
    auto result = [&]() -> std::expected<std::optional<Entry>, Error> {
        // With a 1000-byte entry of which 600 were read, this skips 400 bytes of data and 24 of
        // padding, which puts the source at the next header.
        if (auto skipped = skip(remaining_ + padding_); !skipped) return std::unexpected(skipped.error());
        remaining_ = padding_ = 0;
        Pending pending;
        while (true) {
            auto got = read_block();
            if (!got) return std::unexpected(got.error());
            // One zero block is enough to end the archive; what follows it is not read.
            const bool zero = *got && std::all_of(std::begin(block_), std::end(block_), [](auto b) { return b == 0; });
            if (!*got || zero) {
                // A header that names or sizes a missing entry is a cut archive.
                if (pending.any()) return fail(Error::Kind::truncated);
                ended_ = true;
                return std::optional<Entry>{};
            }
            if (!header_checksum_holds(block_)) return fail(Error::Kind::malformed);
            const bool posix = std::memcmp(block_ + 257, "ustar\0", 6) == 0;
            const bool gnu = std::memcmp(block_ + 257, "ustar  \0", 8) == 0;
            if (!posix && !gnu) return fail(Error::Kind::malformed);
            auto size = number_field(block_, 124, 12);
            if (!size || *size > kSizeLimit) return fail(Error::Kind::malformed);
            const char flag = static_cast<char>(block_[156]);
            if (flag == 'x' || flag == 'g' || flag == 'L' || flag == 'K') {
                auto meta = read_meta(*size, flag == 'x' || flag == 'g' ? kPaxLimit : kLongNameLimit);
                if (!meta) return std::unexpected(meta.error());
                if (flag == 'x') {
                    if (!apply_pax(*meta, pending)) return fail(Error::Kind::malformed);
                } else if (flag == 'L' || flag == 'K') {
                    // Cutting at the NUL drops the terminator that GNU tar stores with the name.
                    std::string name(meta->c_str());  // up to its NUL
                    (flag == 'L' ? pending.path : pending.link) = std::move(name);
                }
                // Global pax records set nothing this reader reports.
                continue;
            }
            Entry entry;
            if (pending.path) {
                entry.path = std::move(*pending.path);
            } else {
                std::string_view name = text_field(block_, 0, 100);
                // Only the POSIX layout has a path prefix here; GNU headers use these bytes for
                // other fields.
                std::string_view prefix = posix ? text_field(block_, 345, 155) : std::string_view();
                entry.path = prefix.empty() ? std::string(name) : std::string(prefix) + "/" + std::string(name);
            }
            entry.link = pending.link ? std::move(*pending.link) : std::string(text_field(block_, 157, 100));
            entry.type = pending.sparse ? EntryType::other : type_of(flag);
            // A pax size wins over the header's, whose octal field cannot express very large
            // files. It has not met the limit yet, and 19 digits can exceed it, hence the second
            // check.
            entry.size = pending.size.value_or(*size);
            if (entry.size > kSizeLimit) return fail(Error::Kind::malformed);
            remaining_ = entry.size;
            padding_ = (kBlock - entry.size % kBlock) % kBlock;
            return std::optional<Entry>(std::move(entry));
        }
    }();
    // Kept because the source may have stopped in mid-block: later calls repeat the error instead
    // of taking data for a header.
    if (!result) failed_ = result.error();
    return result;
}

std::expected<std::size_t, Error> Reader::read(std::span<std::uint8_t> out) {
    if (failed_) return std::unexpected(*failed_);
    // Never reaches past the entry's data, so 0 means that the entry is used up (or `out` is
    // empty). Otherwise the call fills all it can or fails.
    auto want = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), remaining_));
    if (want == 0) return 0;
    auto n = fill(out.first(want));
    if (!n) {
        failed_ = n.error();
        return std::unexpected(n.error());
    }
    if (*n < want) {
        failed_ = Error{Error::Kind::truncated};
        return std::unexpected(*failed_);
    }
    remaining_ -= want;
    return want;
}

}  // namespace vantor::download::tar
