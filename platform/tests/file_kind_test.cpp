/*
 * Checks, against real entries in a fresh temporary folder, that one lookup reports the kind of
 * the entry itself and the other gives the path left once links and dots are resolved. Failures
 * are told apart by the error's kind and, for a missing entry, its errno.
 */
#include "platform/file_kind.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>

#include "tests/support/temp_dir.h"

namespace vantor::platform {
namespace {

TEST(EntryKind, LinksAreExaminedNotFollowed) {
    testing::TempDir dir;
    auto real = dir.path() / "real";
    auto file = dir.path() / "file";
    auto link = dir.path() / "link";
    std::filesystem::create_directory(real);
    std::ofstream(file) << "x";
    std::filesystem::create_directory_symlink(real, link);

    EXPECT_EQ(entry_kind_no_follow(real).value(), EntryKind::directory);
    EXPECT_EQ(entry_kind_no_follow(file).value(), EntryKind::regular);
    // The link leads to a folder, so a lookup that followed it would answer directory here.
    EXPECT_EQ(entry_kind_no_follow(link).value(), EntryKind::symlink);
    EXPECT_EQ(entry_kind_no_follow("/dev/null").value(), EntryKind::other);

    auto missing = entry_kind_no_follow(dir.path() / "missing");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind(), ErrorKind::NotFound);
    EXPECT_EQ(missing.error().os_code(), ENOENT);
}

TEST(FinalPath, ResolvesLinksAndDotsOnTheWay) {
    testing::TempDir dir;
    // The temporary folder may itself lie behind a link; without a canonical base the expected
    // paths below would not match resolved ones.
    auto base = std::filesystem::canonical(dir.path());
    std::filesystem::create_directories(base / "a" / "Data");
    std::filesystem::create_directory_symlink(base / "a", base / "via");

    EXPECT_EQ(final_path(base / "a" / "Data").value(), base / "a" / "Data");
    EXPECT_EQ(final_path(base / "via" / "Data").value(), base / "a" / "Data");
    EXPECT_EQ(final_path(base / "a" / "." / ".." / "a" / "Data").value(), base / "a" / "Data");
    // Case matters on Linux file systems: another case is another entry.
    EXPECT_EQ(final_path(base / "a" / "data").error().kind(), ErrorKind::NotFound);
}

}  // namespace
}  // namespace vantor::platform
