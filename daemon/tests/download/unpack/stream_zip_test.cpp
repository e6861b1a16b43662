// ZIP archives unpacked from their local headers while a writer thread
// stands in for the download, set beside the unpack from the central
// directory of the whole file: archives made by zip, 7-Zip (deflate64) and
// Python's zipfile give the same trees; archives whose directory tells
// another story than their local headers, or that the ordinary unpack
// refuses, never let the speculation stand.

#include "download/unpack/stream_zip.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "daemon/tests/download/unpack/growing_file.h"
#include "daemon/tests/download/unpack/tree_support.h"
#include "download/unpack/copy.h"
#include "download/unpack/zip_unpack.h"
#include "tests/support/temp_dir.h"

namespace vantor::unpack {
namespace {

namespace fs = std::filesystem;
using library::Problem;
using testing::shell_output;
using testing::shell_quote;
using testing_support::Feeder;
using testing_support::FeedPlan;
using testing_support::read_file;
using testing_support::tree_of;

// Has the length of a SHA-256 digest in hex, but serves only to name folders and partial files; no
// test compares it with an archive's digest.
const std::string hex(64, 'b');

// The results start out as failures, so a step that wasn't reached can't pass for a success: if
// streaming fails, `digest` keeps its error and `agrees` stays false.
struct Speculated {
    std::expected<StreamedZip, Problem> streamed = std::unexpected(Problem::storage_unavailable);
    std::expected<download::FileDigest, Problem> digest = std::unexpected(Problem::storage_unavailable);
    std::map<std::string, std::string> tree;
    bool agrees = false;
};

// The archive fed into a partial file by a thread while the speculation
// unpacks it into a "<hex>.unpack-" folder of `content`; the folder is
// dropped afterwards, as it is when the speculation does not stand.
Speculated speculate(const fs::path& archive, const fs::path& content, FeedPlan plan = {},
                     const std::atomic<bool>* stop = nullptr) {
    // Static, so that the flag used when the caller gives none outlives the source and the writer
    // that refer to it.
    static const std::atomic<bool> never{false};
    const std::atomic<bool>& flag = stop != nullptr ? *stop : never;
    Speculated out;
    auto dir = create_unpack_dir(content, hex);
    EXPECT_TRUE(dir);
    Feeder feeder(read_file(archive), content / (hex + ".download.part"), plan);
    GrowingFileSource source(feeder.extent(), flag);
    // The writer asks the same flag as the source, so a stop reaches the unpack both while it
    // waits for bytes and while it writes files.
    TreeWriter writer(dir->fd(), [&flag] { return flag.load(); });
    feeder.start();
    out.streamed = stream_zip(source, writer);
    // The digest is asked for only after a successful unpack. With a plan that hangs, finish()
    // would wait for an end that comes only with the join() below; there the stop has already made
    // streaming fail, so this is skipped.
    if (out.streamed) out.digest = source.finish();
    feeder.join();
    // Read even after a failure, and before the folder is dropped on return, so a test can also
    // look at what the speculation wrote.
    out.tree = tree_of(content / dir->name());
    if (out.streamed) {
        // The check reads the finished archive, not the partial file, and runs only when there is
        // a streamed result to compare with the directory.
        platform::UniqueFd fd(::open(archive.c_str(), O_RDONLY));
        FileRandomAccess file(fd.get(), fs::file_size(archive));
        out.agrees = zip_agrees(file, *out.streamed);
    }
    return out;
}

// The ordinary unpack from the central directory: the tree or the problem.
std::expected<std::map<std::string, std::string>, Problem> ordinary(const fs::path& archive, const fs::path& content) {
    // The suffix keeps this folder apart from the speculation's, so both can share one `content`.
    auto dir = create_unpack_dir(content, hex + "-ordinary");
    if (!dir) return std::unexpected(dir.error());
    if (auto r = unpack_zip_file(archive, dir->fd(), {}); !r) return std::unexpected(r.error());
    return tree_of(content / dir->name());
}

class StreamZip : public ::testing::Test {
protected:
    // The archives are made once for the whole suite and shared, so tests must only read them and
    // unpack into a folder of their own.
    static void SetUpTestSuite() {
        dir_ = new testing::TempDir;
        const auto d = shell_quote(dir_->path().string());
        // The second script is looked up in the folder of the first. Its archives go into a
        // "disagree" subfolder, where the test that walks the top folder for "hostile-" names
        // doesn't meet them.
        const auto scripts = fs::path(VANTOR_MAKE_ZIPS).parent_path();
        shell_output("/usr/bin/python3 " + shell_quote(VANTOR_MAKE_ZIPS) + " " + d + " valid 2>/dev/null");
        shell_output("/usr/bin/python3 " + shell_quote(VANTOR_MAKE_ZIPS) + " " + d + " hostile 2>/dev/null");
        shell_output("/usr/bin/python3 " + shell_quote((scripts / "make_disagreeing_zips.py").string()) + " " + d +
                     "/disagree");

        const auto src = dir_->path() / "src";
        fs::create_directories(src / "Game" / "Data" / "Deep" / "Deeper");
        fs::create_directories(src / "Game" / "Empty Dir");
        std::mt19937 random(21);
        // Draws on one generator held by reference, so each call continues the sequence and gives
        // other bytes, the same ones on every run.
        auto random_text = [&](std::size_t n) {
            std::string s(n, '\0');
            for (auto& c : s) c = static_cast<char>(random());
            return s;
        };
        std::string text;
        for (int i = 0; i < 30'000; ++i) text += "row " + std::to_string(i % 977) + " of the level\n";
        auto block = random_text(50'000);
        std::ofstream(src / "Game" / "empty.bin");
        std::ofstream(src / "Game" / "text.txt") << text;
        std::ofstream(src / "Game" / "random.bin", std::ios::binary) << random_text(700'000);
        // The second block repeats the first at a distance of 50,000, beyond the 32 KiB window of
        // deflate but inside the 64 KiB of deflate64, so it can call for a far match. The third
        // lies behind 200,000 more bytes, out of reach for both.
        std::ofstream(src / "Game" / "far.bin", std::ios::binary) << block + block + std::string(200'000, 'z') + block;
        // Each file starts 97 bytes later in the text than the one before, up to 3,783 for the
        // last, so no two are equal and content written under a wrong name shows.
        for (int i = 0; i < 40; ++i)
            std::ofstream(src / "Game" / "Data" / "Deep" / ("f" + std::to_string(i) + ".dat")) << text.substr(i * 97);
        // The name is split into two literals because a hex escape takes in every hex digit that
        // follows: the "b" would otherwise become part of \x9c. The two bytes are one letter in
        // UTF-8, which puts a non-ASCII name in the archives.
        std::ofstream(src / "Game" / "Data" / "Deep" / "Deeper" /
                      "\xc3\x9c"
                      "bung.pak")
            << "pak";
        const auto s = shell_quote(src.string());
        // One folder packed five ways, with an empty file, an empty folder and nested ones in it.
        // The && ends the chain at the first tool that fails.
        shell_output("cd " + s + " && zip -qr -0 " + d + "/stored.zip Game && zip -qr -9 " + d +
                     "/deflate.zip Game && zip -qr - Game > " + d + "/streamed.zip && 7z a -bd -tzip -mm=Deflate64 " +
                     d + "/deflate64.zip Game >/dev/null && 7z a -bd -tzip -mm=Deflate -mx=9 " + d +
                     "/7z-deflate.zip Game >/dev/null");
    }
    static void TearDownTestSuite() {
        // Removes the folder when the last test is done. A plain static object would keep it until
        // the program exits.
        delete dir_;
        dir_ = nullptr;
    }
    static fs::path fixture(const std::string& name) { return dir_->path() / name; }
    static testing::TempDir* dir_;
};

testing::TempDir* StreamZip::dir_ = nullptr;

// Hashes the archive on disk with an outside tool, so the expected digest doesn't come from the
// code under test.
std::string sha256sum(const fs::path& path) {
    return shell_output("sha256sum " + shell_quote(path.string()) + " | cut -c1-64");
}

TEST_F(StreamZip, PeerArchivesGiveTheTreesOfTheOrdinaryUnpack) {
    const std::vector<std::pair<const char*, FeedPlan>> cases{
        {"stored.zip", {}},
        {"deflate.zip", {}},
        {"streamed.zip", {}},  // zip to a pipe: data descriptors
        {"deflate64.zip", {}},
        {"7z-deflate.zip", {}},
        {"valid-forced-zip64.zip", {}},
        {"valid-streamed.zip", {}},  // Python's zipfile to a pipe
        {"valid-skipped.zip", {}},
        {"valid-sizes-10-20.zip", {}},
        {"deflate64.zip", {.present = 100'000, .seed = 9}},  // resumed: read from byte 0 all the same
        {"streamed.zip", {.pause = std::chrono::microseconds(30), .seed = 4}},
    };
    for (const auto& [name, plan] : cases) {
        SCOPED_TRACE(name);
        // A fresh folder for each case, because speculate() uses the same names every time and the
        // feeder doesn't truncate a partial file it finds.
        testing::TempDir content;
        auto speculated = speculate(fixture(name), content.path(), plan);
        ASSERT_TRUE(speculated.streamed) << static_cast<int>(speculated.streamed.error());
        ASSERT_TRUE(speculated.digest);
        // The digest must match the whole archive, including the central directory that lies
        // behind the last entry.
        EXPECT_EQ(speculated.digest->hex, sha256sum(fixture(name)));
        EXPECT_EQ(speculated.digest->bytes, fs::file_size(fixture(name)));
        EXPECT_TRUE(speculated.agrees);
        auto theirs = ordinary(fixture(name), content.path());
        ASSERT_TRUE(theirs);
        // Two empty trees would compare equal, so the comparison below counts only if something
        // was unpacked.
        EXPECT_GT(speculated.tree.size(), 1u);
        EXPECT_TRUE(speculated.tree == *theirs);
    }
    // And the peer's own reading of one of them.
    testing::TempDir content;
    auto speculated = speculate(fixture("deflate64.zip"), content.path());
    // The trees above both come from this code base; 7-Zip's own extraction catches a mistake that
    // the two unpackers might share.
    shell_output("7z x -bd -y -o" + shell_quote((content.path() / "peer").string()) + " " +
                 shell_quote(fixture("deflate64.zip").string()) + " >/dev/null");
    EXPECT_TRUE(speculated.tree == tree_of(content.path() / "peer"));
}

TEST_F(StreamZip, ADirectoryThatDisagreesWithTheLocalHeadersNeverStands) {
    struct Case {
        const char* archive;
        // Whether the unpack from the central directory accepts the archive. Where it does, as for
        // order.zip, the speculation must still not stand, so being readable is not the test for
        // agreement.
        bool ordinary_unpacks;
    };
    for (const auto& c : std::vector<Case>{{"order.zip", true},
                                           {"name.zip", false},
                                           {"link.zip", false},
                                           {"folder.zip", true},
                                           {"crc.zip", false},
                                           {"hidden.zip", true}}) {
        SCOPED_TRACE(c.archive);
        const auto archive = fixture("disagree") / c.archive;
        testing::TempDir content;
        // Streaming succeeds here and the result looks complete, so a caller that skipped
        // zip_agrees() would keep a wrong tree.
        auto speculated = speculate(archive, content.path());
        // The local headers alone are a sound archive: the speculation
        // unpacked it, and only the directory shows it wrong.
        ASSERT_TRUE(speculated.streamed);
        EXPECT_FALSE(speculated.agrees);
        auto theirs = ordinary(archive, content.path());
        EXPECT_EQ(theirs.has_value(), c.ordinary_unpacks);
        if (theirs) {
            EXPECT_FALSE(theirs->contains("hidden.txt"));
        }
        // The entry appears only in the local headers: the speculation writes hidden.txt while the
        // directory's tree lacks it, which is just the difference that the agreement check has to
        // catch.
        if (std::string(c.archive) == "hidden.zip") {
            EXPECT_TRUE(speculated.tree.contains("hidden.txt"));
        }
    }
}

TEST_F(StreamZip, ArchivesTheOrdinaryUnpackRefusesNeverStand) {
    std::size_t seen = 0;
    std::size_t given_up = 0;
    for (const auto& item : fs::directory_iterator(dir_->path())) {
        const auto name = item.path().filename().string();
        if (!name.starts_with("hostile-")) continue;
        SCOPED_TRACE(name);
        ++seen;
        testing::TempDir content;
        auto speculated = speculate(item.path(), content.path());
        // An archive may fail in either of two places, while streaming or at the directory check,
        // and one of them is enough. The ordinary unpack must refuse it with this exact problem.
        EXPECT_FALSE(speculated.streamed && speculated.agrees);
        if (!speculated.streamed) ++given_up;
        EXPECT_EQ(ordinary(item.path(), content.path()), std::unexpected(Problem::archive_rejected));
    }
    // The loop would pass with no archives at all, and the script's error output is discarded, so
    // the count guards against missing fixtures. The second bound requires that at least 21 are
    // already given up while streaming.
    EXPECT_GE(seen, 30u);
    EXPECT_GT(given_up, 20u);
}

// A stored entry with a data descriptor has its size behind the data, and stored data carries no
// end mark of its own, so a reader going forward can't tell where it stops. The directory gives
// the size, which is why the ordinary unpack manages.
TEST_F(StreamZip, WhatItCannotFollowEndsIt) {
    for (const auto* name :
         {"disagree/stored-descriptor.zip", "hostile-encrypted.zip", "hostile-bzip2.zip", "hostile-lzma.zip"}) {
        SCOPED_TRACE(name);
        testing::TempDir content;
        EXPECT_FALSE(speculate(fixture(name), content.path()).streamed);
    }
    // The stored entry with a descriptor is sound: the ordinary unpack reads it.
    testing::TempDir content;
    EXPECT_TRUE(ordinary(fixture("disagree/stored-descriptor.zip"), content.path()));
}

TEST_F(StreamZip, ADownloadThatFailsOrStartsAgainOrAStopEndsIt) {
    const auto archive = fixture("deflate.zip");
    const auto size = fs::file_size(archive);
    struct Case {
        const char* label;
        FeedPlan plan;
        bool stop;
        Problem problem;
    };
    // The marks are fractions of the real size, which depends on the zip tool. In the stopped case
    // the feeder goes silent at half without calling ended(); if it didn't hang, the download
    // would end incomplete and give storage_unavailable in place of cancelled.
    for (const auto& c : std::vector<Case>{
             {"fails part-way", {.stop_after = size / 2, .complete = false}, false, Problem::storage_unavailable},
             {"emptied",
              {.restart_at = size / 3, .pause = std::chrono::microseconds(20)},
              false,
              Problem::storage_unavailable},
             {"stopped while it waits", {.stop_after = size / 2, .hang = true}, true, Problem::cancelled},
         }) {
        SCOPED_TRACE(c.label);
        testing::TempDir content;
        std::atomic<bool> stop{false};
        std::thread stopper([&] {
            // The thread is started in every case so that it can be joined without a condition;
            // where no stop is wanted it returns at once.
            if (!c.stop) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            stop = true;
        });
        auto speculated = speculate(archive, content.path(), c.plan, &stop);
        // Comes before the assert, which returns from the test on failure: leaving with the thread
        // still joinable would terminate the program.
        stopper.join();
        ASSERT_FALSE(speculated.streamed);
        EXPECT_EQ(speculated.streamed.error(), c.problem);
    }
}

}  // namespace
}  // namespace vantor::unpack
