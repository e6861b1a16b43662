// A hosted game's socket on real sockets and real processes: the deadline-
// bound reads and writes, the status of an answer's head, the session id a
// peer's stat gives, the route labels, the pipe's names, and who may connect.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "game/endpoint.h"
#include "game/listener.h"
#include "game/proc_stat.h"
#include "game/transport.h"
#include "host/answers.h"
#include "platform/local_socket.h"
#include "tests/support/temp_dir.h"

namespace vantor::game {
namespace {

using namespace std::chrono_literals;
using platform::ErrorKind;
using platform::UniqueFd;

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct Pair {
    transport::Connection ours;
    UniqueFd theirs;
};
Pair socket_pair(std::chrono::milliseconds timeout = transport::kIoDeadline) {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    auto connection = transport::Connection::from_socket(UniqueFd(fds[0]), timeout);
    EXPECT_TRUE(connection);
    return Pair{std::move(*connection), UniqueFd(fds[1])};
}

// A thread that reads `size` bytes from `fd` into `received`, or until the
// peer closes.
std::thread read_into(int fd, std::size_t size, std::string& received) {
    return std::thread([fd, size, &received] {
        char buffer[4096];
        while (received.size() < size) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            received.append(buffer, static_cast<std::size_t>(n));
        }
    });
}

TEST(GameTransport, AClosedPeerReadsAsTheEndAtOnceAndASilentOneRunsIntoTheDeadline) {
    {
        auto pair = socket_pair();
        pair.theirs.reset();
        std::array<std::uint8_t, 16> buffer{};
        const auto before = std::chrono::steady_clock::now();
        auto read = transport::read_with_deadline(pair.ours, buffer);
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, 0u);
        EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
    }
    {
        // The deadline scaled down from 15 s.
        auto pair = socket_pair(200ms);
        std::array<std::uint8_t, 16> buffer{};
        const auto before = std::chrono::steady_clock::now();
        auto read = transport::read_with_deadline(pair.ours, buffer);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().kind(), ErrorKind::TimedOut);
        EXPECT_EQ(read.error().message(), "game pipe I/O deadline");
        EXPECT_GE(std::chrono::steady_clock::now() - before, 200ms);
    }
}

TEST(GameTransport, WritesGoOutInPiecesOfAtMostTheirSizeAndAllArrive) {
    auto pair = socket_pair();
    std::string text(4 * transport::kWritePiece + 100, 'x');
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
    std::string received;
    std::thread reader = read_into(pair.theirs.get(), text.size(), received);
    auto one = transport::write_with_deadline(pair.ours, bytes_of(text));
    ASSERT_TRUE(one);
    EXPECT_GT(*one, 0u);
    EXPECT_LE(*one, transport::kWritePiece);
    // The rest through the counting writer.
    transport::CountingWriter writer(pair.ours);
    ASSERT_TRUE(writer.write_all(bytes_of(std::string_view(text).substr(*one))));
    EXPECT_EQ(writer.written(), text.size() - *one);
    reader.join();
    EXPECT_EQ(received, text);
}

// A head and a body written together arrive as one stream in order, whatever
// side is empty or longer than a piece, also when the socket fills and the
// writer has to wait for the reader; the counting writer counts both and
// reads the status from the head.
TEST(GameTransport, AHeadAndABodyGoOutTogetherInOrderAndAreCountedAsOne) {
    const std::size_t piece = transport::kWritePiece;
    struct Case {
        std::size_t head;
        std::size_t body;
    } cases[] = {{40, 0},          {0, 300},    {40, 300},           {piece, 10},
                 {40, piece - 40}, {40, piece}, {10, 4 * piece + 7}, {piece + 3, piece + 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.head) + " + " + std::to_string(c.body));
        std::string head = "HTTP/1.1 201 " + std::string(c.head > 13 ? c.head - 13 : 0, 'h');
        head.resize(c.head, 'h');
        std::string body(c.body, 'x');
        for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
        const std::string expected = head + body;
        for (bool counted : {false, true}) {
            auto pair = socket_pair();
            std::string received;
            std::thread reader = read_into(pair.theirs.get(), expected.size(), received);
            transport::CountingWriter writer(pair.ours);
            const auto written = counted ? writer.write_all(bytes_of(head), bytes_of(body))
                                         : transport::write_all(pair.ours, bytes_of(head), bytes_of(body));
            reader.join();
            ASSERT_TRUE(written);
            EXPECT_EQ(received, expected);
            if (counted) {
                EXPECT_EQ(writer.written(), expected.size());
                EXPECT_EQ(writer.status(), c.head >= 12 ? 201 : 0);
            }
        }
    }
    // A closed slot writes nothing.
    auto pair = socket_pair();
    transport::close(pair.ours);
    auto closed = transport::write_all(pair.ours, bytes_of("HTTP/1.1 200 OK"), bytes_of("x"));
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error().message(), "game pipe closed");
}

