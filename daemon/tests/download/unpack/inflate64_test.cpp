// Our inflater on streams made by zlib (plain deflate, every block kind and
// strategy) and on a hand-built deflate64 stream that uses what only
// deflate64 has: length code 285 with 16 extra bits, distance codes 30 and 31.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "download/unpack/inflate64.h"

namespace vantor::unpack {
namespace {

// The seed fixes the bytes, as the standard defines the output of mt19937, so a failure can be
// repeated. Random bytes hardly compress, which leads zlib to store them.
std::string random_bytes(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::string out(n, '\0');
    for (auto& c : out) c = static_cast<char>(random());
    return out;
}

// Compresses in a single deflate() call. Negative window bits (-15) ask for a raw stream with a 32
// KiB window and no zlib header or checksum, which is the form the inflater is given here.
std::string zlib_raw_deflate(const std::string& data, int level, int strategy) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, -15, 9, strategy), Z_OK);
    // deflateBound() depends on the level and strategy, so it comes after the init. With that much
    // room one Z_FINISH call can end the stream; with less it would return Z_OK and leave the
    // stream open.
    std::string out(deflateBound(&stream, data.size()) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Hands out its bytes a few at a time, so every refill path runs.
class ChunkedSource final : public ByteSource {
public:
    ChunkedSource(std::string bytes, std::size_t chunk) : bytes_(std::move(bytes)), chunk_(chunk) {}
    std::expected<std::size_t, library::Problem> read(std::span<std::byte> out) override {
        // Once at_ reaches the end, n is 0, which tells the reader the input is over. A chunk size
        // of 0 would look the same from the first call, so callers pass at least 1.
        auto n = std::min({out.size(), chunk_, bytes_.size() - at_});
        std::memcpy(out.data(), bytes_.data() + at_, n);
        at_ += n;
        return n;
    }

private:
    std::string bytes_;
    std::size_t chunk_;
    std::size_t at_ = 0;
};

struct Decoded {
    std::expected<std::string, library::Problem> output;
    // Whether the stream's end was also the end of the input. It stays false when decoding fails,
    // so it means something only beside an output.
    bool used_up = false;
};

// `chunk` limits what the inflater gets per refill and `read_size` what it may give per read; the
// two vary independently, so a match or a code can be split on either side.
Decoded inflate(const std::string& compressed, InflateFormat format, std::size_t chunk = 8192,
                std::size_t read_size = 100'000) {
    ChunkedSource source(compressed, chunk);
    Inflater inflater(source, format);
    std::string out;
    std::vector<std::byte> buffer(read_size);
    for (;;) {
        auto got = inflater.read(buffer);
        if (!got) return {std::unexpected(got.error())};
        if (*got == 0) break;
        out.append(reinterpret_cast<const char*>(buffer.data()), *got);
    }
    // Asked only after read() has returned 0, when the last block has been decoded. A failure of
    // this call counts as not used up.
    auto used_up = inflater.input_used_up();
    return {out, used_up && *used_up};
}

// Writes deflate bits: Huffman codes from their top bit, other fields from
// their low bit.
class BitWriter {
public:
    // Low bit first: bits(1, 2) writes 1 and then 0, which is block type 01, fixed Huffman codes.
    void bits(std::uint32_t value, unsigned count) {
        for (unsigned i = 0; i < count; ++i) bit((value >> i) & 1u);
    }
    // High bit first: code(0b11000101, 8) writes 1, 1, 0, 0, 0, 1, 0, 1. Passing a Huffman code to
    // bits() instead would write it mirrored, as another symbol.
    void code(std::uint32_t value, unsigned count) {
        for (unsigned i = count; i-- > 0;) bit((value >> i) & 1u);
    }
    void align() {
        while (used_ != 0) bit(0);
    }
    // Pads to a byte boundary first, since whole bytes can't be appended behind a half-filled one.
    // The next bit() then starts a fresh byte.
    void bytes(const std::string& data) {
        align();
        out_ += data;
    }
    std::string finish() {
        align();
        return out_;
    }

private:
    // Fills each byte from its low bit. used_ is the number of bits taken in the last byte, and 0
    // means a new byte is needed: the bits 1, 1, 0 give one byte of value 3 with used_ at 3.
    void bit(unsigned b) {
        if (used_ == 0) out_.push_back('\0');
        out_.back() = static_cast<char>(static_cast<unsigned char>(out_.back()) | (b << used_));
        used_ = (used_ + 1) % 8;
    }
    std::string out_;
    unsigned used_ = 0;
};

TEST(Inflater, DecodesWhatZlibWritesAtEveryLevelAndStrategy) {
    std::string text;
    // The lines repeat after 977 of them, or 25,292 bytes, which is inside the 32,768-byte window,
    // so zlib can find long matches far back.
    for (int i = 0; i < 30000; ++i) text += "line " + std::to_string(i % 977) + " of the game data\n";
    const std::vector<std::string> inputs{
        "", "a", text, random_bytes(300'000, 1), text + random_bytes(70'000, 2) + text, std::string(500'000, 'z')};
    for (const auto& input : inputs) {
        for (int level : {0, 1, 6, 9}) {
            // Level 0 gives stored blocks, Z_FIXED keeps to the fixed codes, Z_HUFFMAN_ONLY uses
            // no matches and Z_RLE only matches at distance 1.
            for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY, Z_RLE}) {
                auto compressed = zlib_raw_deflate(input, level, strategy);
                for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{8192}}) {
                    // Small chunks need a source call for every few bytes, so larger inputs, such
                    // as the 300,000 random bytes, run with 8192 only.
                    if (chunk != 8192 && input.size() > 100'000) continue;
                    auto decoded = inflate(compressed, InflateFormat::deflate, chunk, chunk == 7 ? 1000 : 100'000);
                    ASSERT_TRUE(decoded.output) << input.size() << " level " << level << " strategy " << strategy;
                    EXPECT_EQ(*decoded.output, input) << input.size() << " level " << level;
                    EXPECT_TRUE(decoded.used_up);
                }
            }
        }
    }
}

TEST(Inflater, RefusesCutAndDamagedStreamsAndSeesLeftoverBytes) {
    auto input = random_bytes(100'000, 3) + std::string(100'000, 'q');
    auto compressed = zlib_raw_deflate(input, 6, Z_DEFAULT_STRATEGY);
    // No input, a single byte, half the stream, and all but the last byte: each must end in an
    // error and not in a shorter output that looks whole.
    for (std::size_t cut : {std::size_t{0}, std::size_t{1}, compressed.size() / 2, compressed.size() - 1}) {
        auto decoded = inflate(compressed.substr(0, cut), InflateFormat::deflate);
        ASSERT_FALSE(decoded.output) << cut;
        EXPECT_EQ(decoded.output.error(), library::Problem::archive_rejected);
    }
    // A reserved block type (11), and a stored block whose length check fails.
    EXPECT_FALSE(inflate(std::string("\x07", 1), InflateFormat::deflate).output);
    // The low three bits of 01 mark a final stored block. Its length is 5 and the complement field
    // 0, where 0xFFFA belongs. The size 10 is given because the literal holds zero bytes, at which
    // a plain C string would end.
    EXPECT_FALSE(inflate(std::string("\x01\x05\x00\x00\x00hello", 10), InflateFormat::deflate).output);
    // A match before anything was written.
    BitWriter w;
    // The final-block bit, then the two-bit type 1 for fixed codes.
    w.bits(1, 1);
    w.bits(1, 2);
    w.code(0b0000001, 7);  // length 3
    w.code(0, 5);          // distance 1
    // The end-of-block code, which completes the stream: the distance reaching before the start is
    // the one thing wrong with it.
    w.code(0, 7);
    EXPECT_FALSE(inflate(w.finish(), InflateFormat::deflate).output);

    // A byte behind the final block doesn't spoil the output. It shows only in input_used_up(),
    // which leaves the decision about trailing data to the caller.
    auto with_extra = compressed + "x";
    auto decoded = inflate(with_extra, InflateFormat::deflate);
    ASSERT_TRUE(decoded.output);
    EXPECT_EQ(*decoded.output, input);
    EXPECT_FALSE(decoded.used_up);
}

TEST(Inflater, Deflate64LongLengthsAndFarDistances) {
    // 60,000 bytes are enough for the farthest distance used below, 49,653, and still fit one
    // stored block, whose length field has 16 bits.
    const auto history = random_bytes(60'000, 4);
    BitWriter w;
    // A stored block of the history.
    w.bits(0, 1);
    w.bits(0, 2);
    // A stored block's length fields start at a byte boundary, so the five bits left after the
    // three header bits are padding.
    w.align();
    w.bits(static_cast<std::uint32_t>(history.size()), 16);
    // The length again with its bits inverted: 60,000 is 0xEA60, so this is 0x159F. A mismatch
    // makes the block invalid.
    w.bits(static_cast<std::uint32_t>(~history.size() & 0xffffu), 16);
    w.bytes(history);
    // A fixed block: length code 285 (fixed code 11000101) with 16 extra bits.
    w.bits(1, 1);
    w.bits(1, 2);
    w.code(0b11000101, 8);
    // The 16 extra bits are added to a base of 3, so 997 gives 1000, 0 gives 3 and 65535 gives
    // 65538.
    w.bits(997, 16);  // length 1000
    w.code(31, 5);    // distance 49153 + 500
    w.bits(500, 14);
    w.code(0b11000101, 8);
    w.bits(0, 16);  // length 3
    w.code(30, 5);  // distance 32769 + 100
    w.bits(100, 14);
    w.code(0b11000101, 8);
    w.bits(65535, 16);  // the longest: 65538
    w.code(0, 5);       // distance 1
    w.code(0, 7);       // end of block
    auto stream = w.finish();

    std::string expected = history;
    // Copies byte by byte because a match may overlap its own output: copy(65538, 1) reads each
    // byte just appended and so repeats the last one. Taking a block in one go would run past the
    // end.
    auto copy = [&](std::size_t length, std::size_t distance) {
        for (std::size_t i = 0; i < length; ++i) expected.push_back(expected[expected.size() - distance]);
    };
    copy(1000, 49653);
    copy(3, 32869);
    copy(65538, 1);

    // With 4096-byte reads the longest match spans at least 17 of them, so the inflater has to
    // carry an unfinished match from one read to the next.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{8192}}) {
        auto decoded = inflate(stream, InflateFormat::deflate64, chunk, 4096);
        ASSERT_TRUE(decoded.output);
        EXPECT_EQ(*decoded.output, expected);
        EXPECT_TRUE(decoded.used_up);
    }
    // Plain deflate reads code 285 as 258 with no extra bits.
    auto as_deflate = inflate(stream, InflateFormat::deflate);
    // Without the 16 extra bits, those bits are taken for the codes that follow. Whether that ends
    // in an error or in other bytes isn't pinned down, only that the right output can't come of
    // it.
    EXPECT_TRUE(!as_deflate.output || *as_deflate.output != expected);

    // Plain deflate has no distance codes 30 and 31.
    BitWriter far;
    far.bits(0, 1);
    far.bits(0, 2);
    far.align();
    far.bits(static_cast<std::uint32_t>(history.size()), 16);
    far.bits(static_cast<std::uint32_t>(~history.size() & 0xffffu), 16);
    far.bytes(history);
    far.bits(1, 1);
    far.bits(1, 2);
    far.code(0b0000001, 7);  // length 3
    // With zero extra bits this is 32,769, one more than the farthest distance of plain deflate.
    // The length code is valid in both formats, so the distance alone decides.
    far.code(30, 5);
    far.bits(0, 14);  // distance 32769
    far.code(0, 7);
    auto far_stream = far.finish();
    EXPECT_EQ(inflate(far_stream, InflateFormat::deflate).output, std::unexpected(library::Problem::archive_rejected));
    auto far_output = inflate(far_stream, InflateFormat::deflate64).output;
    ASSERT_TRUE(far_output);
    // The three copied bytes follow the 60,000 of history and come from offset 60,000 - 32,769 =
    // 27,231.
    EXPECT_EQ(far_output->substr(history.size()), history.substr(history.size() - 32769, 3));
}

}  // namespace
}  // namespace vantor::unpack
