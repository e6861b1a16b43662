// The source that follows a partial file as a download writes it: a writer
// thread and a reader thread, the download ending whole, failing, emptying
// its file, or stopped; digests judged by sha256sum.

#include "download/unpack/stream_source.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <thread>

#include "daemon/tests/download/unpack/growing_file.h"
#include "tests/support/temp_dir.h"

namespace vantor::unpack {
namespace {

namespace fs = std::filesystem;
using library::Problem;
using testing_support::Feeder;
using testing_support::FeedPlan;

// With random content, bytes taken from a wrong offset don't match by chance, and the fixed seed
// repeats them on every run.
std::string random_bytes(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(random());
    return s;
}

// The temporary stream is destroyed at the end of its statement, which flushes and closes the file
// before sha256sum reads it. The cut keeps the 64 hex digits and drops the file name.
std::string sha256sum(const std::string& bytes, const fs::path& scratch) {
    std::ofstream(scratch, std::ios::binary) << bytes;
    return testing::shell_output("sha256sum " + testing::shell_quote(scratch.string()) + " | cut -c1-64");
}

// Everything the source gives, in reads of varying sizes, and how it ended.
struct Drained {
    std::string bytes;
    // Empty when the source ended with a read of 0. Otherwise `bytes` still holds everything
    // delivered before the error.
    std::optional<Problem> problem;
};
Drained drain(GrowingFileSource& source) {
    Drained out;
    std::mt19937 random(7);
    std::vector<std::byte> buffer(70'000);
    for (;;) {
        // The size runs from 1 to 70,000. It must not be 0, as a read into an empty span could
        // return 0 and pass for the end.
        auto got = source.read(std::span(buffer).first(1 + random() % buffer.size()));
        if (!got) {
            out.problem = got.error();
            return out;
        }
        if (*got == 0) return out;
        out.bytes.append(reinterpret_cast<const char*>(buffer.data()), *got);
    }
}

TEST(GrowingFileSource, FollowsTheWriterToTheEnd) {
    const std::string bytes = random_bytes(1'500'000, 3);
    testing::TempDir dir;
    const std::string digest = sha256sum(bytes, dir.path() / "whole");
    struct Case {
        const char* label;
        FeedPlan plan;
        std::size_t read;  // bytes the reader gets before the end
        std::optional<Problem> problem;
    };
    // In the failing case the reader must first get all 100,000 bytes that were written and only
    // then the problem.
    const std::vector<Case> cases{
        {"whole", {}, bytes.size(), std::nullopt},
        {"resumed: half of it there at the start", {.present = 750'000}, bytes.size(), std::nullopt},
        {"slow writer", {.pause = std::chrono::microseconds(20), .seed = 5}, bytes.size(), std::nullopt},
        {"the download fails part-way",
         {.stop_after = 100'000, .complete = false},
         100'000,
         Problem::storage_unavailable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Four letters of the label keep the names apart. They have to differ: the cases share a
        // folder and Feeder opens its file without truncating it, so a reused name would start
        // with old bytes.
        const fs::path partial = dir.path() / (std::string(c.label).substr(0, 4) + ".part");
        Feeder feeder(bytes, partial, c.plan);
        std::atomic<bool> stop{false};
        // Made before the feeder starts, so the source also has to wait for the file to be opened.
        // Being declared after the feeder and the stop flag, it is destroyed before both.
        GrowingFileSource source(feeder.extent(), stop);
        feeder.start();
        auto drained = drain(source);
        EXPECT_EQ(drained.problem, c.problem);
        EXPECT_EQ(drained.bytes.size(), c.read);
        // Compared inside EXPECT_TRUE so that a failure doesn't print more than a megabyte of
        // random bytes.
        EXPECT_TRUE(drained.bytes == bytes.substr(0, c.read));
        if (!c.problem) {
            auto whole = source.finish();
            ASSERT_TRUE(whole);
            EXPECT_EQ(whole->hex, digest);
            EXPECT_EQ(whole->bytes, bytes.size());
        }
        feeder.join();
    }
}

TEST(GrowingFileSource, AFileEmptiedToStartAgainEndsTheReader) {
    const std::string bytes = random_bytes(400'000, 4);
    testing::TempDir dir;
    // The feeder checks the mark between pieces of up to 98,304 bytes, so it empties the file with
    // 200,000 to 298,303 bytes written. It then calls restarted() and writes from 0 again.
    Feeder feeder(bytes, dir.path() / "a.part", {.restart_at = 200'000, .pause = std::chrono::microseconds(50)});
    std::atomic<bool> stop{false};
    GrowingFileSource source(feeder.extent(), stop);
    feeder.start();
    auto drained = drain(source);
    EXPECT_EQ(drained.problem, Problem::storage_unavailable);
    // How much the reader took before the file was emptied depends on timing, so only a bound and
    // the right prefix are checked. Bytes from after the restart must not be mixed in.
    EXPECT_LE(drained.bytes.size(), 400'000u);
    EXPECT_TRUE(drained.bytes == bytes.substr(0, drained.bytes.size()));
}

TEST(GrowingFileSource, TheStopEndsAWait) {
    testing::TempDir dir;
    auto extent = std::make_shared<download::WrittenExtent>();
    const fs::path partial = dir.path() / "a.part";
    std::ofstream(partial) << "0123456789";
    // The extent is opened with 10 bytes and never ended, so after those the source waits for more
    // and only the stop flag can release it.
    extent->opened(platform::UniqueFd(::open(partial.c_str(), O_RDONLY)), 10);
    std::atomic<bool> stop{false};
    GrowingFileSource source(extent, stop, std::chrono::milliseconds(10));
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stop = true;
    });
    auto drained = drain(source);
    // Joined before anything else, since a std::thread destroyed while joinable terminates the
    // program and the thread writes to `stop`.
    stopper.join();
    // What was already written is still delivered; the stop shows as `cancelled` only once there
    // is nothing left to read.
    EXPECT_EQ(drained.bytes, "0123456789");
    EXPECT_EQ(drained.problem, Problem::cancelled);
}

TEST(GrowingFileSource, ADownloadEndingBeforeItOpenedGivesNothing) {
    for (bool complete : {true, false}) {
        auto extent = std::make_shared<download::WrittenExtent>();
        // ended() without opened(): the reader must not go on waiting for a file that won't come.
        // A complete download reads as empty, an incomplete one as an error.
        extent->ended(complete);
        std::atomic<bool> stop{false};
        GrowingFileSource source(extent, stop);
        std::array<std::byte, 16> buffer{};
        auto got = source.read(buffer);
        if (complete) {
            EXPECT_EQ(got, 0u);
        } else {
            EXPECT_EQ(got, std::unexpected(Problem::storage_unavailable));
        }
    }
}

TEST(GrowingFileSource, BytesReadAgainAfterARewindAreDigestedOnce) {
    const std::string bytes = random_bytes(300'000, 8);
    testing::TempDir dir;
    const std::string digest = sha256sum(bytes, dir.path() / "whole");
    Feeder feeder(bytes, dir.path() / "a.part");
    std::atomic<bool> stop{false};
    GrowingFileSource source(feeder.extent(), stop);
    feeder.start();
    std::array<std::byte, 5000> buffer{};
    ASSERT_EQ(read_full(source, buffer), buffer.size());
    // The first read took bytes 0 to 4999 and the next takes 1000 to 5999, so 4,000 bytes are read
    // twice. Digesting them on each read would give a wrong hash.
    source.rewind_to(1000);
    EXPECT_EQ(source.position(), 1000u);
    ASSERT_EQ(read_full(source, buffer), buffer.size());
    EXPECT_EQ(std::memcmp(buffer.data(), bytes.data() + 1000, buffer.size()), 0);
    // The reader has reached only byte 6,000, yet the digest and the count cover all 300,000.
    auto whole = source.finish();
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->hex, digest);
    EXPECT_EQ(whole->bytes, bytes.size());
}

// The digest is taken beside the reader: it covers the whole file however
// little the reader took, and holds only for a download that ended whole.
TEST(GrowingFileSource, TheDigestCoversTheWholeFileHoweverLittleWasRead) {
    const std::string bytes = random_bytes(900'000, 9);
    testing::TempDir dir;
    const std::string digest = sha256sum(bytes, dir.path() / "whole");
    struct Case {
        const char* label;
        FeedPlan plan;
        std::size_t read;  // bytes the reader takes before finish()
        std::optional<Problem> problem;
    };
    const std::vector<Case> cases{
        {"nothing read", {.pause = std::chrono::microseconds(20)}, 0, std::nullopt},
        {"part read, resumed", {.present = 300'000, .seed = 3}, 100'000, std::nullopt},
        {"the download fails", {.stop_after = 500'000, .complete = false}, 0, Problem::storage_unavailable},
        {"emptied to start again",
         {.restart_at = 400'000, .pause = std::chrono::microseconds(50)},
         0,
         Problem::storage_unavailable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Feeder feeder(bytes, dir.path() / (std::string(c.label).substr(0, 5) + ".part"), c.plan);
        std::atomic<bool> stop{false};
        GrowingFileSource source(feeder.extent(), stop);
        feeder.start();
        std::vector<std::byte> buffer(c.read);
        // With nothing to read the source goes straight to finish(), so the digest can't depend on
        // a first read.
        if (c.read > 0) {
            ASSERT_EQ(read_full(source, buffer), c.read);
        }
        // Called before join(), while the feeder may still be writing, so finish() has to wait for
        // the download's end itself.
        auto whole = source.finish();
        feeder.join();
        if (c.problem) {
            EXPECT_EQ(whole, std::unexpected(*c.problem));
            continue;
        }
        ASSERT_TRUE(whole);
        EXPECT_EQ(whole->hex, digest);
        EXPECT_EQ(whole->bytes, bytes.size());
    }
}

TEST(GrowingFileSource, ASourceLeftBeforeTheDownloadEndsLetsGoOfIt) {
    const std::string bytes = random_bytes(200'000, 10);
    testing::TempDir dir;
    // After 50,000 bytes the thread neither writes nor calls ended() until join() releases it, so
    // the download is still open when the source goes away.
    Feeder feeder(bytes, dir.path() / "a.part", {.stop_after = 50'000, .hang = true});
    const auto start = std::chrono::steady_clock::now();
    {
        // Stays false throughout: leaving the scope has to be enough for the source to let go,
        // without anyone asking it to stop.
        std::atomic<bool> stop{false};
        GrowingFileSource source(feeder.extent(), stop, std::chrono::milliseconds(10));
        feeder.start();
        std::array<std::byte, 1000> buffer{};
        ASSERT_EQ(read_full(source, buffer), buffer.size());
    }
    // Measured before the feeder's destructor runs join(). A source whose destructor waited for
    // ended() would hang here, because only that later join() lets the feeder call it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

}  // namespace
}  // namespace vantor::unpack
