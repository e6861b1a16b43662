#pragma once

// Deflate behind the pull interface: raw deflate for ZIP entries (method 8)
// and gzip streams for compressed tar archives, inflated by ISA-L, whose
// inflate takes about half of zlib's time on the unpack's path. Its header
// stays in the .cpp.

#include <memory>

#include "download/unpack/byte_source.h"

namespace vantor::unpack {

class DeflateSource final : public ByteSource {
public:
    enum class Format { raw_deflate, gzip };

    DeflateSource(ByteSource& input, Format format);
    ~DeflateSource() override;
    DeflateSource(const DeflateSource&) = delete;
    DeflateSource& operator=(const DeflateSource&) = delete;

    // The decompressed bytes; 0 at the end. A damaged stream (gzip: also a
    // bad CRC or length trailer, or anything after the last member that is
    // not a gzip member) is archive_rejected.
    std::expected<std::size_t, library::Problem> read(std::span<std::byte> out) override;

    // raw_deflate, after the end: whether the stream used up its input
    // exactly.
    std::expected<bool, library::Problem> input_used_up();
    // raw_deflate, after the end: the bytes taken from the input beyond the
    // stream's end.
    std::size_t unused_input() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace vantor::unpack