// The try without waiting: what a full socket cannot take is 0 at once, not
// a wait; a read on the other end makes room again; a closed slot fails.
TEST(GameTransport, AWriteThatMustNotWaitTakesWhatFitsAndZeroFromAFullSocket) {
    auto pair = socket_pair();
    const std::string text(transport::kWritePiece + 100, 'y');
    auto first = transport::write_now(pair.ours, bytes_of(text));
    ASSERT_TRUE(first);
    EXPECT_GT(*first, 0u);
    EXPECT_LE(*first, transport::kWritePiece);
    std::size_t queued = *first;
    const auto before = std::chrono::steady_clock::now();
    for (;;) {
        auto more = transport::write_now(pair.ours, bytes_of(text));
        ASSERT_TRUE(more);
        if (*more == 0) break;
        queued += *more;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
    std::vector<char> buffer(queued);
    ASSERT_GT(::recv(pair.theirs.get(), buffer.data(), buffer.size(), 0), 0);
    auto again = transport::write_now(pair.ours, bytes_of("z"));
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, 1u);
    EXPECT_EQ(*transport::write_now(pair.ours, {}), 0u);
    transport::close(pair.ours);
    auto closed = transport::write_now(pair.ours, bytes_of("z"));
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error().message(), "game pipe closed");
}

TEST(GameTransport, ClosingFromAnotherThreadWakesAWaitingReadAndLaterCallsFindTheSlotEmpty) {
    auto pair = socket_pair();
    std::thread closer([&] {
        std::this_thread::sleep_for(100ms);
        transport::close(pair.ours);
    });
    std::array<std::uint8_t, 16> buffer{};
    const auto before = std::chrono::steady_clock::now();
    auto read = transport::read_with_deadline(pair.ours, buffer);
    closer.join();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
    // Woken by the shutdown: the end of the stream, or the empty slot.
    if (read) {
        EXPECT_EQ(*read, 0u);
    }
    auto later = transport::write_all(pair.ours, bytes_of("x"));
    ASSERT_FALSE(later);
    EXPECT_EQ(later.error().kind(), ErrorKind::ConnectionAborted);
    EXPECT_EQ(later.error().message(), "game pipe closed");
    EXPECT_TRUE(pair.ours.is_closed());
}

TEST(GameTransport, TheStatusIsReadFromTheFirstTwelveBytes) {
    struct Case {
        std::string_view head;
        std::uint16_t status;
    } cases[] = {
        {"HTTP/1.1 503 Service Unavailable\r\n", 503},
        {"HTTP/1.1 200", 200},
        {"HTTP/1.1 20", 0},  // 11 bytes
        {"HTTP/1.1 +50 x", 50},
        {"HTTP/1.1 5x3 x", 0},
        {"HTTP/1.0 200 OK", 0},
        {"http/1.1 200 OK", 0},
        {"HTTP/1.1 -20 x", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.head));
        std::array<std::uint8_t, 12> head{};
        std::copy_n(c.head.begin(), std::min<std::size_t>(12, c.head.size()), head.begin());
        EXPECT_EQ(transport::status_from_head(head, c.head.size()), c.status);
    }
    // Through a writer, in two writes.
    auto pair = socket_pair();
    transport::CountingWriter writer(pair.ours);
    ASSERT_TRUE(writer.write_all(bytes_of("HTTP/1.1 4")));
    EXPECT_EQ(writer.status(), 0);
    ASSERT_TRUE(writer.write_all(bytes_of("29 Response\r\n")));
    EXPECT_EQ(writer.status(), 429);
}

