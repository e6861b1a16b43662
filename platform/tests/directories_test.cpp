// New folders are the owner's alone, whatever the umask lets through;
// folders that exist keep their mode; a file in the way is an error.

#include "platform/directories.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "tests/support/temp_dir.h"

namespace vantor::platform {
namespace {

unsigned mode_of(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

TEST(PrivateDirectories, NewFoldersAreTheOwnersAlone) {
    testing::TempDir base;
    ::chmod(base.path().c_str(), 0755);
    mode_t previous = ::umask(022);
    auto created = create_private_directories(base.path() / "Vantor" / "data" / "desktop");
    auto again = create_private_directories(base.path() / "Vantor" / "data" / "desktop/");
    ::umask(previous);
    ASSERT_TRUE(created);
    ASSERT_TRUE(again);
    EXPECT_EQ(mode_of(base.path()), 0755u);  // it was there: left alone
    for (auto folder : {base.path() / "Vantor", base.path() / "Vantor/data", base.path() / "Vantor/data/desktop"}) {
        EXPECT_EQ(mode_of(folder), 0700u) << folder;
    }
}

TEST(PrivateDirectories, AFileInTheWayFails) {
    testing::TempDir base;
    std::ofstream(base.path() / "file") << "x";
    auto result = create_private_directories(base.path() / "file" / "inside");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), ErrorKind::NotADirectory);
}

}  // namespace
}  // namespace vantor::platform
