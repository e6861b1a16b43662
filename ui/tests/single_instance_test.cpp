// A second start hands its arguments to the first over the real socket.

#include <glib.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "framework/deep_link.h"
#include "framework/single_instance.h"

namespace vantor::framework {
namespace {

namespace fs = std::filesystem;

// Tests SingleInstance between real processes: mostly the test process holds the first instance
// and a peer program plays the later start. SetUp points XDG_RUNTIME_DIR, where the socket lives,
// to a new directory, so that tests do not meet each other's instances. The first instance answers
// from the main loop, so run_peer and spin_until keep turning it; a plain blocking wait would
// leave the peer without an answer. The test with held connections swaps the roles and makes the
// peer the first instance. The last test needs no process and covers the message encoding alone.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vantor-instance-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // status is the exit code, or -1 when a signal ended the peer; out is its whole standard
    // output.
    struct Peer {
        int status = -1;
        std::string out;
    };

    // Runs the peer program while the main loop turns, so the first instance
    // can answer it.
    Peer run_peer(std::vector<std::string> args, const fs::path& cwd) {
        // Holds bare pointers into program and args, so both must stay alive and unchanged until
        // the spawn call returns.
        std::vector<char*> argv;
        std::string program = VANTOR_PLUGIN_PEER;
        argv.push_back(program.data());
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        GPid pid = 0;
        gint out_fd = -1;
        GError* error = nullptr;
        // The child must be left unreaped by GLib's spawn, or the child watch below could not
        // collect its exit status.
        EXPECT_TRUE(g_spawn_async_with_pipes(cwd.c_str(), argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                             nullptr, &pid, nullptr, &out_fd, nullptr, &error))
            << (error ? error->message : "");
        Peer peer;
        bool done = false;
        // The watch takes a plain function pointer, so its lambda cannot capture and gets the
        // locals through this struct. It may live on the stack because the loop below does not end
        // before the callback has run.
        struct Ctx {
            Peer* peer;
            bool* done;
        } ctx{&peer, &done};
        g_child_watch_add(
            pid,
            [](GPid, gint status, gpointer data) {
                auto* c = static_cast<Ctx*>(data);
                c->peer->status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                *c->done = true;
            },
            &ctx);
        while (!done) g_main_context_iteration(nullptr, TRUE);
        // Reading only after the exit suits a peer that prints one short line, which the pipe can
        // hold.
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(out_fd, buffer, sizeof buffer)) > 0) peer.out.append(buffer, static_cast<std::size_t>(n));
        ::close(out_fd);
        g_spawn_close_pid(pid);
        return peer;
    }

    // Gives up silently after 500 rounds of 2 ms, about a second, so callers must check the result
    // themselves afterwards.
    void spin_until(const std::function<bool()>& condition) {
        for (int i = 0; i < 500 && !condition(); ++i) g_main_context_iteration(nullptr, FALSE), g_usleep(2000);
    }

    fs::path dir_;
};