TEST(GameTransport, TheProblemAnswerCarriesItsHeadAndTheEncodedProblem) {
    auto pair = socket_pair();
    host::channel::write_problem(pair.ours, 503, "temporarily_unavailable", "the Player Host is unavailable", true);
    transport::close(pair.ours);
    std::string received;
    char buffer[512];
    while (const ssize_t n = ::recv(pair.theirs.get(), buffer, sizeof buffer, 0)) {
        ASSERT_GT(n, 0);
        received.append(buffer, static_cast<std::size_t>(n));
    }
    const std::string body =
        std::string("\x0a\x17temporarily_unavailable\x12\x1ethe Player Host is unavailable\x18\x01", 59);
    EXPECT_EQ(received,
              "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/protobuf\r\nContent-Length: 59\r\n"
              "Cache-Control: no-store\r\nConnection: close\r\n\r\n" +
                  body);
    EXPECT_EQ(host::http::reason_phrase(429), "Response");
}

TEST(GameStat, TheSessionIsTheFourthFieldAfterTheLastParenthesis) {
    struct Case {
        std::string_view stat;
        std::optional<pid_t> session;
    } cases[] = {
        {"1234 (game) S 1 1234 1234 0 -1", 1234},
        {"77 (a) b (c) d) R 5 6 4242 34816", 4242},
        {"77 (x y) S 5 6", std::nullopt},
        {"77 (x) S 5 6 abc 1", std::nullopt},
        {"77 (x) S 5 6 0 1", std::nullopt},
        {"77 x S 5 6 7", std::nullopt},
        {"", std::nullopt},
        {"77 (x) S 5 6 12x", std::nullopt},
        {"77 (x)  S  5  6  99", 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stat));
        EXPECT_EQ(session_from_stat(c.stat), c.session);
    }
    // Under a container's init the session leader may lie outside our pid
    // namespace, where the kernel reports it as 0: that is no session.
    const pid_t own = ::getsid(0);
    EXPECT_EQ(session_of(::getpid()), own > 0 ? std::optional<pid_t>(own) : std::nullopt);
}

