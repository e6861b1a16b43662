// The daemon link against the real daemon over its real socket: a fresh data
// directory starts our own daemon, a reconnect reuses it, its end is reported
// once; daemons this program did not start are never used.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "desktop_dir/desktop_dir.h"
#include "native/daemon_link/daemon_link.h"
#include "native/daemon_link/daemon_process.h"
#include "native/shell/desktop.h"
#include "platform/local_socket.h"
#include "protocol/frame.h"
#include "protocol/response.h"

namespace vantor::ui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool wait_until(const std::function<bool()>& condition, std::chrono::seconds limit = 20s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

bool alive(pid_t pid) { return ::kill(pid, 0) == 0; }

class DaemonLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vantor-link-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "run");
        fs::permissions(root_ / "run", fs::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
        data_ = root_ / "data" / "desktop";
    }
    void TearDown() override {
        desktop_.connection.reset();
        if (desktop_.daemon) stop_daemon_and_wait(std::move(desktop_.daemon), 10s);
        fs::remove_all(root_);
    }

    LinkHooks hooks(fs::path executable = VANTOR_DAEMON) {
        LinkHooks out;
        out.send_status = [this](const json::Value& status) {
            std::lock_guard lock(mutex_);
            states_.push_back(status.find("state")->as_string());
            return true;
        };
        out.data_dir = [this]() -> platform::IoResult<fs::path> { return data_; };
        out.daemon_executable = [executable] { return executable; };
        return out;
    }
    std::vector<std::string> states() {
        std::lock_guard lock(mutex_);
        return states_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        states_.clear();
    }
    // A stand-in daemon that never answers and ends when its input does; it
    // writes its pid to a file first.
    fs::path silent_daemon() {
        const auto script = root_ / "silent-daemon";
        std::ofstream(script) << "#!/bin/sh\necho $$ > " << (root_ / "silent.pid").string()
                              << "\nexec cat >/dev/null\n";
        fs::permissions(script, fs::perms::owner_all);
        return script;
    }
    pid_t silent_pid() {
        pid_t pid = 0;
        wait_until([&] {
            std::ifstream in(root_ / "silent.pid");
            return static_cast<bool>(in >> pid);
        });
        return pid;
    }

    fs::path root_, data_;
    Desktop desktop_;
    std::mutex mutex_;
    std::vector<std::string> states_;
};

TEST_F(DaemonLinkTest, AFreshDirectoryStartsOurDaemonAndAReconnectReusesIt) {
    ASSERT_EQ(connect_helper(desktop_, hooks()), std::nullopt);
    EXPECT_EQ(states(), (std::vector<std::string>{"connecting", "connected", "social", "game_checkout"}));
    ASSERT_TRUE(desktop_.daemon);
    const pid_t pid = desktop_.daemon->pid();
    EXPECT_TRUE(fs::is_directory(data_));

    clear();
    ASSERT_EQ(connect_helper(desktop_, hooks()), std::nullopt);
    EXPECT_EQ(states(), (std::vector<std::string>{"connecting", "connected", "social", "game_checkout"}))
        << "the aborted loop reports nothing";
    ASSERT_TRUE(desktop_.daemon);
    EXPECT_EQ(desktop_.daemon->pid(), pid);

    clear();
    ::kill(pid, SIGKILL);
    ASSERT_TRUE(desktop_.daemon->exited()->wait_for(10s));
    ASSERT_TRUE(wait_until([&] { return !states().empty(); }));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(states(), std::vector<std::string>{"disconnected"});
}

TEST_F(DaemonLinkTest, ADaemonThisProgramDidNotStartIsNeverUsed) {
    fs::create_directories(data_);
    auto theirs = DaemonProcess::start(VANTOR_DAEMON, data_);
    ASSERT_TRUE(theirs);
    ASSERT_TRUE(wait_until([&] {
        auto kept = client::quick_request(protocol::Command(protocol::command::Watch{}), data_);
        return kept && std::holds_alternative<protocol::response::Ready>(kept->response);
    }));
    EXPECT_EQ(connect_helper(desktop_, hooks()), std::string(kConnectFailed));
    EXPECT_EQ(states(), (std::vector<std::string>{"connecting", "disconnected"}));
    EXPECT_FALSE(desktop_.daemon);
    EXPECT_TRUE(alive((*theirs)->pid())) << "another program's daemon is left alone";
    EXPECT_TRUE(stop_daemon_and_wait(std::move(*theirs), 10s));
}