TEST_F(SingleInstanceTest, SecondStartHandsItsArgumentsAndDirectoryToTheFirst) {
    // Declared before first, and so destroyed after it: the callback refers to this vector for as
    // long as the instance lives.
    std::vector<InstanceArguments> received;
    auto first = SingleInstance::acquire("games.vantor.test", {{"vantor"}, "/"},
                                         [&](const InstanceArguments& a) { received.push_back(a); });
    ASSERT_TRUE(first.has_value()) << first.error().to_string();
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<SingleInstance>>(*first));
    // Mode 0600: only the owner may connect to the socket.
    EXPECT_EQ(fs::status(std::get<0>(*first)->socket_path()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    fs::path cwd = dir_ / "somewhere with spaces";
    fs::create_directory(cwd);
    // The spaces, the empty argument, the non-ASCII letter and the trailing newline would each
    // expose an encoding that splits or trims on such characters.
    auto peer =
        run_peer({"instance", "games.vantor.test", "vantor-desktop://game/abc", "--background", "", "é \n"}, cwd);
    EXPECT_EQ(peer.status, 0);
    EXPECT_EQ(peer.out, "handed-over\n");
    // The peer's output does not by itself prove that the callback has run here, so the loop is
    // turned until it has.
    spin_until([&] { return !received.empty(); });
    ASSERT_EQ(received.size(), 1u);
    // The peer drops "instance" and the identifier and puts its own path first, so the six strings
    // given to run_peer arrive as five arguments.
    EXPECT_EQ(received[0].args,
              (std::vector<std::string>{VANTOR_PLUGIN_PEER, "vantor-desktop://game/abc", "--background", "", "é \n"}));
    EXPECT_EQ(received[0].cwd, cwd.string());
}

TEST_F(SingleInstanceTest, LaterStartsArriveInTheOrderTheyCame) {
    std::vector<std::string> links;
    auto first = SingleInstance::acquire("games.vantor.test", {}, [&](const InstanceArguments& a) {
        // args[0] is the path of the later start, so the link is args[1].
        links.push_back(a.args.size() > 1 ? a.args[1] : "");
    });
    ASSERT_TRUE(first.has_value());
    // run_peer returns only after its peer has ended, so the three starts never overlap and their
    // order is certain.
    for (auto link : {"one", "two", "three"})
        EXPECT_EQ(run_peer({"instance", "games.vantor.test", link}, dir_).out, "handed-over\n");
    spin_until([&] { return links.size() == 3; });
    EXPECT_EQ(links, (std::vector<std::string>{"one", "two", "three"}));
}

TEST_F(SingleInstanceTest, WithoutARunningInstanceAStartIsTheFirstEvenOverAStaleSocket) {
    // What a crashed first instance leaves behind: a socket file nobody listens on.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Must match the name SingleInstance gives its socket, identifier plus ".instance", or the
    // stale file would not be in the way at all.
    auto stale = (dir_ / "games.vantor.test.instance").string();
    // The path has 54 characters, which with the terminator fits the 108 bytes of sun_path on
    // Linux.
    std::strcpy(address.sun_path, stale.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    // Closing a bound socket leaves its file behind, so this start has to replace it. The peer
    // then exits at once, which frees the identifier for the acquire below.
    EXPECT_EQ(run_peer({"instance", "games.vantor.test", "x"}, dir_).out, "primary\n");
    // A different identifier is a different program.
    auto first = SingleInstance::acquire("games.vantor.test", {}, {});
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(run_peer({"instance", "games.vantor.other", "x"}, dir_).out, "primary\n");
    EXPECT_EQ(run_peer({"instance", "games.vantor.test", "x"}, dir_).out, "handed-over\n");
}

TEST_F(SingleInstanceTest, AnEndedFirstInstanceLeavesTheNextStartFirst) {
    {
        // The inner scope destroys the instance, which stands for the first program ending in good
        // order; its socket file must go with it.
        auto first = SingleInstance::acquire("games.vantor.test", {}, {});
        ASSERT_TRUE(first.has_value());
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<SingleInstance>>(*first));
    }
    EXPECT_FALSE(fs::exists(dir_ / "games.vantor.test.instance"));
    EXPECT_EQ(run_peer({"instance", "games.vantor.test"}, dir_).out, "primary\n");
}

TEST_F(SingleInstanceTest, ALinkGivenToASecondStartArrivesInTheFirstAsAnEvent) {
    ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    ::setenv("XDG_DATA_HOME", dir_.c_str(), 1);
    DeepLink links({"games.vantor.test", "Vantor Games", VANTOR_PLUGIN_PEER, {"vantor"}});
    ASSERT_TRUE(links.register_scheme("vantor-desktop").has_value());
    std::vector<std::string> opened;
    links.on_open_url([&](const std::vector<std::string>& l) { opened.insert(opened.end(), l.begin(), l.end()); });
    auto first = SingleInstance::acquire("games.vantor.test", {},
                                         [&](const InstanceArguments& a) { links.handle_arguments(a.args); });
    ASSERT_TRUE(first.has_value());
    // A start without a link is handed over too, but must not show up as an opened URL. The final
    // comparison with exactly one link covers both starts.
    EXPECT_EQ(run_peer({"instance", "games.vantor.test", "--background"}, dir_).out, "handed-over\n");
    EXPECT_EQ(run_peer({"instance", "games.vantor.test", "vantor-desktop://party/7"}, dir_).out, "handed-over\n");
    spin_until([&] { return !opened.empty(); });
    EXPECT_EQ(opened, (std::vector<std::string>{"vantor-desktop://party/7"}));
}

// Descriptors of a process, and the processor time it has used.
std::size_t open_descriptors(GPid pid) {
    // With an error code the iterator does not throw when the process has gone; the count is then
    // 0. The descriptor used for listing belongs to this process and is not counted.
    std::error_code error;
    auto entries = fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error);
    return error ? 0 : static_cast<std::size_t>(std::distance(entries, fs::directory_iterator{}));
}

double cpu_seconds(GPid pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The name in parentheses may itself hold spaces or parentheses, so parsing starts two
    // characters past the last ')'. From "12 (a b) S 1" this leaves "S 1", whose first word is
    // field 3.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    unsigned long long ticks = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i >= 14) ticks += std::stoull(field);
    }
    // With 100 ticks a second, 250 ticks are 2.5 seconds.
    return static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The first instance is a peer under a limit of 64 descriptors; this test
