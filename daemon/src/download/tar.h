#pragma once

// A streaming reader of TAR archives (ustar, GNU and pax headers): one
// entry header at a time, then that entry's content in pieces, from any
// byte source. It holds one 512-byte block and the long names of the entry
// under way, never the archive. Pure: no files, no run time.
//
//   tar::Reader reader(source);
//   while (auto entry = reader.next()) {       // error: not a readable archive
//       if (!*entry) break;                    // the end of the archive
//       while (auto n = reader.read(buffer))   // 0 at the end of the entry
//           …
//   }

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace vantor::download::tar {

// `other`: devices, fifos, GNU's sparse files (also in pax form) and
// anything unknown.
enum class EntryType : std::uint8_t { file, directory, symlink, hardlink, other };

struct Entry {
    // As stored: pax "path", else a GNU long name, else prefix "/" name.
    std::string path;
    EntryType type = EntryType::file;
    // The bytes of content stored for the entry.
    std::uint64_t size = 0;
    std::string link;
};

// Why the archive cannot be read further: a bad header, a truncated
// archive or a failed read of the source.
struct Error {
    enum class Kind : std::uint8_t { malformed, truncated, source } kind;
};

// Fills the span from the start and gives the count, 0 only at the end of
// the source; an error stops the reader.
using Source = std::function<std::expected<std::size_t, Error>(std::span<std::uint8_t>)>;

class Reader {
public:
    explicit Reader(Source source);

    // The next entry, none at the end of the archive. What is left of the
    // entry before it is skipped. After an error every call fails.
    std::expected<std::optional<Entry>, Error> next();
    // The current entry's content: up to `out.size()` bytes, 0 at its end.
    std::expected<std::size_t, Error> read(std::span<std::uint8_t> out);

private:
    std::expected<bool, Error> read_block();
    std::expected<void, Error> skip(std::uint64_t bytes);
    std::expected<std::string, Error> read_meta(std::uint64_t size, std::uint64_t limit);
    std::expected<std::size_t, Error> fill(std::span<std::uint8_t> out);

    Source source_;
    std::uint8_t block_[512];
    std::uint64_t remaining_ = 0;  // content of the current entry still unread
    std::uint64_t padding_ = 0;    // up to the next block boundary
    bool ended_ = false;
    std::optional<Error> failed_;
};

// Whether 512 bytes form a header whose checksum holds.
bool header_checksum_holds(std::span<const std::uint8_t, 512> block);

}  // namespace vantor::download::tar