// A peer's identity is read once while its process runs; once it has ended
// (a zombie whose /proc entry still shows the session) it is no longer
// trusted, so its pid, freed at the reap, cannot pass for it.
TEST(GamePeerSessions, APeersIdentityIsKeptWhileItRunsAndDroppedOnceItEnds) {
    testing::TempDir dir;
    const auto path = dir.path() / "peers.sock";
    auto listener = platform::listen_owner_only(path, 4);
    ASSERT_TRUE(listener);
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const pid_t peer = ::fork();
    ASSERT_GE(peer, 0);
    if (peer == 0) {
        ::setsid();
        auto connected = platform::connect_owner_only(path);
        char byte;
        (void)!::read(go[0], &byte, 1);
        ::_exit(connected ? 0 : 1);
    }
    platform::UniqueFd accepted(::accept4(listener->get(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_TRUE(accepted);
    // A game without a namespace of its own: its session tells it.
    note_game_session(peer, std::nullopt);

    PeerSessions sessions;
    EXPECT_TRUE(sessions.of_game(peer, accepted.get(), peer));
    EXPECT_TRUE(sessions.of_game(peer, accepted.get(), peer));
    EXPECT_EQ(sessions.size(), 1u);
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    // This process is not of it, nor is anything of a game that is not running.
    EXPECT_FALSE(sessions.of_game(::getpid(), fds[0], peer));
    EXPECT_FALSE(sessions.of_game(peer, accepted.get(), peer + 1));
    EXPECT_EQ(sessions.size(), 2u);
    ::close(fds[0]);
    ::close(fds[1]);

    ASSERT_EQ(::write(go[1], "g", 1), 1);
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(peer), &info, WEXITED | WNOWAIT), 0);
    ASSERT_EQ(session_of(peer), std::optional<pid_t>(peer));  // what a plain read still says
    EXPECT_FALSE(sessions.of_game(peer, accepted.get(), peer));
    EXPECT_EQ(sessions.size(), 1u);
    forget_game_session(peer);
    int status = 0;
    ::waitpid(peer, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    for (int fd : go) ::close(fd);
}

// The daemon's own socket while a game runs: a peer that can no longer be
// read, as one that connected and ended at once, is refused with the game's
// processes; this process is not one of them; with no game, nothing is read.
TEST(GamePeerSessions, TheDaemonsSocketRefusesAPeerItCannotReadWhileAGameRuns) {
    testing::TempDir dir;
    const auto path = dir.path() / "desktop.sock";
    auto listener = platform::listen_owner_only(path, 4);
    ASSERT_TRUE(listener);
    const pid_t gone = ::fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) ::_exit(platform::connect_owner_only(path) ? 0 : 1);
    ::waitpid(gone, nullptr, 0);
    platform::UniqueFd left(::accept4(listener->get(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_TRUE(left);
    auto ours = platform::connect_owner_only(path);
    ASSERT_TRUE(ours);
    platform::UniqueFd mine(::accept4(listener->get(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_TRUE(mine);

    EXPECT_FALSE(is_game_peer(left.get(), gone));
    // A game of another session runs.
    const pid_t game = ::fork();
    if (game == 0) {
        ::setsid();
        ::pause();
        ::_exit(0);
    }
    note_game_session(game, std::nullopt);
    EXPECT_TRUE(is_game_peer(left.get(), gone));
    EXPECT_FALSE(is_game_peer(mine.get(), ::getpid()));
    forget_game_session(game);
    ::kill(game, SIGKILL);
    ::waitpid(game, nullptr, 0);
}

// Under a container's init our own session is led from outside our pid
// namespace and reads as 0: such a peer is known to be no game's, and is
// served. The test above, once more, as the first process of a pid
// namespace of its own.
TEST(GamePeerSessions, ThePeerRuleHoldsUnderAContainersInit) {
    constexpr int kCannot = 77;
    const auto self = std::filesystem::read_symlink("/proc/self/exe");
    const pid_t outer = ::fork();
    ASSERT_GE(outer, 0);
    if (outer == 0) {
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0) {
            if (::unshare(CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNS) != 0) ::_exit(kCannot);
            const auto write = [](const char* path, const std::string& text) { std::ofstream(path) << text; };
            write("/proc/self/setgroups", "deny");
            write("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1");
            write("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
        }
        const pid_t inner = ::fork();
        if (inner == 0) {
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_SLAVE, nullptr) != 0 ||
                ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
                ::_exit(kCannot);
            ::execl(self.c_str(), self.c_str(),
                    "--gtest_filter=GamePeerSessions.TheDaemonsSocketRefusesAPeerItCannotReadWhileAGameRuns",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        if (inner < 0 || ::waitpid(inner, &status, 0) != inner) ::_exit(kCannot);
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 126);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(outer, &status, 0), outer);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kCannot) GTEST_SKIP() << "this system gives no pid namespace to a test";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(GameListener, RouteLabelsNameTheRouteWithoutItsQuery) {
    struct Case {
        std::string_view path;
        std::string_view label;
    } cases[] = {
        {"/v1/status", "status"},
        {"/v1/events?after=12&channels=1", "events"},
        {"/v1/contract", "contract"},
        {"/v1/bootstrap", "bootstrap"},
        {"/v1/op/capture_analytics?x=1", "capture_analytics"},
        {"/v1/op/Capture", "other"},
        {"/v1/op/send-message", "other"},
        {"/v1/op/", "other"},
        {"/v1/op", "other"},
        {"/v1/status/", "other"},
        {"/", "other"},
        {"", "other"},
    };
    for (const auto& c : cases) EXPECT_EQ(listener::route_label(c.path), c.label) << c.path;
    const std::string longest = "/v1/op/" + std::string(64, 'a');
    EXPECT_EQ(listener::route_label(longest), std::string(64, 'a'));
    EXPECT_EQ(listener::route_label(longest + "a"), "other");
}

TEST(GamePipeFile, TwoPipesOfOneDaemonShareItsPidAndDifferInTheirDigest) {
    auto first = create_game_pipe();
    auto second = create_game_pipe();
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    const std::string prefix = "vantor-game-" + std::to_string(::getpid()) + "-";
    for (const auto* pipe : {&*first, &*second}) {
        const std::string name = pipe->path.filename().string();
        ASSERT_EQ(name.size(), prefix.size() + 32);
        EXPECT_TRUE(name.starts_with(prefix));
        EXPECT_EQ(name.find_first_not_of("0123456789abcdef", prefix.size()), std::string::npos);
        struct stat info {};
        ASSERT_EQ(::lstat(pipe->path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISSOCK(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_EQ(pipe->path.parent_path(), *platform::runtime_dir());
    }
    EXPECT_NE(first->path, second->path);
    // An existing name fails.
    EXPECT_FALSE(platform::listen_owner_only(first->path, 4));
    ::unlink(first->path.c_str());
    ::unlink(second->path.c_str());
}

// A process in a session of its own, which connects when told to and
// reports what it read.
pid_t session_leader(const std::filesystem::path& socket, int go_read, int report_write) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::setsid();
    char go;
    if (::read(go_read, &go, 1) != 1) ::_exit(2);
    // A helper of the game (a child in its session) connects for it.
    const pid_t helper = ::fork();
    if (helper == 0) {
        auto connected = platform::connect_owner_only(socket);
        if (!connected) ::_exit(3);
        char byte = 0;
        pollfd waiting{connected->get(), POLLIN, 0};
        ::poll(&waiting, 1, 5000);
        const ssize_t n = ::recv(connected->get(), &byte, 1, 0);
        const char report = n == 1 ? byte : (n == 0 ? 'E' : 'X');
        (void)!::write(report_write, &report, 1);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(helper, &status, 0);
    ::_exit(0);
}

TEST(GamePipeFile, OnlyProcessesOfTheGamesSessionAreAcceptedAndOthersAreClosedWithoutAWord) {
    auto pipe = create_game_pipe();
    ASSERT_TRUE(pipe);
    int go[2], report[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(report), 0);
    const pid_t game = session_leader(pipe->path, go[0], report[1]);
    note_game_session(game, std::nullopt);

    // The test process is not of the game's session.
    auto stranger = platform::connect_owner_only(pipe->path);
    ASSERT_TRUE(stranger);
    std::optional<platform::IoResult<transport::Connection>> refused;
    for (int i = 0; i < 200; ++i) {
        refused = accept_owned_child(pipe->listener.get(), game);
        if (refused->has_value() || refused->error().kind() != ErrorKind::WouldBlock) break;
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_FALSE(*refused);
    EXPECT_EQ(refused->error().kind(), ErrorKind::PermissionDenied);
    EXPECT_EQ(refused->error().message(), "game pipe requires its owned child");
    char byte;
    EXPECT_EQ(::recv(stranger->get(), &byte, 1, 0), 0);  // closed, no answer

    ASSERT_EQ(::write(go[1], "g", 1), 1);
    std::optional<platform::IoResult<transport::Connection>> accepted;
    for (int i = 0; i < 1000; ++i) {
        accepted = accept_owned_child(pipe->listener.get(), game);
        if (accepted->has_value() || accepted->error().kind() != ErrorKind::WouldBlock) break;
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(*accepted);
    ASSERT_TRUE(transport::write_all(**accepted, bytes_of("k")));
    char reported = 0;
    ASSERT_EQ(::read(report[0], &reported, 1), 1);
    EXPECT_EQ(reported, 'k');
    int status = 0;
    ::waitpid(game, &status, 0);
    forget_game_session(game);
    ::unlink(pipe->path.c_str());
    for (int fd : {go[0], go[1], report[0], report[1]}) ::close(fd);
}

// Reads a head up to its empty line, whole at once or as it comes, and notes
// the thread that read each request. It holds one side of the race between
// the game's bytes and the look at them: a look waits until the game has sent
// its request, so that it finds it whole; or the game sends only once a
// reader reads, so that every look finds nothing.
class NamingHost final : public host::PlayerHost {
public:
    enum class Hold { look_until_sent, send_until_reader };
    struct Read {
        std::thread::id thread;
        std::string name;
    };
    explicit NamingHost(Hold hold) : hold_(hold) {}
    std::vector<Read> reads() {
        std::lock_guard lock(mutex_);
        return reads_;
    }
    // The game's, once its request is in the socket.
    void sent() {
        {
            std::lock_guard lock(mutex_);
            sent_ = true;
        }
        changed_.notify_all();
    }
    // Whether a reader has begun to read, within seconds.
    bool reader_reads() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 5s, [&] { return reading_; });
    }

    std::optional<host::HostRequest> read_request(const transport::Connection& connection,
                                                  std::chrono::steady_clock::time_point accepted_at) override {
        {
            std::lock_guard lock(mutex_);
            reading_ = true;
        }
        changed_.notify_all();
        std::string text;
        std::array<std::uint8_t, 1024> buffer{};
        while (text.find("\r\n\r\n") == std::string::npos) {
            auto got = transport::read_with_deadline(connection, buffer);
            if (!got || *got == 0) return std::nullopt;
            text.append(reinterpret_cast<const char*>(buffer.data()), *got);
        }
        return made(text, accepted_at);
    }
    std::optional<host::HostRequest> read_arrived_request(const transport::Connection& connection,
                                                          std::chrono::steady_clock::time_point accepted_at) override {
        if (hold_ == Hold::look_until_sent) {
            std::unique_lock lock(mutex_);
            if (!changed_.wait_for(lock, 5s, [&] { return sent_; })) return std::nullopt;
        }
        std::array<std::uint8_t, 1024> buffer{};
        auto peeked = transport::peek_now(connection, buffer);
        if (!peeked || *peeked == 0) return std::nullopt;
        const std::string text(reinterpret_cast<const char*>(buffer.data()), *peeked);
        const auto end = text.find("\r\n\r\n");
        if (end == std::string::npos) return std::nullopt;
        std::size_t taken = 0;
        while (taken < end + 4) {
            auto got = transport::read_with_deadline(connection, std::span(buffer).first(end + 4 - taken));
            if (!got || *got == 0) return std::nullopt;
            taken += *got;
        }
        return made(text.substr(0, end + 4), accepted_at);
    }
    host::RouteOutcome handle_request(transport::CountingWriter&, const host::HostRequest&) override { return {}; }
    void answer_analytics(const transport::Connection&, const host::HostRequest&) override {}
    std::optional<std::string> run_event_stream(const transport::Connection&, const host::EventStreamAsk&,
                                                std::stop_token) override {
        return "login";
    }
    std::optional<host::SearchTicket> pending_search_ticket() override { return std::nullopt; }
    bool analytics_lane_fits() const override { return false; }
    bool matchmaking() const override { return false; }
    void shutdown() override {}

private:
    host::HostRequest made(const std::string& text, std::chrono::steady_clock::time_point accepted_at) {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        {
            std::lock_guard lock(mutex_);
            reads_.push_back(Read{std::this_thread::get_id(), name});
        }
        host::HostRequest request;
        const auto space = text.find(' ');
        request.method = text.substr(0, space);
        request.path = text.substr(space + 1, text.find(' ', space + 1) - space - 1);
        request.accepted_at = accepted_at;
        request.bytes_read = text.size();
        return request;
    }
    const Hold hold_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool sent_ = false;
    bool reading_ = false;
    std::vector<Read> reads_;
};

// Whether this process's thread `tid` sleeps in one of `calls`, by the
// kernel's own word. The call is read before the state: a thread that was in
// its wait and then sleeps has not left it, for nothing woke it, so it is on
// that wait's queue and what comes next wakes it.
bool sleeps_in(pid_t tid, const std::vector<long>& calls) {
    const auto task = std::filesystem::path("/proc/self/task") / std::to_string(tid);
    long call = -1;
    if (!(std::ifstream(task / "syscall") >> call) || std::ranges::find(calls, call) == calls.end()) return false;
    std::ifstream stat_file(task / "stat");
    const std::string stat{std::istreambuf_iterator<char>(stat_file), {}};
    const auto name_end = stat.rfind(')');
    return name_end != std::string::npos && name_end + 2 < stat.size() && stat[name_end + 2] == 'S';
}

// This process's thread named `name`, if one runs.
std::optional<pid_t> thread_named(std::string_view name) {
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::string line;
        if (std::getline(std::ifstream(task.path() / "comm"), line) && line == name)
            return static_cast<pid_t>(std::stol(task.path().filename().string()));
    }
    return std::nullopt;
}

std::vector<long> epoll_waits() {
    std::vector<long> calls{SYS_epoll_pwait};
#ifdef SYS_epoll_wait
    calls.push_back(SYS_epoll_wait);
#endif
#ifdef SYS_epoll_pwait2
    calls.push_back(SYS_epoll_pwait2);
#endif
    return calls;
}

std::vector<long> ppolls() {
    std::vector<long> calls{SYS_ppoll};
#ifdef SYS_ppoll_time64
    calls.push_back(SYS_ppoll_time64);
#endif
    return calls;
}

// A launch waiting with nothing queued takes the connection and reads its
// request itself; one that comes while the launch is busy is the accept
// thread's; a request that is still not there after the first look is read
// by a reader. Each ends in the launch's hands, nothing left in progress.
// Who takes a connection is the scheduler's call unless the test holds it:
// the game connects only once the launch and the accept thread both sleep in
// their waits (the launch's, registered first, is woken alone), or while the
// launch is busy elsewhere; and the host holds the bytes against the look.
TEST(GameEndpoint, TheWaitingLaunchReadsARequestItselfAndTheAcceptThreadOrAReaderTheOthers) {
    const pid_t own = ::getsid(0);
    if (own <= 0) GTEST_SKIP() << "this process's session lies outside its pid namespace";
    // This process's session stands for a game's.
    note_game_session(own, std::nullopt);
    struct Forget {
        pid_t leader;
        ~Forget() { forget_game_session(leader); }
    } forget{own};
    if (!std::ifstream("/proc/thread-self/syscall"))
        GTEST_SKIP() << "this kernel does not say which call a thread waits in";
    const pid_t launch_thread = ::gettid();
    enum class Launch { waits, busy };
    using Hold = NamingHost::Hold;
    struct Case {
        std::string_view name;
        Launch launch;
        Hold hold;
        std::string_view reader;  // "" for the launch's own thread
    } cases[] = {
        {"the launch waits", Launch::waits, Hold::look_until_sent, ""},
        {"the launch is busy", Launch::busy, Hold::look_until_sent, "game-accept"},
        // The launch takes it, looks, and hands it to the accept thread.
        {"bytes after the look", Launch::waits, Hold::send_until_reader, "game-request"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        auto pipe = create_game_pipe();
        ASSERT_TRUE(pipe);
        const auto path = pipe->path;
        auto naming = std::make_shared<NamingHost>(c.hold);
        auto started = endpoint::start(std::move(*pipe), own, naming);
        ASSERT_TRUE(started);
        const std::string request = "GET /v1/status HTTP/1.1\r\nHost: game\r\n\r\n";
        std::jthread game([&] {
            if (c.launch == Launch::waits) {
                const auto until = std::chrono::steady_clock::now() + 5s;
                for (;;) {
                    const auto accept_thread = thread_named("game-accept");
                    if (accept_thread && sleeps_in(*accept_thread, ppolls()) && sleeps_in(launch_thread, epoll_waits()))
                        break;
                    ASSERT_LT(std::chrono::steady_clock::now(), until)
                        << "the launch or the accept thread never waited";
                    std::this_thread::sleep_for(1ms);
                }
            }
            auto connected = platform::connect_owner_only(path);
            ASSERT_TRUE(connected);
            if (c.hold == Hold::send_until_reader) {
                ASSERT_TRUE(naming->reader_reads());
            }
            ASSERT_EQ(::send(connected->get(), request.data(), request.size(), MSG_NOSIGNAL),
                      static_cast<ssize_t>(request.size()));
            naming->sent();
            pollfd closed{connected->get(), POLLIN, 0};
            ::poll(&closed, 1, 5000);
        });
        if (c.launch == Launch::busy) {
            const auto until = std::chrono::steady_clock::now() + 5s;
            for (;;) {
                {
                    std::lock_guard lock(started->shared()->mutex);
                    if (!started->shared()->queue.empty()) break;
                }
                ASSERT_LT(std::chrono::steady_clock::now(), until);
                std::this_thread::sleep_for(5ms);
            }
        }
        auto next = started->next_request(5s);
        ASSERT_TRUE(next);
        ASSERT_TRUE(next->has_value());
        EXPECT_EQ((*next)->request.path, "/v1/status");
        EXPECT_EQ((*next)->received_bytes, request.size());
        EXPECT_EQ(started->shared()->in_progress.load(), 0u);
        transport::close((*next)->connection);
        game.join();
        const auto reads = naming->reads();
        ASSERT_EQ(reads.size(), 1u);
        if (c.reader.empty()) {
            EXPECT_EQ(reads[0].thread, std::this_thread::get_id()) << "read by " << reads[0].name;
        } else {
            EXPECT_EQ(reads[0].name, c.reader);
        }
        started->stop();
    }
}

TEST(GameEndpoint, AnEmptyQueueWaitsItsTimeoutAndAFailedAcceptThreadIsReportedAsSuch) {
    auto pipe = create_game_pipe();
    ASSERT_TRUE(pipe);
    const auto path = pipe->path;
    auto started = endpoint::start(std::move(*pipe), ::getpid(), host::unavailable_player_host());
    ASSERT_TRUE(started);
    const auto before = std::chrono::steady_clock::now();
    auto none = started->next_request(20ms);
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->has_value());
    EXPECT_GE(std::chrono::steady_clock::now() - before, 20ms);
    started->shared()->failed.store(true);
    auto failed = started->next_request(20ms);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "the Game endpoint stopped accepting");
    started->stop();
    // The accept thread took the socket file with it.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path)));
    started->shared()->failed.store(false);
    auto closed = started->next_request(20ms);
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error().message(), "the Game endpoint closed");
}

// A launch with nothing to do sleeps until something it watches is rung:
// then its wait ends with nothing, long before its timeout, and the stop
// ends the accept thread, which waits on no timer either, at once.
TEST(GameEndpoint, ARungDescriptorEndsTheLaunchsWaitWithNothingAndTheStopEndsTheAcceptThreadAtOnce) {
    auto pipe = create_game_pipe();
    ASSERT_TRUE(pipe);
    const auto path = pipe->path;
    auto started = endpoint::start(std::move(*pipe), ::getpid(), host::unavailable_player_host());
    ASSERT_TRUE(started);
    int rung[2];
    ASSERT_EQ(::pipe2(rung, O_CLOEXEC), 0);
    const UniqueFd read_end(rung[0]);
    const UniqueFd write_end(rung[1]);
    ASSERT_TRUE(started->wake_on(read_end.get()));
    std::thread ringer([&] {
        // Once the launch has said it waits (within seconds), the ring.
        const auto limit = std::chrono::steady_clock::now() + 10s;
        for (bool waiting = false; !waiting && std::chrono::steady_clock::now() < limit;
             std::this_thread::sleep_for(1ms)) {
            std::lock_guard lock(started->shared()->mutex);
            waiting = started->shared()->launch_waiting;
        }
        ASSERT_EQ(::write(write_end.get(), "x", 1), 1);
    });
    const auto before = std::chrono::steady_clock::now();
    auto none = started->next_request(60s);
    ringer.join();
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - before, 30s);
    // Still ready: the next wait ends at once too, until the launch reads it.
    auto again = started->next_request(60s);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->has_value());
    const auto stopping = std::chrono::steady_clock::now();
    started->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, 30s);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path)));
}

}  // namespace
}  // namespace vantor::game
