// The copy sequence on real folders: what lands, what is refused, and that
// every failure leaves the target as it was with no temporary folder behind.

#include "download/unpack/copy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace vantor::unpack {
namespace {

namespace fs = std::filesystem;
using testing::names_in;
using testing::read_file;
using testing::write_file;

// Uses lstat, so a link reports its own mode and not that of what it points to. The mask drops the
// file type and keeps the permission bits, so 0100755 for a regular file comes back as 0755.
mode_t mode_of(const fs::path& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// Source, target and temporary folder all live under one TempDir, with the temporary folder made
// beside the target in folder(). Listing folder() is therefore enough to show both a finished swap
// and any leftover.
class Copy : public ::testing::Test {
protected:
    // Also called by hand inside a test to rebuild the source after it was removed, so it must
    // work when the folders already exist.
    void SetUp() override {
        write_file(source() / "game.exe", "program");
        write_file(source() / "data" / "level1.pak", std::string(600'000, 'x'));  // more than two blocks
        write_file(source() / "data" / "deep" / "more" / "notes.txt", "notes");
        // No file lies in here, so a copy that made folders only as parents of files would lose
        // it.
        fs::create_directories(source() / "empty");
        ::chmod((source() / "game.exe").c_str(), 0755);
        write_file(target() / "old.txt", "the old tree");
    }
    fs::path source() const { return dir_.path() / "source"; }
    fs::path folder() const { return dir_.path() / "content"; }
    fs::path target() const { return folder() / (kHex + ".game"); }

    // The three checks catch different failures: a second name in folder() is a temporary folder
    // left behind, a second name in the target is a partial merge, and changed text is an old file
    // written over.
    void expect_old_target_only() {
        EXPECT_EQ(names_in(folder()), std::vector<std::string>{kHex + ".game"});
        EXPECT_EQ(names_in(target()), std::vector<std::string>{"old.txt"});
        EXPECT_EQ(read_file(target() / "old.txt"), "the old tree");
    }

    // Has the shape of a SHA-256 digest in lowercase hex. It names the installed folder and also
    // begins the temporary folder's name.
    const std::string kHex = std::string(64, 'a');
    testing::TempDir dir_;
    // Handed to the copy and, in one test, raised from a second thread while the copy runs. Each
    // test gets a fresh fixture, so it starts out lowered.
    StopFlag stop{false};
};

TEST_F(Copy, ATreeReplacesTheOldOneWithOwnerOnlyModes) {
    ASSERT_EQ(copy_into_place(source(), target(), stop), std::nullopt);
    EXPECT_EQ(names_in(folder()), std::vector<std::string>{kHex + ".game"});
    // The full list matters: old.txt is not in it, so the old tree was replaced and not merged
    // with the new one.
    EXPECT_EQ(names_in(target()), (std::vector<std::string>{"data", "empty", "game.exe"}));
    EXPECT_EQ(read_file(target() / "game.exe"), "program");
    EXPECT_EQ(read_file(target() / "data" / "level1.pak"), std::string(600'000, 'x'));
    EXPECT_EQ(read_file(target() / "data" / "deep" / "more" / "notes.txt"), "notes");
    EXPECT_TRUE(fs::is_directory(target() / "empty"));
    // Files 0600 and folders 0700, whatever the source had.
    EXPECT_EQ(mode_of(target() / "game.exe"), 0600u);
    EXPECT_EQ(mode_of(target() / "data" / "level1.pak"), 0600u);
    EXPECT_EQ(mode_of(target() / "data"), 0700u);
    // The source is as it was.
    EXPECT_EQ(read_file(source() / "game.exe"), "program");
    EXPECT_EQ(mode_of(source() / "game.exe"), 0755u);
}

TEST_F(Copy, IntoAPlaceWhereNothingWasYet) {
    // Only the installed folder goes. Its parent folder() stays, because the copy does not create
    // a missing parent.
    fs::remove_all(target());
    ASSERT_EQ(copy_into_place(source(), target(), stop), std::nullopt);
    EXPECT_EQ(read_file(target() / "game.exe"), "program");
    EXPECT_EQ(names_in(folder()), std::vector<std::string>{kHex + ".game"});
}

// Anything but files and folders in the source, wherever it lies, fails the
// whole copy; nothing is written through a link.
TEST_F(Copy, LinksAndSpecialFilesAreRefusedAndTheTargetStays) {
    const fs::path outside = dir_.path() / "outside";
    write_file(outside / "secret.txt", "not the game's");
    // Each case plants one bad entry in an otherwise good source, at varying depths, so a check
    // made only at the top level would miss some. The fifo also shows that the copy does not wait
    // on it: a plain blocking open for reading would hang until a writer came.
    const std::vector<std::pair<std::string, std::function<void()>>> cases = {
        {"a link to a file", [&] { fs::create_symlink(outside / "secret.txt", source() / "link.txt"); }},
        {"a link to a folder, deep",
         [&] { fs::create_directory_symlink(outside, source() / "data" / "deep" / "outside"); }},
        {"a dangling link", [&] { fs::create_symlink(dir_.path() / "nothing", source() / "data" / "gone"); }},
        {"a fifo", [&] { ASSERT_EQ(::mkfifo((source() / "data" / "pipe").c_str(), 0600), 0); }},
    };
    for (const auto& [name, plant] : cases) {
        SCOPED_TRACE(name);
        plant();
        EXPECT_EQ(copy_into_place(source(), target(), stop), Problem::storage_unavailable);
        expect_old_target_only();
        // SetUp alone would rewrite the good files but leave the planted entry to spoil the next
        // case. remove_all deletes links themselves and does not follow them, so the outside
        // folder survives.
        fs::remove_all(source());
        SetUp();
    }
    // A source that is itself a link.
    fs::create_directory_symlink(source(), dir_.path() / "linked-source");
    // The tree behind the link was just rebuilt and is good, so the link at the root is the only
    // reason for this refusal.
    EXPECT_EQ(copy_into_place(dir_.path() / "linked-source", target(), stop), Problem::storage_unavailable);
    expect_old_target_only();
    EXPECT_EQ(read_file(outside / "secret.txt"), "not the game's");
}

TEST_F(Copy, AFileThatCannotBeReadFailsTheCopyPartWayThrough) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    // The name sorts after the other entries. A walk in name order reaches it with the rest
    // already copied, so there is partial work to drop.
    write_file(source() / "zz-last" / "locked.bin", "locked");
    ::chmod((source() / "zz-last" / "locked.bin").c_str(), 0);
    EXPECT_EQ(copy_into_place(source(), target(), stop), Problem::storage_unavailable);
    expect_old_target_only();
}

TEST_F(Copy, SixtyFourLevelsCopyAndSixtyFiveDoNot) {
    fs::remove_all(source());
    fs::path deep = source();
    // Levels count the folders below the source root: 64 rounds give source/d/.../d with 64 d's,
    // and the leaf lies in the last of them.
    for (int level = 0; level < 64; ++level) deep /= "d";
    write_file(deep / "leaf.txt", "leaf");
    ASSERT_EQ(copy_into_place(source(), target(), stop), std::nullopt);
    EXPECT_EQ(read_file(target() / deep.lexically_relative(source()) / "leaf.txt"), "leaf");

    // The 65th level is an empty folder, so the depth of a folder alone is enough to fail the
    // copy.
    fs::create_directory(deep / "d");
    // The target already holds the first copy, which looks much the same. Only this new file can
    // tell whether the second copy landed.
    write_file(source() / "marker", "new");
    EXPECT_EQ(copy_into_place(source(), target(), stop), Problem::storage_unavailable);
    EXPECT_FALSE(fs::exists(target() / "marker"));
    EXPECT_EQ(names_in(folder()), std::vector<std::string>{kHex + ".game"});
}

TEST_F(Copy, AStopBeforeOrDuringTheCopyIsCancelledWithNothingLeft) {
    stop = true;
    EXPECT_EQ(copy_into_place(source(), target(), stop), Problem::cancelled);
    expect_old_target_only();

    // Raised between blocks of a large file, through copy_tree itself.
    stop = false;
    // 64 MiB, large enough that the copy should still be writing when the other thread notices the
    // data folder and raises the flag.
    write_file(source() / "data" / "level1.pak", std::string(64 << 20, 'y'));
    {
        // The steps are taken one by one here because the watching thread needs the temporary
        // folder's name, which copy_into_place does not return.
        auto temp = create_unpack_dir(folder(), kHex);
        ASSERT_TRUE(temp.has_value());
        // Copied out before the thread starts, so the thread never touches temp while copy_tree is
        // working on it.
        const std::string temp_name = temp->name();
        std::thread raiser([&] {
            while (!fs::exists(folder() / temp_name / "data")) std::this_thread::yield();
            stop = true;
        });
        EXPECT_EQ(copy_tree(source(), *temp, stop), Problem::cancelled);
        // Must come before the block closes: destroying a thread that is still joinable ends the
        // program.
        raiser.join();
    }
    // Checked after the block, since it is the end of temp's life that removes the partly filled
    // folder.
    expect_old_target_only();
}

TEST_F(Copy, TheTemporaryFolderIsNamedBesideTheTargetAndGoesWhenDropped) {
    {
        auto temp = create_unpack_dir(folder(), kHex);
        ASSERT_TRUE(temp.has_value());
        const std::string prefix = kHex + ".unpack-";
        // The digest's 64 characters, the 8 of ".unpack-" and 6 varying ones make 78.
        ASSERT_EQ(temp->name().size(), prefix.size() + 6);
        EXPECT_EQ(temp->name().substr(0, prefix.size()), prefix);
        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // may hold.
        for (char c : temp->name().substr(prefix.size())) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)));
        EXPECT_EQ(mode_of(folder() / temp->name()), 0700u);
        // A file in a subfolder means the drop has to remove a whole tree; removing just an empty
        // folder would fail.
        write_file(folder() / temp->name() / "a" / "b.txt", "partial");
    }
    expect_old_target_only();
    EXPECT_EQ(create_unpack_dir(dir_.path() / "missing", kHex).error(), Problem::storage_unavailable);
}

// Both ways of swapping end the same: the new tree in place, the old one
// and the temporary folder gone.
TEST_F(Copy, BothSwapsReplaceAnExistingFolderAndLeaveNothingElse) {
    // commit_at takes the way of swapping as an argument, so each is tested on its own. The public
    // commit_unpacked_dir offers no such choice.
    for (auto swap : {detail::Swap::exchange, detail::Swap::renames}) {
        SCOPED_TRACE(swap == detail::Swap::exchange ? "exchange" : "renames");
        auto temp = create_unpack_dir(folder(), kHex);
        ASSERT_TRUE(temp.has_value());
        ASSERT_EQ(copy_tree(source(), *temp, stop), std::nullopt);
        // The temporary folder is moved into the commit, which owns it from here on, so a failed
        // commit is also the one to clear it away.
        ASSERT_EQ(detail::commit_at(std::move(*temp), kHex, kHex + ".game", swap), std::nullopt);
        EXPECT_EQ(names_in(folder()), std::vector<std::string>{kHex + ".game"});
        EXPECT_EQ(read_file(target() / "game.exe"), "program");
        EXPECT_FALSE(fs::exists(target() / "old.txt"));
        // The first swap left the new tree in place. Without the old one put back, the second way
        // would not be tested against old.txt.
        fs::remove_all(target());
        write_file(target() / "old.txt", "the old tree");
    }
    // Into an empty place by the public road.
    fs::remove_all(target());
    auto temp = create_unpack_dir(folder(), kHex);
    ASSERT_TRUE(temp.has_value());
    ASSERT_EQ(copy_tree(source(), *temp, stop), std::nullopt);
    EXPECT_EQ(commit_unpacked_dir(folder(), kHex, std::move(*temp), target()), std::nullopt);
    EXPECT_EQ(names_in(folder()), std::vector<std::string>{kHex + ".game"});
}

// A file or link in the installed folder's place stays, and the temporary
// folder goes.
TEST_F(Copy, AnythingButAFolderInThePlaceIsLeftAlone) {
    const fs::path elsewhere = dir_.path() / "elsewhere";
    write_file(elsewhere / "kept.txt", "kept");
    const std::vector<std::pair<std::string, std::function<void()>>> cases = {
        {"a file", [&] { write_file(target(), "a file"); }},
        {"a link to a folder", [&] { fs::create_directory_symlink(elsewhere, target()); }},
    };
    for (auto swap : {detail::Swap::exchange, detail::Swap::renames}) {
        for (const auto& [name, plant] : cases) {
            SCOPED_TRACE(name);
            // Removes whatever the last round left. When that is the link, only the link goes and
            // the folder elsewhere keeps its file.
            fs::remove_all(target());
            plant();
            auto temp = create_unpack_dir(folder(), kHex);
            ASSERT_TRUE(temp.has_value());
            ASSERT_EQ(copy_tree(source(), *temp, stop), std::nullopt);
            EXPECT_EQ(detail::commit_at(std::move(*temp), kHex, kHex + ".game", swap), Problem::storage_unavailable);
            // The single name is the planted file or link. A second one would be the temporary
            // folder, or the planted entry moved aside and not put back.
            EXPECT_EQ(names_in(folder()), std::vector<std::string>{kHex + ".game"});
            EXPECT_EQ(read_file(elsewhere / "kept.txt"), "kept");
            EXPECT_EQ(names_in(elsewhere), std::vector<std::string>{"kept.txt"});
        }
    }
    EXPECT_EQ(read_file(target() / "kept.txt"), "kept");  // the link, untouched
    EXPECT_TRUE(fs::is_symlink(target()));
}

TEST(CopyHelpers, FoldersAndProblems) {
    testing::TempDir dir;
    EXPECT_EQ(create_dir_checked(dir.path() / "a" / "b" / "c"), std::nullopt);
    // A folder that already exists counts as success, so callers can ask again without checking
    // first.
    EXPECT_EQ(create_dir_checked(dir.path() / "a" / "b"), std::nullopt);
    EXPECT_EQ(mode_of(dir.path() / "a" / "b" / "c"), 0700u);
    std::ofstream(dir.path() / "file") << "x";
    EXPECT_EQ(create_dir_checked(dir.path() / "file"), Problem::storage_unavailable);
    EXPECT_EQ(create_dir_checked(dir.path() / "file" / "below"), Problem::storage_unavailable);
    fs::create_directory_symlink(dir.path() / "a", dir.path() / "link");
    // The link leads to a real folder and is still refused, so a path that merely resolves to a
    // folder is not enough.
    EXPECT_EQ(create_dir_checked(dir.path() / "link"), Problem::storage_unavailable);

    // A full disk and a used-up quota are the same thing to the user, so both map to
    // not_enough_space.
    EXPECT_EQ(storage_problem_of(ENOSPC), Problem::not_enough_space);
    EXPECT_EQ(storage_problem_of(EDQUOT), Problem::not_enough_space);
    for (int error : {EACCES, EIO, ENOENT, EROFS, ELOOP})
        EXPECT_EQ(storage_problem_of(error), Problem::storage_unavailable);
}

TEST(CopyHelpers, AMissingParentIsStorageUnavailable) {
    testing::TempDir dir;
    std::ofstream(dir.path() / "f") << "x";
    StopFlag stop{false};
    // The source is a good folder, which leaves the target's missing parent as the only cause of
    // failure.
    EXPECT_EQ(copy_into_place(dir.path(), dir.path() / "missing" / "target", stop), Problem::storage_unavailable);
    EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

}  // namespace
}  // namespace vantor::unpack
