// The deflate reader on any bytes, fed in pieces of a size the first byte
// picks: output or archive_rejected, never more than the stream holds; what
// zlib's raw inflate also reads whole is the same, and the bytes taken
// beyond the stream's end are what zlib leaves of the input.

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "download/unpack/deflate_source.h"

namespace {

using namespace vantor::unpack;
using vantor::library::Problem;

// The input after the first byte is inflated twice: by DeflateSource, pulling through a
// PieceSource that limits each read, and by zlib in one buffer. PieceSource counts what it hands
// out, and that count less the reader's unused input gives the position where the stream ended.
// Output and end position are compared only when both sides reached the end of the stream.
constexpr std::size_t output_cap = 1 << 20;

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "deflate_stream_fuzz: %s\n", what);
    std::abort();
}

class PieceSource final : public ByteSource {
public:
    PieceSource(std::span<const std::uint8_t> bytes, std::size_t piece) : bytes_(bytes), piece_(piece) {}
    std::expected<std::size_t, Problem> read(std::span<std::byte> out) override {
        // at_ never passes the end, so the subtraction cannot wrap; once the input is used up n
        // stays 0.
        const std::size_t n = std::min({out.size(), piece_, bytes_.size() - at_});
        if (n > 0) std::memcpy(out.data(), bytes_.data() + at_, n);
        at_ += n;
        return n;
    }
    std::size_t taken() const { return at_; }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t piece_;
    std::size_t at_ = 0;
};

struct Zlib {
    std::string output;
    std::size_t used = 0;  // input bytes the stream took
};

// Gives a value only when zlib reported the end of the stream. Damage or truncation gives nullopt,
// and so does passing the cap with the stream unfinished.
std::optional<Zlib> zlib(std::span<const std::uint8_t> input) {
    z_stream s{};
    if (inflateInit2(&s, -15) != Z_OK) std::abort();
    s.next_in = const_cast<Bytef*>(input.data());
    s.avail_in = static_cast<uInt>(input.size());
    Zlib out;
    char buffer[16384];
    int rc = Z_OK;
    while (rc == Z_OK && out.output.size() <= output_cap) {
        s.next_out = reinterpret_cast<Bytef*>(buffer);
        s.avail_out = sizeof buffer;
        rc = inflate(&s, Z_NO_FLUSH);
        out.output.append(buffer, sizeof buffer - s.avail_out);
        if (rc == Z_BUF_ERROR && s.avail_in == 0) break;
    }
    // Bytes after the deflate stream are left in avail_in, so they do not count as used.
    out.used = input.size() - s.avail_in;
    inflateEnd(&s);
    if (rc != Z_STREAM_END) return std::nullopt;
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // Ranges from 1 to 9436 bytes and is never 0, which would make PieceSource look exhausted at
    // once.
    const std::size_t piece = 1 + data[0] * 37;
    const std::span<const std::uint8_t> input(data + 1, size - 1);
    PieceSource pieces(input, piece);
    DeflateSource ours(pieces, DeflateSource::Format::raw_deflate);
    std::string output;
    std::byte buffer[7000];
    bool ended = false;
    // The comparison is <= so that an output of exactly 1 MiB still gets the read that returns 0
    // and marks it ended.
    while (output.size() <= output_cap) {
        auto got = ours.read(buffer);
        if (!got) {
            check(got.error() == Problem::archive_rejected, "a problem other than archive_rejected");
            return 0;
        }
        if (*got == 0) {
            ended = true;
            break;
        }
        output.append(reinterpret_cast<const char*>(buffer), *got);
    }
    if (!ended) return 0;
    // Must come before the subtraction below, which would wrap if more were unused than taken.
    check(ours.unused_input() <= pieces.taken(), "more handed back than taken");
    if (auto theirs = zlib(input)) {
        check(output == theirs->output, "output differs from zlib's");
        // With pieces of 38 bytes and a stream of 40, two reads take 76; the reader must then
        // report 36 unused, as 76 - 36 = 40 is what zlib used.
        check(pieces.taken() - ours.unused_input() == theirs->used, "the stream's end differs from zlib's");
    }
    return 0;
}
