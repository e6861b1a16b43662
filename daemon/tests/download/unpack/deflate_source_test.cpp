// The deflate reader against zlib: streams that zlib writes at every level,
// fed in pieces of any size, read back whole; the bytes taken beyond a raw
// stream's end counted exactly; and damaged streams never read back as
// anything but what zlib reads from them, or refused.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "download/unpack/deflate_source.h"

namespace vantor::unpack {
namespace {

using library::Problem;
using Format = DeflateSource::Format;

// Hands out at most `piece` bytes a read: the refills fall anywhere.
class PieceSource final : public ByteSource {
public:
    // Keeps a reference to the string, so the string must outlive the source.
    PieceSource(const std::string& bytes, std::size_t piece) : bytes_(bytes), piece_(piece) {}
    std::expected<std::size_t, Problem> read(std::span<std::byte> out) override {
        // The smallest of the caller's room, the piece and what is left. Five bytes in pieces of 3
        // come out as 3, 2 and then 0, and that 0 marks the end of the input.
        const std::size_t n = std::min({out.size(), piece_, bytes_.size() - at_});
        std::memcpy(out.data(), bytes_.data() + at_, n);
        at_ += n;
        return n;
    }
    // Counts bytes handed out, not bytes decoded: the reader may have taken more than its stream
    // needed, which is why unused_input is subtracted from it.
    std::size_t taken() const { return at_; }

private:
    const std::string& bytes_;
    std::size_t piece_;
    std::size_t at_ = 0;
};

// Compresses in a single call. Window bits of 31 mean 15 plus 16 for a gzip header and trailer;
// -15 means a raw stream with neither.
std::string deflate(const std::string& data, int level, Format format) {
    z_stream s{};
    EXPECT_EQ(deflateInit2(&s, level, Z_DEFLATED, format == Format::gzip ? 31 : -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound depends on the settings made by deflateInit2, so it comes after it. With this
    // much room one Z_FINISH call ends the stream, and the string is then cut to the bytes really
    // written.
    std::string out(deflateBound(&s, data.size()) + 64, '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    // The :: is needed because this helper hides zlib's function of the same name.
    EXPECT_EQ(::deflate(&s, Z_FINISH), Z_STREAM_END);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

// Reads until a read gives zero bytes, so out_size must be at least 1 or the first read would look
// like the end. An error discards what was read before it.
std::expected<std::string, Problem> read_all(DeflateSource& source, std::size_t out_size) {
    std::string out;
    std::vector<std::byte> buffer(out_size);
    for (;;) {
        auto got = source.read(buffer);
        if (!got) return std::unexpected(got.error());
        if (*got == 0) return out;
        out.append(reinterpret_cast<const char*>(buffer.data()), *got);
        // Far above any sample. It stops a damaged stream that expands without end, and reports it
        // as a refusal so that the callers need no extra case.
        if (out.size() > (64u << 20)) return std::unexpected(Problem::archive_rejected);
    }
}

// What zlib itself reads from a raw stream, or none when it refuses it.
std::optional<std::string> zlib_raw(const std::string& bytes) {
    z_stream s{};
    inflateInit2(&s, -15);
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    s.avail_in = static_cast<uInt>(bytes.size());
    std::string out;
    std::vector<char> buffer(65536);
    int rc = Z_OK;
    while (rc == Z_OK) {
        s.next_out = reinterpret_cast<Bytef*>(buffer.data());
        s.avail_out = static_cast<uInt>(buffer.size());
        rc = inflate(&s, Z_NO_FLUSH);
        out.append(buffer.data(), buffer.size() - s.avail_out);
        if (rc == Z_BUF_ERROR && s.avail_in == 0) break;
        if (out.size() > (64u << 20)) break;
    }
    inflateEnd(&s);
    // Only Z_STREAM_END counts as read whole. A cut stream runs out of input first and gives none,
    // and so does one stopped by the size limit. Bytes after the stream's end are ignored.
    if (rc != Z_STREAM_END) return std::nullopt;
    return out;
}

// The fixed seed gives the same data on every run. The order matters, as other tests pick by
// index: 2 is text, 3 is noise and 4 is mixed. Text is full of repeats, noise hardly compresses,
// and mixed changes between the two every few thousand bytes.
std::vector<std::pair<std::string, std::string>> samples() {
    std::mt19937_64 random(5);
    std::string text, noise, mixed;
    for (int i = 0; i < 20'000; ++i) text += "asset_" + std::to_string(random() % 900) + (i % 7 ? " " : "\n");
    for (int i = 0; i < 300'000; ++i) noise += static_cast<char>(random());
    for (int i = 0; i < 40; ++i) mixed += text.substr(random() % 1000, 3000) + noise.substr(random() % 1000, 2000);
    return {{"empty", ""}, {"one byte", "x"}, {"text", text}, {"noise", noise}, {"mixed", mixed}};
}

TEST(DeflateSource, ReadsWhatZlibWritesInPiecesOfAnySize) {
    // Starts with the signature of a ZIP data descriptor, the record that may follow an entry's
    // compressed bytes.
    const std::string trailing = "PK\x07\x08 and what follows";
    for (const auto& [label, data] : samples()) {
        for (int level : {0, 1, 6, 9}) {
            const std::string raw = deflate(data, level, Format::raw_deflate);
            const std::string gzip = deflate(data, level, Format::gzip);
            // Two gzip members in a row, which must read as one text. For the empty and one-byte
            // samples the second member holds no data, since 1 / 3 is 0.
            const std::string two = gzip + deflate(data.substr(0, data.size() / 3), level, Format::gzip);
            const std::string raw_then = raw + trailing;
            for (std::size_t piece : {1u, 3u, 7u, 64u, 4093u, 1u << 20}) {
                const std::string when =
                    label + ", level " + std::to_string(level) + ", pieces of " + std::to_string(piece);
                {
                    PieceSource input(raw, piece);
                    DeflateSource source(input, Format::raw_deflate);
                    // With pieces of 1 the output is also taken one byte at a time, so the reader
                    // has to pause and resume at every point on both sides.
                    EXPECT_EQ(read_all(source, piece == 1 ? 1 : 65536), data) << when;
                    EXPECT_EQ(source.input_used_up(), true) << when;
                }
                {
                    // A ZIP entry with a descriptor: the bytes after the
                    // stream are handed back exactly.
                    PieceSource input(raw_then, piece);
                    DeflateSource source(input, Format::raw_deflate);
                    EXPECT_EQ(read_all(source, 10'000), data) << when;
                    // Say raw is 100 bytes, trailing 21 and pieces 64. The reads give 64 and 57,
                    // so 121 are taken; the stream ends 36 bytes into the second piece, 21 are
                    // unused, and 121 - 21 = 100.
                    EXPECT_EQ(input.taken() - source.unused_input(), raw.size()) << when;
                    EXPECT_EQ(source.input_used_up(), false) << when;
                }
                {
                    PieceSource input(two, piece);
                    DeflateSource source(input, Format::gzip);
                    EXPECT_EQ(read_all(source, 30'000), data + data.substr(0, data.size() / 3)) << when;
                }
            }
        }
    }
}

TEST(DeflateSource, RefusesTruncatedStreamsAndGzipDamage) {
    const std::string text = samples()[2].second;
    const std::string raw = deflate(text, 6, Format::raw_deflate);
    const std::string gzip = deflate(text, 6, Format::gzip);
    std::string bad_length = gzip;
    // The last four bytes of a gzip stream hold the length, lowest byte first, so this flip puts
    // the length off by 2^24 while the data and its CRC stay right.
    bad_length.back() ^= 1;
    // The 8 bytes cut from one gzip case are the CRC and the length. In the case with a part of a
    // header the first member is whole, yet the three bytes after it fail the entire read.
    for (const auto& [label, bytes, format] : std::vector<std::tuple<std::string, std::string, Format>>{
             {"raw cut by a byte", raw.substr(0, raw.size() - 1), Format::raw_deflate},
             {"raw cut in half", raw.substr(0, raw.size() / 2), Format::raw_deflate},
             {"raw empty", "", Format::raw_deflate},
             {"gzip without its trailer", gzip.substr(0, gzip.size() - 8), Format::gzip},
             {"gzip with a bad length", bad_length, Format::gzip},
             {"gzip then a part of a header", gzip + "\x1f\x8b\x08", Format::gzip},
             {"gzip empty", "", Format::gzip}}) {
        for (std::size_t piece : {1u, 4096u}) {
            PieceSource input(bytes, piece);
            DeflateSource source(input, format);
            auto out = read_all(source, 8192);
            ASSERT_FALSE(out) << label << ", pieces of " << piece;
            EXPECT_EQ(out.error(), Problem::archive_rejected) << label;
            // Refused for good.
            std::byte more[16];
            // Asked again after the failure, the reader must fail again and not report an end,
            // which a caller could take for a complete stream.
            EXPECT_FALSE(source.read(more)) << label;
        }
    }
}

// Flipped and cut bytes anywhere in raw streams: whatever both read whole
// is the same, and nothing but archive_rejected comes of the rest (the ZIP
// reader then checks the entry's CRC and sizes). A gzip stream carries its
// own: what is read whole is what was written.
TEST(DeflateSource, DamagedStreamsReadAsZlibReadsThemOrAreRefused) {
    std::mt19937_64 random(11);
    const auto all = samples();
    int both = 0;
    for (int round = 0; round < 3000; ++round) {
        // Steps through text, noise and mixed: round 4 gives 2 + 1 = 3, the noise. All of them are
        // longer than 20,000 bytes, so the next line cuts from 1 to 20,000 bytes and never none.
        const std::string& data = all[2 + round % 3].second;
        const std::string original = data.substr(0, 1 + random() % 20'000);
        const Format format = round % 2 ? Format::gzip : Format::raw_deflate;
        std::string bytes = deflate(original, 1 + round % 9, format);
        for (int flips = 1 + round % 3; flips > 0; --flips) bytes[random() % bytes.size()] ^= 1 << (random() % 8);
        // Every fifth round also cuts the stream, to a length from 0 up to one byte less than it
        // had.
        if (round % 5 == 0) bytes.resize(random() % bytes.size());
        PieceSource input(bytes, 1 + random() % 9000);
        DeflateSource source(input, format);
        auto ours = read_all(source, 1 + random() % 70'000);
        if (!ours) {
            EXPECT_EQ(ours.error(), Problem::archive_rejected) << "round " << round;
            continue;
        }
        if (format == Format::gzip) {
            // Compared with the original and not with zlib: the CRC and length in the trailer
            // should expose changed data, while a flip in a header field such as the time may
            // leave the data intact.
            EXPECT_EQ(*ours, original) << "round " << round;
            continue;
        }
        // A raw stream has no checksum, so a flipped bit can turn it into another valid stream
        // with other contents. The measure is therefore what zlib makes of the same bytes, not the
        // original.
        if (auto theirs = zlib_raw(bytes)) {
            ++both;
            EXPECT_EQ(*ours, *theirs) << "round " << round;
        }
    }
    // Without this the test could pass with no raw stream ever compared, for instance if the
    // reader refused everything.
    EXPECT_GT(both, 0);
}

}  // namespace
}  // namespace vantor::unpack
