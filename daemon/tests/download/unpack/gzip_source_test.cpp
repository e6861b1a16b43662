// The gzip stream reader on files written by the real gzip.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "download/unpack/deflate_source.h"
#include "tests/support/temp_dir.h"

namespace vantor::unpack {
namespace {

using testing::shell_output;
using testing::shell_quote;

// Opens in binary mode so no byte is translated. A file that is empty or can't be opened gives "",
// so a caller that needs real content has to check the size itself.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Decodes a whole gzip file held in memory, at most 10,000 bytes per read; `first` below has
// 788,890 bytes and so takes at least 79 reads. A read of 0 is the end. An error drops what was
// already decoded, so a caller never gets partial text as a result.
std::expected<std::string, library::Problem> gunzip(const std::string& bytes) {
    MemorySource input(std::as_bytes(std::span(bytes)));
    DeflateSource gzip(input, DeflateSource::Format::gzip);
    std::string out;
    std::vector<std::byte> buffer(10'000);
    for (;;) {
        auto got = gzip.read(buffer);
        if (!got) return std::unexpected(got.error());
        if (*got == 0) return out;
        out.append(reinterpret_cast<const char*>(buffer.data()), *got);
    }
}

TEST(GzipSource, ReadsWhatGzipWritesAndRefusesDamage) {
    testing::TempDir dir;
    std::string first;
    for (int i = 0; i < 50'000; ++i) first += "tar block " + std::to_string(i) + "\n";
    const std::string second = "the second member\n";
    std::ofstream(dir.path() / "a") << first;
    std::ofstream(dir.path() / "b") << second;
    auto d = shell_quote(dir.path().string());
    // The steps are joined with && so a failing one ends the chain. `: > e` makes an empty file,
    // whose e.gz is a full gzip member holding no bytes.
    shell_output("cd " + d + " && gzip -9 -k a && gzip -1 -k b && cat a.gz b.gz > ab.gz && : > e && gzip -k e");
    const auto a = read_file(dir.path() / "a.gz");
    const auto ab = read_file(dir.path() / "ab.gz");
    // A file that gzip failed to make would read as "", and the offsets counted back from the end
    // below need a real trailer to land in.
    ASSERT_GT(a.size(), 100u);

    EXPECT_EQ(gunzip(a), first);
    EXPECT_EQ(gunzip(ab), first + second);  // members one after another, as gzip itself reads them
    EXPECT_EQ(gunzip(read_file(dir.path() / "e.gz")), "");

    std::string bad_crc = a;
    // A gzip member ends in 8 bytes: the CRC-32, then the uncompressed length, both low byte
    // first. Size - 8 is therefore the lowest CRC byte.
    bad_crc[bad_crc.size() - 8] ^= 1;
    std::string bad_length = a;
    // The last byte is the top byte of the length, so flipping its low bit puts the stated length
    // off by 16,777,216.
    bad_length[bad_length.size() - 1] ^= 1;
    std::string damaged = a;
    damaged[a.size() / 2] ^= 0x55;
    // "cut" loses 3 of the 8 trailer bytes while the compressed data stays whole, so decoding all
    // the text is not enough to be accepted. "empty" has no header at all, unlike e.gz above,
    // which must succeed.
    for (const auto& [label, bytes] :
         std::vector<std::pair<std::string, std::string>>{{"cut", a.substr(0, a.size() - 3)},
                                                          {"cut in the middle", a.substr(0, a.size() / 2)},
                                                          {"bad CRC", bad_crc},
                                                          {"bad length", bad_length},
                                                          {"damaged", damaged},
                                                          {"trailing garbage", a + "garbage!"},
                                                          {"not gzip", "plain text, not gzip"},
                                                          {"empty", ""}}) {
        auto out = gunzip(bytes);
        // An assert, because error() below may only be called when there is no value.
        ASSERT_FALSE(out) << label;
        EXPECT_EQ(out.error(), library::Problem::archive_rejected) << label;
    }
}

}  // namespace
}  // namespace vantor::unpack