TEST_F(DaemonLinkTest, ADaemonThatNeverAnswersFailsAfterFiveSecondsAndEnds) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(connect_helper(desktop_, hooks(silent_daemon())), std::string(kConnectFailed));
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took, 5s);
    EXPECT_LT(took, 9s);
    EXPECT_EQ(states(), (std::vector<std::string>{"connecting", "disconnected"}));
    const pid_t pid = silent_pid();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(wait_until([&] { return !alive(pid); }, 10s)) << "its input closed: it ends";
}

// The close-and-wait step of an update's quit: closing the input stops the
// daemon at once; one that does not stop is given up after the limit.
TEST_F(DaemonLinkTest, ClosingTheInputStopsTheDaemonOrTimesOut) {
    fs::create_directories(data_);
    auto daemon = DaemonProcess::start(VANTOR_DAEMON, data_);
    ASSERT_TRUE(daemon);
    ASSERT_TRUE(wait_until([&] {
        auto kept = client::quick_request(protocol::Command(protocol::command::Watch{}), data_);
        return kept && std::holds_alternative<protocol::response::Ready>(kept->response);
    }));
    auto exited = (*daemon)->exited();
    EXPECT_TRUE(stop_daemon_and_wait(std::move(*daemon), 10s));
    EXPECT_TRUE(exited->is_set());

    const auto stubborn = root_ / "stubborn-daemon";
    std::ofstream(stubborn) << "#!/bin/sh\nexec sleep 30\n";
    fs::permissions(stubborn, fs::perms::owner_all);
    auto child = DaemonProcess::start(stubborn, data_);
    ASSERT_TRUE(child);
    const pid_t pid = (*child)->pid();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(stop_daemon_and_wait(std::move(*child), 1s));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 1s);
    EXPECT_TRUE(alive(pid)) << "never killed from here";
    ::kill(pid, SIGKILL);
}

// Another process serves the socket and answers `ready` with the child's pid:
// the peer's credentials give it away.
TEST_F(DaemonLinkTest, ASocketServedByAnotherProcessIsRefused) {
    fs::create_directories(data_);
    fs::permissions(data_.parent_path(), fs::perms::owner_all);
    auto name = desktop_dir::desktop_pipe_name(data_);
    ASSERT_TRUE(name);
    auto path = platform::local_socket_path(*name);
    ASSERT_TRUE(path);
    auto listener = platform::listen_owner_only(*path, 8);
    ASSERT_TRUE(listener) << listener.error().to_string();

    std::atomic<bool> stop{false};
    std::atomic<int> answered{0};
    std::thread server([&] {
        // The first watch finds nobody to answer as the child (kind not
        // found is what starts a daemon): only after the child exists does
        // this process listen for real.
        while (!stop) {
            pollfd entry{listener->get(), POLLIN, 0};
            if (::poll(&entry, 1, 50) <= 0) continue;
            const int fd = ::accept4(listener->get(), nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            std::uint8_t length[4];
            if (::recv(fd, length, 4, MSG_WAITALL) == 4) {
                std::string body(protocol::decode_frame_length({length[0], length[1], length[2], length[3]}), '\0');
                ::recv(fd, body.data(), body.size(), MSG_WAITALL);
                pid_t child = 0;
                std::ifstream(root_ / "silent.pid") >> child;
                const auto answer = protocol::response_serialize(protocol::Response(
                    protocol::ready_answer("impostor", static_cast<std::uint32_t>(child > 0 ? child : 1))));
                const auto prefix = protocol::encode_frame_length(static_cast<std::uint32_t>(answer.size()));
                // Counted before it is sent: the client may refuse it and
                // return before this thread runs again.
                ++answered;
                [[maybe_unused]] auto a = ::write(fd, prefix.data(), prefix.size());
                [[maybe_unused]] auto b = ::write(fd, answer.data(), answer.size());
            }
            ::close(fd);
        }
    });
    auto link = hooks(silent_daemon());
    // No recorded daemon: the first answer is already refused, so start one
    // ourselves the way a reconnect would find it.
    fs::path script = silent_daemon();
    {
        std::lock_guard lock(desktop_.daemon_mutex);
        auto child = DaemonProcess::start(script, data_);
        ASSERT_TRUE(child);
        desktop_.daemon = std::move(*child);
    }
    const pid_t child = silent_pid();
    ASSERT_EQ(desktop_.daemon->pid(), child);
    EXPECT_EQ(connect_helper(desktop_, std::move(link)), std::string(kConnectFailed));
    EXPECT_GE(answered.load(), 1);
    EXPECT_EQ(states(), (std::vector<std::string>{"connecting", "disconnected"}));
    stop = true;
    server.join();
}

}  // namespace
}  // namespace vantor::ui
