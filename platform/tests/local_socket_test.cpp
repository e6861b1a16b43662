/*
 * Runs the owner-only socket calls against real Unix sockets in temporary folders: where a socket
 * may live, who may connect, and what stays behind when a listener goes. The tests within one user
 * hold both ends in this process. Those about another user start a helper program under a
 * different uid through setpriv and judge it by its exit status or by what the socket calls
 * report; they need root and are skipped without it.
 */
#include "platform/local_socket.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

extern char** environ;

namespace vantor::platform {
namespace {

// Differs from the uid 0 that can_change_user asks for, so the helper counts as another user. The
// same number serves as its group.
constexpr uid_t kNobody = 65534;

// Runs argv in a child process; returns its pid.
pid_t spawn(const std::vector<std::string>& args) {
    // The pointers lead into the strings of args, which must therefore live until the spawn call
    // has returned. The list has to end in a null pointer.
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

// Blocks until the child has ended and reaps it. A child ended by a signal gives -1, which no exit
// status can equal.
int wait_exit(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The peer program, copied where another user may run it.
class OtherUserPeer {
public:
    // The other uid needs search permission on the folder to reach the copy and execute permission
    // to run it, hence 0755 on both.
    OtherUserPeer() {
        ::chmod(dir_.path().c_str(), 0755);
        peer_ = dir_.path() / "socket_peer";
        std::filesystem::copy_file(VANTOR_SOCKET_PEER, peer_);
        ::chmod(peer_.c_str(), 0755);
    }
    const std::filesystem::path& dir() const { return dir_.path(); }
    pid_t start(const std::string& mode, const std::filesystem::path& socket) const {
        // Clearing the groups matters: root's supplementary groups would otherwise stay with the
        // peer and could let it in through a file's group bits.
        return spawn({"setpriv", "--reuid=" + std::to_string(kNobody), "--regid=" + std::to_string(kNobody),
                      "--clear-groups", peer_.string(), mode, socket.string()});
    }

private:
    testing::TempDir dir_;
    std::filesystem::path peer_;
};

bool can_change_user() { return ::geteuid() == 0 && ::access("/usr/bin/setpriv", X_OK) == 0; }

// Changes XDG_RUNTIME_DIR for the whole process and leaves it unset, so later tests in this
// process cannot count on its first value.
TEST(LocalSocket, RuntimeDirIsPrivate) {
    testing::TempDir home;
    auto fake = home.path() / "run";
    std::filesystem::create_directory(fake);
    ::chmod(fake.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", fake.c_str(), 1);
    EXPECT_EQ(runtime_dir().value(), fake);
    EXPECT_EQ(local_socket_path("vantor-desktop-x").value(), fake / "vantor-desktop-x");

    ::chmod(fake.c_str(), 0755);
    // The owner is right and only the mode is too wide; the expected answer is an error, not a
    // quiet move to the fallback folder.
    auto open_to_others = runtime_dir();
    ASSERT_FALSE(open_to_others.has_value());
    EXPECT_EQ(open_to_others.error().kind(), ErrorKind::PermissionDenied);

    auto link = home.path() / "link";
    ::chmod(fake.c_str(), 0700);
    std::filesystem::create_directory_symlink(fake, link);
    ::setenv("XDG_RUNTIME_DIR", link.c_str(), 1);
    // The folder behind the link is back at 0700, so the link itself is the one reason left to
    // refuse.
    EXPECT_EQ(runtime_dir().error().kind(), ErrorKind::PermissionDenied);

    ::unsetenv("XDG_RUNTIME_DIR");
    auto fallback = runtime_dir();
    ASSERT_TRUE(fallback.has_value()) << fallback.error().report();
    // With uid 1000 this is /tmp/vantor-1000. It lies outside the test's temporary folder, so it
    // may already exist from an earlier run.
    EXPECT_EQ(*fallback, "/tmp/vantor-" + std::to_string(::getuid()));
    struct stat st {};
    ASSERT_EQ(::lstat(fallback->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A slash would lead into another folder, and an empty name would leave no file name at all.
    EXPECT_EQ(local_socket_path("a/b").error().kind(), ErrorKind::InvalidInput);
    EXPECT_EQ(local_socket_path("").error().kind(), ErrorKind::InvalidInput);
}

TEST(LocalSocket, OwnerConnectsAndBothSidesSeeEachOther) {
    testing::TempDir dir;
    auto path = dir.path() / "s";
    auto listener = listen_owner_only(path, 4);
    ASSERT_TRUE(listener.has_value()) << listener.error().report();
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    auto client = connect_owner_only(path);
    ASSERT_TRUE(client.has_value()) << client.error().report();
    // A Unix stream connect returns once it is queued in the backlog, before anyone accepts it, so
    // a single thread can play both sides without blocking.
    UniqueFd accepted(::accept4(listener->get(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_TRUE(accepted);
    auto peer = check_peer_is_owner(accepted.get());
    ASSERT_TRUE(peer.has_value());
    EXPECT_EQ(peer->pid, ::getpid());
    EXPECT_EQ(peer->uid, ::getuid());

    // Nothing waiting, then one byte, then the peer's close reads as nothing.
    EXPECT_EQ(peek_available(accepted.get()).value(), std::optional<std::size_t>(0));
    ASSERT_EQ(::write(client->get(), "ab", 2), 2);
    // Peeking leaves the two bytes queued, so the read below still gets both.
    EXPECT_EQ(peek_available(accepted.get()).value(), std::optional<std::size_t>(2));
    client->reset();
    char buffer[2];
    ASSERT_EQ(::read(accepted.get(), buffer, 2), 2);
    // Only after the queued bytes are read does the close show, as nullopt. A 0 means instead that
    // the peer is still there but has sent nothing.
    EXPECT_EQ(peek_available(accepted.get()).value(), std::nullopt);
}

TEST(LocalSocket, StaleSocketIsRemovedOnlyWhenItIsOne) {
    testing::TempDir dir;
    auto path = dir.path() / "s";
    EXPECT_TRUE(remove_stale_socket(path).has_value());  // nothing there
    {
        auto listener = listen_owner_only(path, 1);
        ASSERT_TRUE(listener.has_value());
    }
    // The file outlives its listener: a second bind fails until it is removed.
    EXPECT_EQ(listen_owner_only(path, 1).error().kind(), ErrorKind::AddrInUse);
    // The file exists but nobody listens, which gives ConnectionRefused; with no file at all the
    // answer is NotFound, as the next test checks.
    auto refused = connect_owner_only(path);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind(), ErrorKind::ConnectionRefused);
    ASSERT_TRUE(remove_stale_socket(path).has_value());
    EXPECT_TRUE(listen_owner_only(path, 1).has_value());

    auto plain = dir.path() / "plain";
    {
        FILE* f = std::fopen(plain.c_str(), "w");
        std::fclose(f);
    }
    EXPECT_EQ(remove_stale_socket(plain).error().kind(), ErrorKind::AlreadyExists);
    EXPECT_TRUE(std::filesystem::exists(plain));
}

TEST(LocalSocket, NoListenerIsNotFound) {
    testing::TempDir dir;
    auto missing = connect_owner_only(dir.path() / "none");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind(), ErrorKind::NotFound);
    EXPECT_EQ(missing.error().os_code(), ENOENT);
    // 200 characters make a legal file name, but the whole path does not fit the 108 bytes Linux
    // has for a socket address, so the error is InvalidInput and not NotFound.
    std::string long_name(200, 'x');
    EXPECT_EQ(connect_owner_only(dir.path() / long_name).error().kind(), ErrorKind::InvalidInput);
}

TEST(LocalSocket, ServerRefusesAPeerOfAnotherUser) {
    if (!can_change_user()) GTEST_SKIP() << "needs root and setpriv to run a peer as another user";
    OtherUserPeer peer;
    // A socket that the kernel lets everyone reach, so that only our own
    // check stands between the other user and the server.
    auto path = peer.dir() / "open.sock";
    // Binding creates the file with mode 0600, so it can be opened to everyone only after this
    // call.
    auto listener = listen_owner_only(path, 4);
    ASSERT_TRUE(listener.has_value());
    ::chmod(path.c_str(), 0666);

    pid_t child = peer.start("connect", path);
    ASSERT_GT(child, 0);
    UniqueFd accepted(::accept4(listener->get(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_TRUE(accepted);
    // This call only reports who the peer is; check_peer_is_owner below passes judgement on it.
    auto cred = peer_credentials(accepted.get());
    ASSERT_TRUE(cred.has_value());
    EXPECT_EQ(cred->uid, kNobody);
    EXPECT_EQ(cred->pid, child);  // setpriv execs the peer in place
    auto checked = check_peer_is_owner(accepted.get());
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(checked.error().kind(), ErrorKind::PermissionDenied);
    // Closed before the wait, so that a peer reading until the connection ends could finish.
    accepted.reset();
    EXPECT_EQ(wait_exit(child), 0);
}

TEST(LocalSocket, OtherUserCannotReachAnOwnerOnlySocket) {
    if (!can_change_user()) GTEST_SKIP() << "needs root and setpriv to run a peer as another user";
    OtherUserPeer peer;
    // The folder is open, the socket file keeps its 0600.
    auto path = peer.dir() / "private.sock";
    auto listener = listen_owner_only(path, 4);
    ASSERT_TRUE(listener.has_value());
    // The listener accepts nothing here: the kernel turns the connect away by the file's mode.
    EXPECT_EQ(wait_exit(peer.start("connect", path)), 3);  // EACCES
}

TEST(LocalSocket, ClientRefusesAServerOfAnotherUser) {
    if (!can_change_user()) GTEST_SKIP() << "needs root and setpriv to run a peer as another user";
    OtherUserPeer peer;
    ::chmod(peer.dir().c_str(), 0777);
    // The other uid has to create the socket file in this folder, which is why it was opened to
    // 0777.
    auto path = peer.dir() / "foreign.sock";
    pid_t server = peer.start("listen", path);
    ASSERT_GT(server, 0);
    // Waits at most 500 times 10 ms, about 5 s.
    for (int i = 0; i < 500 && !std::filesystem::exists(path); ++i) ::usleep(10000);
    ASSERT_TRUE(std::filesystem::exists(path));

    // The path shows once bound, a moment before the peer listens.
    auto client = connect_owner_only(path);
    // Only ConnectionRefused is tried again, for about 2 s at most; success or another error ends
    // the loop at once.
    for (int i = 0; i < 200 && !client && client.error().kind() == ErrorKind::ConnectionRefused; ++i) {
        ::usleep(10000);
        client = connect_owner_only(path);
    }
    ::kill(server, SIGTERM);
    // The server is ended and reaped before the client's result is asserted, so a failure there
    // leaves no process behind.
    wait_exit(server);
    ASSERT_FALSE(client.has_value());
    EXPECT_EQ(client.error().kind(), ErrorKind::PermissionDenied);
    // A connect denied by file mode could give the same kind; the message shows that the peer's
    // identity was the reason.
    EXPECT_EQ(client.error().message(), "peer belongs to another user");
}

}  // namespace
}  // namespace vantor::platform
