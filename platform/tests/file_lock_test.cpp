#include "platform/file_lock.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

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

nlink_t links(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? st.st_nlink : 99;
}

// Readable within the bound, or not.
bool readable(int fd, int milliseconds) {
    pollfd one{fd, POLLIN, 0};
    return ::poll(&one, 1, milliseconds) == 1 && (one.revents & POLLIN);
}

TEST(FileLock, ItsWatchTellsWhenTheFileIsRemoved) {
    testing::TempDir dir;
    auto folder = dir.path() / "data";
    std::filesystem::create_directory(folder);
    auto lock = FileLock::try_lock_exclusive(folder / "daemon.lock");
    ASSERT_TRUE(lock.has_value());
    auto watch = lock->watch_names();
    ASSERT_TRUE(watch.has_value()) << watch.error().to_string();
    EXPECT_EQ(links(lock->fd()), 1u);
    // A file written beside it is no change of its own: the watch stays quiet
    // until the removal, which is seen to come after it.
    std::filesystem::create_directory(folder / "library");
    EXPECT_FALSE(readable(watch->get(), 0));
    std::filesystem::remove_all(folder);
    EXPECT_TRUE(readable(watch->get(), 5000));
    EXPECT_EQ(links(lock->fd()), 0u);
}

}  // namespace
}  // namespace vantor::platform
