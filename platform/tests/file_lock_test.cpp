#include "platform/file_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "tests/support/temp_dir.h"

namespace vantor::platform {
namespace {

int run(const std::string& command) {
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(FileLock, SecondLockerFailsAtOnceAndLockIsFreedOnDrop) {
    testing::TempDir dir;
    auto path = dir.path() / "daemon.lock";
    auto first = FileLock::try_lock_exclusive(path);
    ASSERT_TRUE(first.has_value()) << first.error().report();

    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Another open of the same file, in this process, is refused at once.
    auto second = FileLock::try_lock_exclusive(path);
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error().kind(), ErrorKind::WouldBlock);

    // flock(1), a separate process, sees the lock held.
    EXPECT_EQ(run("flock -n '" + path.string() + "' true"), 1);

    { auto dropped = std::move(*first); }
    EXPECT_EQ(run("flock -n '" + path.string() + "' true"), 0);
    EXPECT_TRUE(FileLock::try_lock_exclusive(path).has_value());
}

TEST(FileLock, LockHeldByAnotherProcessIsRefused) {
    testing::TempDir dir;
    auto path = dir.path() / "daemon.lock";
    auto ready = dir.path() / "ready";
    // flock(1) holds the lock in the background until the marker is gone.
    std::string holder = "flock -n '" + path.string() + "' sh -c 'touch \"" + ready.string() + "\"; while [ -e \"" +
                         ready.string() + "\" ]; do sleep 0.05; done' &";
    ASSERT_EQ(run(holder), 0);
    for (int i = 0; i < 200 && !std::filesystem::exists(ready); ++i) ::usleep(10000);
    ASSERT_TRUE(std::filesystem::exists(ready));

    auto lock = FileLock::try_lock_exclusive(path);
    ASSERT_FALSE(lock.has_value());
    EXPECT_EQ(lock.error().kind(), ErrorKind::WouldBlock);
    std::filesystem::remove(ready);
}

TEST(FileLock, SymlinkInPlaceOfTheFileIsRefused) {
    testing::TempDir dir;
    auto target = dir.path() / "elsewhere";
    auto path = dir.path() / "daemon.lock";
    std::filesystem::create_symlink(target, path);
    auto lock = FileLock::try_lock_exclusive(path);
    ASSERT_FALSE(lock.has_value());
    EXPECT_EQ(lock.error().kind(), ErrorKind::FilesystemLoop);
    EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
}  // namespace vantor::platform