// holds 70 connections to it open and sends nothing, then a later start
// comes. The first runs out of descriptors, rests instead of spinning, drops
// each silent connection at its deadline, and the later start hands over and
// is told so.
TEST_F(SingleInstanceTest, HeldConnectionsNeitherSpinTheFirstStartNorLoseALaterOne) {
    std::string program = VANTOR_PLUGIN_PEER;
    std::vector<char*> argv{program.data(), const_cast<char*>("serve"), const_cast<char*>("games.vantor.test"),
                            const_cast<char*>("64"), nullptr};
    GPid pid = 0;
    // The write end of the peer's standard input stays open for the whole test, because the peer
    // serves until that input ends.
    gint in_fd = -1, out_fd = -1;
    ASSERT_TRUE(g_spawn_async_with_pipes(dir_.c_str(), argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                         nullptr, &pid, &in_fd, &out_fd, nullptr, nullptr));
    // Kept across calls of read_until, since one read may bring more than the line being waited
    // for.
    std::string printed;
    auto read_until = [&](const std::string& line) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (printed.find(line) == std::string::npos && std::chrono::steady_clock::now() < until) {
            pollfd p{out_fd, POLLIN, 0};
            // The short poll lets the loop look at its 60-second deadline again even when the peer
            // prints nothing.
            if (::poll(&p, 1, 100) <= 0) continue;
            char buffer[256];
            ssize_t n = ::read(out_fd, buffer, sizeof buffer);
            if (n <= 0) break;
            printed.append(buffer, static_cast<std::size_t>(n));
        }
        return printed.find(line) != std::string::npos;
    };
    ASSERT_TRUE(read_until("primary\n")) << printed;

    const auto socket = (dir_ / "games.vantor.test.instance").string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket.c_str());
    std::vector<int> held;
    // A full backlog refuses for a moment, until the first has accepted.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (held.size() < 70 && std::chrono::steady_clock::now() < until) {
        // Non-blocking, so that connect fails at once on a full backlog instead of hanging; each
        // retry uses a new socket after 10 ms. A connection counts as made once it is queued,
        // which is how 70 can succeed against a limit of 64.
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            held.push_back(fd);
        } else {
            ::close(fd);
            g_usleep(10000);
        }
    }
    EXPECT_EQ(held.size(), 70u);
    // The first has taken what its descriptors allow.
    spin_until([&] { return open_descriptors(pid) >= 64; });
    EXPECT_EQ(open_descriptors(pid), 64u);

    const auto started = std::chrono::steady_clock::now();
    // Taken after the flood, so the processor time spent on starting and accepting is left out.
    const double cpu_before = cpu_seconds(pid);
    // Joins the queue behind the held connections, so it is answered only after the first instance
    // has descriptors to spare again.
    auto later = run_peer({"instance", "games.vantor.test", "after-the-flood"}, dir_);
    EXPECT_EQ(later.out, "handed-over\n");
    EXPECT_TRUE(read_until("got after-the-flood\n")) << printed;
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double cpu = cpu_seconds(pid) - cpu_before;
    // It came behind the held connections, and the first did not busy itself meanwhile.
    EXPECT_GE(waited, 1.0);
    // For a wait of 2 s this allows under 0.5 s of processor time; a loop retrying accept without
    // rest would use nearly the whole wait.
    EXPECT_LT(cpu, waited / 4) << cpu << " s of processor time in " << waited << " s";

    for (int fd : held) ::close(fd);
    ::close(in_fd);
    // Closing the input above ends the peer's loop, so it returns 0 by itself and waitpid needs no
    // signal first.
    int status = -1;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(out_fd);
    g_spawn_close_pid(pid);
}

// Decoding takes the working directory first and then the arguments, each ended by a NUL, so an
// empty argument survives as two NULs in a row.
TEST(InstanceArgumentsTest, WireFormRoundTripsAndRefusesATruncatedMessage) {
    InstanceArguments a{{"p", "", "a b"}, "/x"};
    auto bytes = encode_instance_arguments(a);
    auto back = decode_instance_arguments(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->args, a.args);
    EXPECT_EQ(back->cwd, a.cwd);
    // Without its last byte the final "a b" lacks its terminator, and the message is refused
    // rather than read with a doubtful last argument.
    EXPECT_FALSE(decode_instance_arguments(bytes.substr(0, bytes.size() - 1)));
    EXPECT_FALSE(decode_instance_arguments(""));
    // Bytes that are not UTF-8 arrive as U+FFFD.
    auto lossy = decode_instance_arguments(std::string("/\xff\0p\0link\xc3\0", 11));
    ASSERT_TRUE(lossy);
    EXPECT_EQ(lossy->cwd, "/\xef\xbf\xbd");
    EXPECT_EQ(lossy->args, (std::vector<std::string>{"p", "link\xef\xbf\xbd"}));
}

}  // namespace
}  // namespace vantor::framework
