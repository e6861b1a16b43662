// ZIP archives made by real peers (zip, 7-Zip with deflate64, Python's
// zipfile) unpacked through a "<hex>.unpack-" folder into "<hex>.game" and
// compared with what `7z x` makes of them; hostile archives refused with no
// folder left.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "daemon/tests/download/unpack/tree_support.h"
#include "download/unpack/copy.h"
#include "download/unpack/zip_unpack.h"
#include "platform/unique_fd.h"
#include "tests/support/temp_dir.h"

namespace vantor::unpack {
namespace {

namespace fs = std::filesystem;
using library::Problem;
using testing::shell_output;
using testing::shell_quote;
using testing_support::read_file;
using testing_support::tree_of;

// Tests the ZIP unpack through unpack(), which takes an archive by way of a temporary folder to
// the installed one and leaves nothing behind on failure, and through direct calls on an open
// folder where partial results or single writer steps matter. Archives come from the fixture
// script and from real packers, a group at a time when first asked for, and a packer's result is
// compared with what 7-Zip extracts. Tests that list the fixture folder must make its groups
// beforehand. The name below starts both the temporary and the installed folder.
const std::string hex(64, 'a');

std::size_t unpack_folders(const fs::path& content) { return testing_support::unpack_folders(content, hex); }

// The install's sequence: a temporary folder, the unpack, the swap into
// "<hex>.game"; answers the installed folder.
std::expected<fs::path, Problem> unpack(const fs::path& archive, const fs::path& content, StopCheck stop = {},
                                        Limits limits = {}) {
    // The returned object owns the temporary folder: on an early return below it goes out of scope
    // and the folder with it, which the tests for refused archives count on.
    auto folder = create_unpack_dir(content, hex);
    if (!folder) return std::unexpected(folder.error());
    // The descriptor is borrowed from `folder`, which therefore has to outlive this call.
    if (auto unpacked = unpack_zip_file(archive, folder->fd(), std::move(stop), limits); !unpacked) {
        return std::unexpected(unpacked.error());
    }
    const fs::path installed = content / (hex + ".game");
    // Ownership of the folder passes to the commit. A value here means failure, the reverse of the
    // calls above, which hold a value on success.
    if (auto problem = commit_unpacked_dir(content, hex, std::move(*folder), installed)) {
        return std::unexpected(*problem);
    }
    return installed;
}

// The peers' archives: zip (stored, deflate, streamed) and 7-Zip (deflate64,
// deflate) over one source tree.
void make_zip_peers(const fs::path& folder) {
    auto d = shell_quote(folder.string());
    auto src = folder / "src";
    fs::create_directories(src / "Game" / "Data");
    fs::create_directories(src / "Game" / "Empty Dir");
    std::mt19937 random(11);
    // Every call draws on from the same generator, so `block` and random.bin get different bytes,
    // yet the same ones on every run.
    auto random_text = [&](std::size_t n) {
        std::string s(n, '\0');
        for (auto& c : s) c = static_cast<char>(random());
        return s;
    };
    std::string text;
    for (int i = 0; i < 40'000; ++i) text += "level " + std::to_string(i % 1013) + " geometry\n";
    // Repeats 40,000 bytes apart (beyond deflate's window) and a long
    // run: deflate64's far distances and long lengths.
    auto block = random_text(40'000);
    // 3 x 40,000 + 300,000 + 40,000 = 460,000 bytes, the size that later tests expect. A distance
    // of 40,000 is past deflate's 32 KiB window but within the 64 KiB of deflate64.
    std::string far = block + block + block + std::string(300'000, '\0') + block;
    std::ofstream(src / "Game" / "empty.bin");
    std::ofstream(src / "Game" / "one.txt") << "1";
    std::ofstream(src / "Game" / "text.txt") << text;
    std::ofstream(src / "Game" / "random.bin", std::ios::binary) << random_text(1 << 20);
    std::ofstream(src / "Game" / "far.bin", std::ios::binary) << far;
    // The name is split into two literals because "b" is a hex digit and would otherwise be read
    // as part of the escape before it.
    std::ofstream(src / "Game" / "Data" /
                  "\xc3\x9c"
                  "bung.pak")
        << "pak";

    auto s = shell_quote(src.string());
    // The commands are chained, so the first failure leaves the later archives unmade; the test
    // that uses them checks that each one exists.
    shell_output("cd " + s + " && zip -qr -0 " + d + "/stored.zip Game && zip -qr -9 " + d +
                 "/deflate.zip Game && zip -qr - Game > " + d + "/streamed.zip && 7z a -bd -tzip -mm=Deflate64 " + d +
                 "/deflate64.zip Game >/dev/null && 7z a -bd -tzip -mm=Deflate -mx=9 " + d +
                 "/7z-deflate.zip Game >/dev/null");
}

// The static fixtures of the base class belong to this class alone, and are removed when the suite
// ends.
class ZipUnpack : public testing_support::FixtureTest<ZipUnpack> {
public:
    static std::unique_ptr<testing_support::Fixtures> make_fixtures() {
        // Names starting with "valid-70000" go to the group "valid-many", so the big archive is
        // made only when a test asks for it.
        return std::make_unique<testing_support::Fixtures>(VANTOR_MAKE_ZIPS, "valid-70000", make_zip_peers);
    }
};

TEST_F(ZipUnpack, PeerArchivesUnpackAsSevenZipUnpacksThem) {
    for (const auto* name : {"stored.zip", "deflate.zip", "streamed.zip", "deflate64.zip", "7z-deflate.zip",
                             "valid-forced-zip64.zip", "valid-streamed.zip"}) {
        SCOPED_TRACE(name);
        // A path comes back even for an archive that could not be made, so this tells a missing
        // tool from a failed unpack.
        ASSERT_TRUE(fs::exists(fixture(name)));
        testing::TempDir content;
        auto folder = unpack(fixture(name), content.path());
        ASSERT_TRUE(folder) << static_cast<int>(folder.error());
        EXPECT_EQ(*folder, content.path() / (hex + ".game"));
        EXPECT_EQ(unpack_folders(content.path()), 0u);

        // 7-Zip makes this folder itself. It lies beside the installed folder, so it is no part of
        // the tree under test.
        auto peer = content.path() / "peer";
        shell_output("7z x -bd -y -o" + shell_quote(peer.string()) + " " + shell_quote(fixture(name).string()) +
                     " >/dev/null");
        auto ours = tree_of(*folder);
        auto theirs = tree_of(peer);
        EXPECT_GT(ours.size(), 1u);
        // The counts are compared first because they are short to print; the trees are compared as
        // a plain truth value, which keeps file contents out of the message.
        EXPECT_EQ(ours.size(), theirs.size());
        EXPECT_TRUE(ours == theirs);
        if (std::string(name) == "deflate64.zip") {
            // Only the archive packed with deflate64 is asked for this size by name; in the others
            // far.bin is covered by the comparison of trees.
            EXPECT_EQ(ours["Game/far.bin"].size(), 460'000u);
        }
    }
}

// ZIP64's end records, past 65,535 entries (made by Python's zipfile:
// entry i is d<i % 64>/f<i>.txt holding "entry <i>"), beside `7z x`.
TEST_F(ZipUnpack, SeventyThousandEntries) {
    // On a memory file system where there is one: the disk is not what this tests.
    std::unique_ptr<testing::TempDir> shm;
    if (fs::is_directory("/dev/shm")) {
        auto saved = std::getenv("TMPDIR");
        // Copied before setenv, which may invalidate the pointer that getenv returned.
        std::string old = saved != nullptr ? saved : "";
        ::setenv("TMPDIR", "/dev/shm", 1);
        // Made while TMPDIR points to memory. The variable is put back at once, so folders made
        // later, the fixtures among them, go to the usual place.
        shm = std::make_unique<testing::TempDir>();
        if (saved != nullptr)
            ::setenv("TMPDIR", old.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    testing::TempDir disk;
    // Both sides are objects that already exist, so this binds to one of them without a copy.
    // `shm` stays empty where there is no /dev/shm, and then the disk folder is used.
    const auto& content = shm ? *shm : disk;
    auto folder = unpack(fixture("valid-70000-entries.zip"), content.path());
    ASSERT_TRUE(folder);
    std::size_t files = 0;
    for (const auto& item : fs::recursive_directory_iterator(*folder))
        if (item.is_regular_file()) ++files;
    EXPECT_EQ(files, 70'000u);
    // The first entry, the last number that fits 16 bits, the one after it, and the last entry.
    // For example 65,536 % 64 is 0, so that entry is d0/f65536.txt.
    for (int i : {0, 65'535, 65'536, 69'999})
        EXPECT_EQ(read_file(*folder / ("d" + std::to_string(i % 64)) / ("f" + std::to_string(i) + ".txt")),
                  "entry " + std::to_string(i) + "\n");
    // And as 7-Zip unpacks it.
    auto peer = content.path() / "peer";
    shell_output("7z x -bd -y -o" + shell_quote(peer.string()) + " " +
                 shell_quote(fixture("valid-70000-entries.zip").string()) + " >/dev/null");
    EXPECT_TRUE(tree_of(*folder) == tree_of(peer));
}

TEST_F(ZipUnpack, SkippedEntriesAreCountedAndNamesNormalised) {
    testing::TempDir content;
    auto folder = unpack(fixture("valid-skipped.zip"), content.path());
    ASSERT_TRUE(folder);
    auto tree = tree_of(*folder);
    // An exact comparison, so anything written for a skipped entry would show up as an extra name.
    EXPECT_EQ(tree,
              (std::map<std::string, std::string>{
                  {"Game", "<dir>"}, {"Game/x.txt", "x"}, {"Game/Data", "<dir>"}, {"Game/Data/level.pak", "level"}}));
}

TEST_F(ZipUnpack, HostileArchivesAreRejectedAndLeaveNoFolder) {
    // Both groups must exist before the folder is listed, since the loop only finds what is
    // already there.
    make("hostile");
    make("hostile-many");
    std::size_t seen = 0;
    for (const auto& item : fs::directory_iterator(fixtures().path())) {
        auto name = item.path().filename().string();
        if (!name.starts_with("hostile-")) continue;
        SCOPED_TRACE(name);
        ++seen;
        testing::TempDir content;
        auto result = unpack(item.path(), content.path());
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), Problem::archive_rejected);
        EXPECT_EQ(unpack_folders(content.path()), 0u);
        // Stronger than the line above: no installed folder may appear either.
        EXPECT_TRUE(fs::is_empty(content.path()));
    }
    // Fails when the script made fewer archives than expected, which the loop alone would not
    // notice. Adding a hostile archive means raising this number.
    EXPECT_EQ(seen, 33u);
}

TEST_F(ZipUnpack, EntryAndByteLimitsHoldExactly) {
    // ten.txt (10 bytes) and twenty.txt (20 bytes); the skipped archive has
    // two metadata entries of 4 bytes that count too (4 entries, 14 bytes).
    struct Case {
        const char* archive;
        // Entries first, then bytes. The skipped archive needs {4, 14}: four entries, and 4 + 4
        // bytes of metadata with 1 + 5 bytes of files.
        Limits limits;
        bool ok;
    };
    for (const auto& c : std::vector<Case>{{"valid-sizes-10-20.zip", {2, 30}, true},
                                           {"valid-sizes-10-20.zip", {1, 30}, false},
                                           {"valid-sizes-10-20.zip", {2, 29}, false},
                                           {"valid-skipped.zip", {4, 14}, true},
                                           {"valid-skipped.zip", {3, 14}, false},
                                           {"valid-skipped.zip", {4, 13}, false}}) {
        SCOPED_TRACE(std::string(c.archive) + " " + std::to_string(c.limits.max_entries) + " " +
                     std::to_string(c.limits.max_bytes));
        testing::TempDir content;
        // Exact totals pass, and one less in either limit is refused, so the limits are inclusive.
        auto result = unpack(fixture(c.archive), content.path(), {}, c.limits);
        EXPECT_EQ(result.has_value(), c.ok);
        if (!c.ok) {
            EXPECT_EQ(result.error(), Problem::archive_rejected);
            // Going over a limit is handled like any other refusal: what was unpacked until then
            // is gone.
            EXPECT_TRUE(fs::is_empty(content.path()));
        }
    }
}

TEST_F(ZipUnpack, StopIsSeenWithinOneBlock) {
    // random.bin is 1 MiB, four blocks, stored.
    testing::TempDir root;
    platform::UniqueFd fd(::open(root.path().c_str(), O_RDONLY | O_DIRECTORY));
    std::size_t blocks_allowed = 1;
    std::uint64_t size_at_stop = 0;
    auto file = root.path() / "Game" / "random.bin";
    // The check lets everything pass until random.bin exists, then allows one more step and stops
    // at the next, after noting how much was written by then.
    auto result = unpack_zip_file(fixture("stored.zip"), fd.get(), [&] {
        if (!fs::exists(file)) return false;
        if (blocks_allowed-- > 0) return false;
        size_at_stop = fs::file_size(file);
        return true;
    });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), Problem::cancelled);
    EXPECT_EQ(size_at_stop, copy_block_size);
    // Still one block after the return, so the stop came before the second block was written. With
    // no temporary folder around the call, the partial file stays to be measured.
    EXPECT_EQ(fs::file_size(file), copy_block_size);

    testing::TempDir content;
    // Stops at the very first check, and through the whole sequence, so here the temporary folder
    // must be gone too.
    auto stopped = unpack(fixture("deflate64.zip"), content.path(), [] { return true; });
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error(), Problem::cancelled);
    EXPECT_TRUE(fs::is_empty(content.path()));
}

TEST_F(ZipUnpack, NothingIsWrittenThroughALinkOrAFileInTheFolder) {
    testing::TempDir root;
    testing::TempDir outside;
    // "a" leads out of the folder and "f" is a file, the two kinds of parent that must not be
    // used.
    fs::create_directory_symlink(outside.path(), root.path() / "a");
    std::ofstream(root.path() / "f") << "file";
    platform::UniqueFd fd(::open(root.path().c_str(), O_RDONLY | O_DIRECTORY));

    const std::vector<std::string> through_link{"a", "b", "c.txt"};
    const std::vector<std::string> under_file{"f", "c.txt"};
    const std::vector<std::string> fresh{"n", "m", "c.txt"};
    EXPECT_EQ(check_entry_parents(fd.get(), through_link), std::unexpected(Problem::archive_rejected));
    EXPECT_EQ(check_entry_parents(fd.get(), under_file), std::unexpected(Problem::archive_rejected));
    // Parents that don't exist yet are accepted, and a single name has no parents to check.
    EXPECT_TRUE(check_entry_parents(fd.get(), fresh));
    EXPECT_TRUE(check_entry_parents(fd.get(), std::vector<std::string>{"top.txt"}));

    TreeWriter writer(fd.get(), {});
    const std::string bytes = "content";
    // The source is made over a view of `bytes`, so the string has to live as long as the source
    // does.
    MemorySource source(std::as_bytes(std::span(bytes)));
    // The writer refuses such parents itself, without a call of check_entry_parents by its user.
    EXPECT_EQ(writer.file(through_link, source), std::unexpected(Problem::archive_rejected));
    // The name itself is taken already, by a link and then by a file; neither counts as a folder
    // that exists.
    EXPECT_EQ(writer.directory(std::vector<std::string>{"a"}), std::unexpected(Problem::archive_rejected));
    EXPECT_EQ(writer.directory(std::vector<std::string>{"f"}), std::unexpected(Problem::archive_rejected));
    EXPECT_TRUE(fs::is_empty(outside.path()));
}

TEST_F(ZipUnpack, LinkTargets) {
    testing::TempDir root;
    platform::UniqueFd fd(::open(root.path().c_str(), O_RDONLY | O_DIRECTORY));
    // 1,024 bytes is the longest target accepted. Empty and absolute targets are refused, as are a
    // backslash, control characters (tab, 0x7f and U+0085, written as two bytes) and bytes that
    // are not UTF-8; the two-byte letter passes.
    for (const auto& [target, ok] : std::vector<std::pair<std::string, bool>>{{"../x", true},
                                                                              {"game.bin", true},
                                                                              {std::string(1024, 'a'), true},
                                                                              {std::string(1025, 'a'), false},
                                                                              {"", false},
                                                                              {"/etc/passwd", false},
                                                                              {"a\\b", false},
                                                                              {"a\tb", false},
                                                                              {"a\x7f", false},
                                                                              {"a\xc2\x85", false},
                                                                              {"\xc3\x9c", true},
                                                                              {"\xff", false}}) {
        // A new writer for each target, because one accepted link is enough to make finish()
        // refuse.
        TreeWriter writer(fd.get(), {});
        EXPECT_EQ(writer.link(target).has_value(), ok) << target.size();
        // A valid link still rejects the archive at its end.
        if (ok) {
            EXPECT_EQ(writer.finish(), std::unexpected(Problem::archive_rejected));
        }
    }
}

TEST_F(ZipUnpack, UnpackedSize) {
    // The sum of the two files, 10 + 20, found without unpacking anything.
    EXPECT_EQ(zip_unpacked_size(fixture("valid-sizes-10-20.zip")), 30u);
    EXPECT_EQ(zip_unpacked_size(fixture("valid-streamed.zip")), std::nullopt);
    EXPECT_EQ(zip_unpacked_size(fixture("hostile-not-a-zip.zip")), std::nullopt);
    // This name has no known start and so falls to the group "peers". That makes the source tree,
    // whose text.txt is measured further down.
    EXPECT_EQ(zip_unpacked_size(fixture("missing.zip")), std::nullopt);
    // one.txt, Übung.pak, text.txt, random.bin, far.bin; folders count 0.
    EXPECT_EQ(zip_unpacked_size(fixture("deflate64.zip")),
              1u + 3u + fs::file_size(fixtures().path() / "src/Game/text.txt") + (1u << 20) + 460'000u);
    testing::TempDir content;
    // The same missing file is a storage problem when unpacked, where the size query simply has no
    // answer. The temporary folder was created before the archive was opened, so its removal is
    // checked as well.
    EXPECT_EQ(unpack(fixture("missing.zip"), content.path()), std::unexpected(Problem::storage_unavailable));
    EXPECT_TRUE(fs::is_empty(content.path()));
}

}  // namespace
}  // namespace vantor::unpack
