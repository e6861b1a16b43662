// Gzip-compressed tar archives made by real peers (GNU tar in its ustar,
// gnu and pax formats, bsdtar) unpacked through a "<hex>.unpack-" folder
// into "<hex>.game" and compared with what `bsdtar -x` makes of them;
// hostile archives from Python's tarfile refused with no folder left; the
// unpack job's dispatch, limits and stop.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "daemon/tests/download/unpack/tree_support.h"
#include "download/unpack/tar_unpack.h"
#include "download/unpack/unpack_job.h"
#include "download/unpack/zip_unpack.h"
#include "platform/unique_fd.h"
#include "tests/support/temp_dir.h"

namespace vantor::unpack {
namespace {

namespace fs = std::filesystem;
using library::ArchiveKind;
using library::Problem;
using testing::shell_output;
using testing::shell_quote;
using testing_support::read_file;
using testing_support::tree_of;

// Tests the tar unpack at two levels. install() runs the whole job, temporary folder and swap
// included, so a failed run must leave nothing behind; direct calls of unpack_tar_gz_file write
// into a folder the test opened, so what was written before a failure stays there to be looked at.
// The archives are made a group at a time, when first asked for, and shared by the suite, so a
// test that lists the fixture folder has to make its groups first. The name below is the common
// start of the temporary and the installed folder.
const std::string hex(64, 'c');

std::size_t unpack_folders(const fs::path& content) { return testing_support::unpack_folders(content, hex); }

// The sequence into "<hex>.game" in `content`.
std::optional<Problem> install(const fs::path& archive, const fs::path& content, ArchiveKind kind = ArchiveKind::tar_gz,
                               bool stopped = false) {
    // The flag is fresh for each call, so a stop never carries over to the next install; with
    // `stopped` true it is set before the job starts.
    StopFlag stop(stopped);
    return unpack_into_place(archive, kind, content, hex, stop);
}

// The folder that unpack_tar_gz_file writes beneath. O_DIRECTORY makes the open fail on anything
// but a folder. The caller must keep the result alive while the unpack uses its number, as the
// descriptor closes with it.
platform::UniqueFd open_dir(const fs::path& path) {
    return platform::UniqueFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// The peers' archives: GNU tar and bsdtar in their formats over one source
// tree, and GNU tar's sparse files.
void make_tar_peers(const fs::path& folder) {
    // Quoted once here; the file names appended in the commands below stand outside the quotes,
    // and the shell joins both parts into one word.
    auto d = shell_quote(folder.string());
    auto src = folder / "src";
    fs::create_directories(src / "Game" / "Data" / "Deep" / "Deeper");
    fs::create_directories(src / "Game" / "Empty Dir");
    // "Game/long/" is 10 bytes, so with these 90 the folder's path comes to the 100 bytes that the
    // split header below needs.
    const std::string c90(90, 'n');
    fs::create_directories(src / "Game" / "long" / c90);
    // A fixed seed gives the same bytes on every run, and random bytes hardly compress, unlike the
    // repeating lines of text.txt.
    std::mt19937 random(7);
    std::string bytes(1 << 20, '\0');
    for (auto& c : bytes) c = static_cast<char>(random());
    std::string text;
    for (int i = 0; i < 40'000; ++i) text += "level " + std::to_string(i % 1013) + " geometry\n";
    // Each of these streams is a temporary that closes at the end of its statement, so the files
    // are complete on disk before tar reads them.
    std::ofstream(src / "Game" / "empty.bin");
    std::ofstream(src / "Game" / "one.txt") << "1";
    std::ofstream(src / "Game" / "text.txt") << text;
    std::ofstream(src / "Game" / "random.bin", std::ios::binary) << bytes;
    std::ofstream(src / "Game" / "Data" / "Deep" / "Deeper" / "bottom.dat") << "bottom";
    std::ofstream(src / "Game" / "Data" / "\xc3\x9c\x62ung \xe6\x97\xa5\xe6\x9c\xac.pak") << "pak";
    // 100 bytes of prefix and a name of 90: ustar's split header.
    std::ofstream(src / "Game" / "long" / c90 / (std::string(86, 'm') + ".txt")) << "split";
    // The path to deep.txt is 4 + 200 + 200 + 8 bytes and three slashes, 415 in all. That is more
    // than a ustar header can hold, so the ustar commands below pack only Game.
    fs::create_directories(src / "Long" / std::string(200, 'a') / std::string(200, 'b'));
    std::ofstream(src / "Long" / std::string(200, 'a') / std::string(200, 'b') / "deep.txt") << "long";

    auto s = shell_quote(src.string());
    // The locale is set for the one command that follows, so that tar reads the non-ASCII file
    // name as UTF-8.
    const std::string in_src = "cd " + s + " && LC_ALL=C.UTF-8 ";
    // The archive made from "." starts its names with "./" and holds both Game and Long; the
    // others name the top folders themselves.
    for (const auto& command : std::vector<std::string>{
             "tar --format=ustar -czf " + d + "/gnu-ustar.tar.gz Game",
             "tar --format=gnu -czf " + d + "/gnu-gnu.tar.gz Game Long",
             "tar --format=posix -czf " + d + "/gnu-pax.tar.gz Game Long", "tar -czf " + d + "/gnu-dot.tar.gz .",
             "bsdtar --format=ustar -czf " + d + "/bsdtar-ustar.tar.gz Game",
             "bsdtar -czf " + d + "/bsdtar-default.tar.gz Game Long",
             "bsdtar --format=pax -czf " + d + "/bsdtar-pax.tar.gz Game Long",
             "bsdtar --format=gnutar -czf " + d + "/bsdtar-gnutar.tar.gz Game Long"}) {
        // A failed command is reported with its text, and the loop goes on to make the other
        // archives.
        EXPECT_EQ(std::system((in_src + command).c_str()), 0) << command;
    }
    // A sparse file, as GNU tar stores it in its own and in pax form.
    auto sparse = folder / "sparse";
    fs::create_directories(sparse);
    // truncate grows hole.bin to 4 MiB without writing data, and "end" goes behind the hole,
    // 4,194,307 bytes in all. The "hostile-" start of the archive names puts them in the loop over
    // hostile archives, though they belong to the group "peers": fixture() would look for them in
    // the group "hostile".
    shell_output("cd " + shell_quote(sparse.string()) +
                 " && echo x > game.bin && truncate -s 4M hole.bin && printf end >> hole.bin && "
                 "tar --sparse --format=gnu -czf " +
                 d + "/hostile-peer-sparse-gnu.tar.gz game.bin hole.bin && tar --sparse --format=posix -czf " + d +
                 "/hostile-peer-sparse-pax.tar.gz game.bin hole.bin");
}

// The base class keeps one static set of fixtures for each class it is given, so this suite shares
// its archives among its tests but not with another suite.
class TarUnpack : public testing_support::FixtureTest<TarUnpack> {
public:
    // Public because the base class calls it from outside, at the first use of a fixture.
    static std::unique_ptr<testing_support::Fixtures> make_fixtures() {
        // "valid-200000" sends the big archive to the slow group "valid-many"; Fixtures tries that
        // start before the plain "valid-".
        return std::make_unique<testing_support::Fixtures>(VANTOR_MAKE_TARS, "valid-200000", make_tar_peers);
    }
};

TEST_F(TarUnpack, PeerArchivesUnpackAsBsdtarUnpacksThem) {
    for (const auto* name :
         {"gnu-ustar.tar.gz", "gnu-gnu.tar.gz", "gnu-pax.tar.gz", "gnu-dot.tar.gz", "bsdtar-ustar.tar.gz",
          "bsdtar-default.tar.gz", "bsdtar-pax.tar.gz", "bsdtar-gnutar.tar.gz"}) {
        SCOPED_TRACE(name);
        // fixture() answers a path whether or not the archive could be made, so a failed tar
        // command shows up here and not as an unpack error.
        ASSERT_TRUE(fs::exists(fixture(name)));
        testing::TempDir content;
        ASSERT_EQ(install(fixture(name), content.path()), std::nullopt);
        EXPECT_EQ(unpack_folders(content.path()), 0u);
        const auto folder = content.path() / (hex + ".game");

        // The peer's copy lies beside the installed folder, not in it, so neither tree contains
        // the other. bsdtar's -C needs the folder to exist.
        auto peer = content.path() / "peer";
        fs::create_directory(peer);
        shell_output("bsdtar -xf " + shell_quote(fixture(name).string()) + " -C " + shell_quote(peer.string()));
        auto ours = tree_of(folder);
        auto theirs = tree_of(peer);
        EXPECT_GT(ours.size(), 10u);
        // A plain truth check keeps the files' contents, a mebibyte of random.bin among them, out
        // of the failure message. It comes before the lookups below, because operator[] adds a
        // name that is missing from the map.
        EXPECT_TRUE(ours == theirs);
        EXPECT_EQ(ours["Game/random.bin"].size(), 1u << 20);
        EXPECT_EQ(ours["Game/empty.bin"], "");
        EXPECT_EQ(ours["Game/Empty Dir"], "<dir>");
        EXPECT_EQ(ours["Game/Data/\xc3\x9c\x62ung \xe6\x97\xa5\xe6\x9c\xac.pak"], "pak");
        // The two ustar archives were packed without Long. For gnu-dot the comparison of whole
        // trees above has to do.
        if (!std::string(name).ends_with("ustar.tar.gz") && std::string(name) != "gnu-dot.tar.gz") {
            EXPECT_EQ(ours["Long/" + std::string(200, 'a') + "/" + std::string(200, 'b') + "/deep.txt"], "long");
        }
    }
}

TEST_F(TarUnpack, HostileArchivesAreRejectedAndLeaveNoFolder) {
    // The loop below sees only files that exist already, so every group with a "hostile-" name is
    // made first; "peers" brings the two sparse archives.
    make("hostile");
    make("hostile-many");
    make("peers");
    std::size_t seen = 0;
    for (const auto& item : fs::directory_iterator(fixtures().path())) {
        auto name = item.path().filename().string();
        if (!name.starts_with("hostile-")) continue;
        SCOPED_TRACE(name);
        ++seen;
        testing::TempDir content;
        EXPECT_EQ(install(item.path(), content.path()), Problem::archive_rejected);
        EXPECT_TRUE(fs::is_empty(content.path()));
    }
    // The script's error output is thrown away, so without this count a script that made nothing
    // would let the loop pass without one check. The two sparse archives are included; a new
    // hostile archive has to raise the number.
    EXPECT_EQ(seen, 29u);
}

TEST_F(TarUnpack, AValidLinkRejectsOnlyAtTheEndAfterEveryFileIsWritten) {
    testing::TempDir root;
    auto fd = open_dir(root.path());
    // Called without the job around it, so the files written before the refusal are still there to
    // count.
    auto result = unpack_tar_gz_file(fixture("hostile-only-link.tar.gz"), fd.get(), {});
    EXPECT_EQ(result, std::unexpected(Problem::archive_rejected));
    EXPECT_EQ(tree_of(root.path()).size(), 3u) << "game.bin, d and d/x.txt";
    EXPECT_FALSE(fs::exists(root.path() / "link"));
}

TEST_F(TarUnpack, SkippedEntriesAndGlobalHeadersAndNamesNormalised) {
    testing::TempDir content;
    ASSERT_EQ(install(fixture("valid-skipped.tar.gz"), content.path()), std::nullopt);
    // The whole map is compared, so a skipped entry that left a file or folder behind would fail
    // here too.
    EXPECT_EQ(tree_of(content.path() / (hex + ".game")),
              (std::map<std::string, std::string>{
                  {"Game", "<dir>"}, {"Game/x.txt", "x"}, {"Game/Data", "<dir>"}, {"Game/Data/level.pak", "level"}}));
}

TEST_F(TarUnpack, EntryAndByteLimitsHoldExactly) {
    // ten.txt and twenty.txt (2 entries, 30 bytes). The skipped archive: a
    // global header (not counted), "./" and two metadata entries of 4 and 1
    // bytes (counted), x.txt and level.pak (1 + 5 bytes): 5 entries, 11 bytes.
    struct Case {
        const char* archive;
        // The values are given as entries first, then bytes: {2, 29} allows both entries but one
        // byte less than 10 + 20.
        Limits limits;
        bool ok;
    };
    for (const auto& c : std::vector<Case>{{"valid-sizes-10-20.tar.gz", {2, 30}, true},
                                           {"valid-sizes-10-20.tar.gz", {1, 30}, false},
                                           {"valid-sizes-10-20.tar.gz", {2, 29}, false},
                                           {"valid-skipped.tar.gz", {5, 11}, true},
                                           {"valid-skipped.tar.gz", {4, 11}, false},
                                           {"valid-skipped.tar.gz", {5, 10}, false}}) {
        SCOPED_TRACE(std::string(c.archive) + " " + std::to_string(c.limits.max_entries) + " " +
                     std::to_string(c.limits.max_bytes));
        testing::TempDir root;
        auto fd = open_dir(root.path());
        // Each archive passes with its exact totals and fails when either limit is one lower, so
        // an off-by-one in either direction shows. The empty stop check never stops the unpack.
        auto result = unpack_tar_gz_file(fixture(c.archive), fd.get(), {}, c.limits);
        EXPECT_EQ(result.has_value(), c.ok);
        if (!c.ok) {
            EXPECT_EQ(result.error(), Problem::archive_rejected);
        }
    }
}

TEST_F(TarUnpack, TwoHundredThousandEntriesUnpack) {
    testing::TempDir content;
    // install() passes no limits, so this also shows that the job's own limits admit this many
    // entries.
    ASSERT_EQ(install(fixture("valid-200000-entries.tar.gz"), content.path()), std::nullopt);
    EXPECT_EQ(read_file(content.path() / (hex + ".game") / "d" / "first.txt"), "first");
}

// Written files are synced apart from the writing, a bounded number held at
// a time: a tree of small files with one flush at the end, one of large
// files file by file. Either way the tree comes out whole and, however the
// unpack ends, none of its files stays open.
TEST_F(TarUnpack, NoWrittenFileStaysOpenHoweverTheUnpackEnds) {
    testing::TempDir peer;
    const fs::path large = peer.path() / "large";
    // 300 files of 160 KiB are 49,152,000 bytes, and random data keeps the archive about as large.
    // Each file is smaller than one copy block of 256 KiB.
    shell_output("mkdir -p " + shell_quote((large / "Game").string()) + " && cd " + shell_quote(large.string()) +
                 " && for i in $(seq 1 300); do head -c 163840 /dev/urandom > Game/pack$i.bin; done && tar -czf " +
                 shell_quote((peer.path() / "large.tar.gz").string()) + " Game");
    const auto large_tree = tree_of(large);
    auto open_descriptors = [] {
        // Listing the folder opens a descriptor that is counted as well. It adds one to both
        // counts, so comparing them still holds.
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{});
    };
    struct Case {
        fs::path archive;
        int stop_after_checks;  // -1: never
        std::optional<Problem> problem;
    };
    // The fixtures are made while this list is built, before the first count of descriptors is
    // taken.
    for (const auto& c : std::vector<Case>{{fixture("valid-200000-entries.tar.gz"), -1, std::nullopt},
                                           {fixture("valid-200000-entries.tar.gz"), 5'000, Problem::cancelled},
                                           {peer.path() / "large.tar.gz", -1, std::nullopt},
                                           {peer.path() / "large.tar.gz", 400, Problem::cancelled},
                                           {fixture("hostile-only-link.tar.gz"), -1, Problem::archive_rejected}}) {
        SCOPED_TRACE(c.archive.filename().string() + " " + std::to_string(c.stop_after_checks));
        testing::TempDir root;
        auto fd = open_dir(root.path());
        // Taken after the target folder is opened, as that descriptor stays open across the
        // unpack.
        const auto before = open_descriptors();
        int checks = 0;
        // With 400, the first 400 checks answer false and the 401st stops the unpack; -1 ends the
        // condition before the counter is touched.
        auto result = unpack_tar_gz_file(c.archive, fd.get(),
                                         [&] { return c.stop_after_checks >= 0 && ++checks > c.stop_after_checks; });
        EXPECT_EQ(open_descriptors(), before);
        if (c.problem) {
            EXPECT_EQ(result, std::unexpected(*c.problem));
        } else if (c.archive.filename() == "large.tar.gz") {
            EXPECT_TRUE(result.has_value());
            // The large tree is compared file by file, which would show content lost or mixed up
            // between files held open together.
            EXPECT_EQ(tree_of(root.path()), large_tree);
        } else {
            EXPECT_TRUE(result.has_value());
            EXPECT_EQ(read_file(root.path() / "d" / "first.txt"), "first");
        }
    }
}

TEST_F(TarUnpack, StopIsSeenWithinOneBlock) {
    // random.bin is 1 MiB: four blocks.
    testing::TempDir root;
    auto fd = open_dir(root.path());
    std::size_t blocks_allowed = 1;
    std::uint64_t size_at_stop = 0;
    auto file = root.path() / "Game" / "random.bin";
    // Checks before random.bin exists don't count. The first one after that finds blocks_allowed
    // at 1 and lets one block through; the next finds 0, notes the size and stops.
    auto result = unpack_tar_gz_file(fixture("gnu-pax.tar.gz"), fd.get(), [&] {
        if (!fs::exists(file)) return false;
        if (blocks_allowed-- > 0) return false;
        size_at_stop = fs::file_size(file);
        return true;
    });
    EXPECT_EQ(result, std::unexpected(Problem::cancelled));
    EXPECT_EQ(size_at_stop, copy_block_size);
    // The size has not changed since the stop, so nothing more was written after it. The partial
    // file remains because no temporary folder is removed here.
    EXPECT_EQ(fs::file_size(file), copy_block_size);

    testing::TempDir content;
    // The same stop through the job, set from the start: here the folder has to go as well.
    EXPECT_EQ(install(fixture("gnu-pax.tar.gz"), content.path(), ArchiveKind::tar_gz, true), Problem::cancelled);
    EXPECT_TRUE(fs::is_empty(content.path()));
}

TEST_F(TarUnpack, NothingIsWrittenThroughALinkAlreadyInTheFolder) {
    testing::TempDir root;
    testing::TempDir outside;
    // Everything in gnu-ustar.tar.gz lies under Game, so following this link would put the whole
    // archive into `outside`.
    fs::create_directory_symlink(outside.path(), root.path() / "Game");
    std::ofstream(root.path() / "file") << "x";
    auto fd = open_dir(root.path());
    EXPECT_EQ(unpack_tar_gz_file(fixture("gnu-ustar.tar.gz"), fd.get(), {}),
              std::unexpected(Problem::archive_rejected));
    EXPECT_TRUE(fs::is_empty(outside.path()));

    // Only the folders above the last name are checked. "Game" itself passes although it is a
    // link, while "Game/b/c.txt" would go through it; "file/c.txt" has a file for a parent;
    // parents that don't exist yet, as in "fresh/b", are no obstacle.
    for (const auto& [relative, ok] : std::vector<std::pair<std::string, bool>>{{"Game/b/c.txt", false},
                                                                                {"Game", true},
                                                                                {"file/c.txt", false},
                                                                                {"fresh/b/c.txt", true},
                                                                                {"top.txt", true}}) {
        SCOPED_TRACE(relative);
        auto checked = check_entry_parents(root.path(), relative);
        EXPECT_EQ(checked.has_value(), ok);
        if (!ok) {
            EXPECT_EQ(checked.error(), Problem::archive_rejected);
        }
    }
    // A root that can't be opened is a storage problem, not the archive's fault.
    EXPECT_EQ(check_entry_parents(root.path() / "missing", "a/b"), std::unexpected(Problem::storage_unavailable));
}

TEST_F(TarUnpack, TheJobDispatchesOnTheKindAndCommitsOverAnOldFolder) {
    // The same tree as a ZIP, through the ZIP road.
    make("peers");
    auto zip = fixtures().path() / "same.zip";
    shell_output("cd " + shell_quote((fixtures().path() / "src").string()) + " && zip -qr " +
                 shell_quote(zip.string()) + " Game");
    testing::TempDir content;
    const auto installed = content.path() / (hex + ".game");
    // A leftover from an earlier install: the swap must replace the folder as a whole, not merge
    // into it.
    fs::create_directories(installed / "old");
    ASSERT_EQ(install(zip, content.path(), ArchiveKind::zip), std::nullopt);
    EXPECT_FALSE(fs::exists(installed / "old"));
    const auto from_zip = tree_of(installed);
    ASSERT_EQ(install(fixture("gnu-ustar.tar.gz"), content.path()), std::nullopt);
    EXPECT_EQ(tree_of(installed), from_zip);
    // One item, the installed folder: neither the temporary folder nor the replaced one is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(content.path()), fs::directory_iterator()), 1);

    // The wrong kind for the file is a refusal; a missing file another.
    EXPECT_EQ(install(zip, content.path()), Problem::archive_rejected);
    EXPECT_EQ(install(fixture("gnu-ustar.tar.gz"), content.path(), ArchiveKind::zip), Problem::archive_rejected);
    EXPECT_EQ(install(content.path() / "missing", content.path()), Problem::storage_unavailable);
    // None of the three failed installs above touched the tree that was already installed.
    EXPECT_EQ(tree_of(installed), from_zip);

    // A file where the install folder goes stays, and so does nothing else.
    testing::TempDir other;
    std::ofstream(other.path() / (hex + ".game")) << "a file";
    EXPECT_EQ(install(zip, other.path(), ArchiveKind::zip), Problem::storage_unavailable);
    EXPECT_EQ(read_file(other.path() / (hex + ".game")), "a file");
    EXPECT_EQ(unpack_folders(other.path()), 0u);

    EXPECT_EQ(zip_unpacked_size(zip, ArchiveKind::zip), zip_unpacked_size(zip));
    // random.bin alone is 1 MiB and the other files add to it. value_or(0) turns a missing size
    // into a failed comparison.
    EXPECT_GT(zip_unpacked_size(zip, ArchiveKind::zip).value_or(0), 1u << 20);
    EXPECT_EQ(zip_unpacked_size(fixture("gnu-ustar.tar.gz"), ArchiveKind::tar_gz), std::nullopt);
    // The kind given decides, not the file: even a real ZIP has no size when it is called a tar.
    EXPECT_EQ(zip_unpacked_size(zip, ArchiveKind::tar_gz), std::nullopt);
}

}  // namespace
}  // namespace vantor::unpack
