#pragma once

// A pull source of bytes: archive entries, decompressed streams and file
// ranges all read the same way, so readers stack without knowing each other.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>

#include "library/records.h"
#include "platform/unique_fd.h"

namespace vantor::unpack {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Fills a prefix of `out` and returns its length; 0 only at the end of
    // the stream (or for an empty `out`). A damaged stream answers
    // archive_rejected, a failed read of the file below storage_unavailable.
    virtual std::expected<std::size_t, library::Problem> read(std::span<std::byte> out) = 0;
};

// Reads until `out` is full or the stream ends; returns the bytes read.
std::expected<std::size_t, library::Problem> read_full(ByteSource& source, std::span<std::byte> out);

// A source over bytes in memory.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const std::byte> bytes) : bytes_(bytes) {}
    std::expected<std::size_t, library::Problem> read(std::span<std::byte> out) override;

private:
    std::span<const std::byte> bytes_;
};

// An open file read on from its current offset; the descriptor stays the
// caller's. A failed read is storage_unavailable.
class FileSource final : public ByteSource {
public:
    explicit FileSource(int fd) : fd_(fd) {}
    std::expected<std::size_t, library::Problem> read(std::span<std::byte> out) override;

private:
    int fd_;
};

// Opens the archive for reading: false when it cannot be opened or is no
// regular file; `size` is its length.
bool open_archive(const std::filesystem::path& path, platform::UniqueFd& fd, std::uint64_t& size);

}  // namespace vantor::unpack
