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

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "auth/records.h"
#include "desktop_dir/desktop_dir.h"
#include "framework/application.h"
#include "json/codec.h"
#include "native/daemon_link/daemon_link.h"
#include "native/daemon_link/daemon_process.h"
#include "native/daemon_link/start_failure.h"
#include "native/shell/closed_windows.h"
#include "native/shell/desktop.h"
#include "platform/local_socket.h"
#include "protocol/frame.h"
#include "protocol/response.h"
#include "tests/support/small_disk.h"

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

// Takes every connect on the listener until `stop`, handing each socket to
// `take`, which closes it: a program of the same user on the daemon's socket.
std::thread take_connects(const platform::UniqueFd& listener, const std::atomic<bool>& stop,
                          std::function<void(int)> take) {
    return std::thread([&listener, &stop, take = std::move(take)] {
        while (!stop) {
            pollfd ready{listener.get(), POLLIN, 0};
            if (::poll(&ready, 1, 50) <= 0) continue;
            const int fd = ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) take(fd);
        }
    });
}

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
            last_[states_.back()] = json::to_text(status);
            return states_.back() != refuse_;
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

    // Listens on the socket of the daemon of `data_`, as a daemon would.
    std::optional<platform::UniqueFd> listen_as_daemon() {
        fs::create_directories(data_);
        fs::permissions(data_.parent_path(), fs::perms::owner_all);
        auto name = desktop_dir::desktop_pipe_name(data_);
        if (!name) return std::nullopt;
        auto path = platform::local_socket_path(*name);
        if (!path) return std::nullopt;
        auto listener = platform::listen_owner_only(*path, 8);
        if (!listener) return std::nullopt;
        return std::move(*listener);
    }

    std::string last(const std::string& state) {
        std::lock_guard lock(mutex_);
        return last_[state];
    }

    fs::path root_, data_;
    Desktop desktop_;
    std::mutex mutex_;
    std::vector<std::string> states_;
    std::map<std::string, std::string> last_;
    std::string refuse_;  // the state whose send fails, as when the page is gone
};

TEST_F(DaemonLinkTest, AConnectWhileTheProgramQuitsStartsNoDaemon) {
    desktop_.quitting = true;
    EXPECT_NE(connect_helper(desktop_, hooks()), std::nullopt);
    EXPECT_FALSE(desktop_.daemon);
    EXPECT_EQ(std::ranges::count(states(), "disconnected"), 1);
    desktop_.quitting = false;
    EXPECT_EQ(connect_helper(desktop_, hooks()), std::nullopt);
    EXPECT_TRUE(desktop_.daemon);
}

TEST_F(DaemonLinkTest, AFreshDirectoryStartsOurDaemonAndAReconnectReusesIt) {
    ASSERT_EQ(connect_helper(desktop_, hooks()), std::nullopt);
    // The loop may already pass on the account's change after these.
    auto first = states();
    ASSERT_GE(first.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(first.begin(), first.begin() + 4),
              (std::vector<std::string>{"connecting", "connected", "social", "game_checkout"}));
    EXPECT_TRUE(std::all_of(first.begin() + 4, first.end(), [](const auto& state) { return state == "account"; }))
        << first.size();
    ASSERT_TRUE(desktop_.daemon);
    const pid_t pid = desktop_.daemon->pid();
    EXPECT_TRUE(fs::is_directory(data_));
    const auto connected = json::parse_content(last("connected"));
    ASSERT_TRUE(connected);
    ASSERT_TRUE(connected->find("password_reset"));
    EXPECT_EQ(json::to_text(*connected->find("password_reset")),
              R"({"kind":"website","url":"https://create.vantor.games/auth/forgot-password"})");

    clear();
    ASSERT_EQ(connect_helper(desktop_, hooks()), std::nullopt);
    // The new loop may already pass on a change (the account leaving
    // `restoring`); the aborted one reports nothing.
    auto after = states();
    ASSERT_GE(after.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(after.begin(), after.begin() + 4),
              (std::vector<std::string>{"connecting", "connected", "social", "game_checkout"}));
    EXPECT_EQ(std::count(after.begin(), after.end(), "disconnected"), 0);
    ASSERT_TRUE(desktop_.daemon);
    EXPECT_EQ(desktop_.daemon->pid(), pid);

    clear();
    ::kill(pid, SIGKILL);
    ASSERT_TRUE(desktop_.daemon->exited()->wait_for(10s));
    ASSERT_TRUE(wait_until([&] { return std::ranges::count(states(), "disconnected") > 0; }));
    // Let go of off the run-time thread, the loop has stopped when this
    // returns; "disconnected" was its last report.
    desktop_.connection.reset();
    // The second loop may pass on the account's change until the kill.
    auto ended = states();
    std::erase(ended, "account");
    EXPECT_EQ(ended, std::vector<std::string>{"disconnected"});
}

// The web-game state's steps: reset and attached before "connecting",
// handed each account snapshot, reset again when the loop ends.
TEST_F(DaemonLinkTest, FeatureStatesAreResetBeforeConnectingAndAtTheLoopsEnd) {
    auto note = [this](std::string what) {
        std::lock_guard lock(mutex_);
        states_.push_back(std::move(what));
    };
    auto link = hooks();
    link.on_connect = [note] { note("reset"); };
    link.on_account = [note](const auth::Account&) { note("account snapshot"); };
    link.on_disconnected = [note] { note("reset"); };
    ASSERT_EQ(connect_helper(desktop_, std::move(link)), std::nullopt);
    auto seen = states();
    ASSERT_GE(seen.size(), 6u);
    EXPECT_EQ(
        std::vector<std::string>(seen.begin(), seen.begin() + 6),
        (std::vector<std::string>{"reset", "connecting", "account snapshot", "connected", "social", "game_checkout"}));
    ASSERT_TRUE(desktop_.daemon);
    ::kill(desktop_.daemon->pid(), SIGKILL);
    ASSERT_TRUE(desktop_.daemon->exited()->wait_for(10s));
    ASSERT_TRUE(wait_until([&] { return states().back() == "disconnected"; }));
    seen = states();
    EXPECT_EQ(seen[seen.size() - 2], "reset");
}

TEST(KeepsWindows, OnlyAfterTheViewsOwnLoadWithTheSameDaemonAndSignedInPlayer) {
    auto snapshot = [](auth::AccountStatus status, std::optional<std::string> player) {
        auth::Account out;
        out.status = status;
        if (player) out.player = decltype(out.player)::value_type{*player, "Ada", "ada"};
        return out;
    };
    using enum auth::AccountStatus;
    struct Case {
        const char* name;
        bool own_load, same_daemon;
        std::optional<std::string> windows_player;
        auth::Account account;
        bool kept;
    };
    const Case cases[] = {
        {"all of it", true, true, "player_ada", snapshot(signed_in, "player_ada"), true},
        {"a load of the page's own", false, true, "player_ada", snapshot(signed_in, "player_ada"), false},
        {"a daemon started anew", true, false, "player_ada", snapshot(signed_in, "player_ada"), false},
        {"another player", true, true, "player_ada", snapshot(signed_in, "player_bo"), false},
        {"signed out meanwhile", true, true, "player_ada", snapshot(signed_out, std::nullopt), false},
        {"still restoring", true, true, "player_ada", snapshot(restoring, "player_ada"), false},
        {"no windows' player", true, true, std::nullopt, snapshot(signed_in, "player_ada"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keeps_windows(c.own_load, c.same_daemon, c.windows_player, c.account), c.kept) << c.name;
}

// A connect after the view's own load puts the reset off until it knows
// the daemon and the player: with the player gone (a fresh daemon has
// none signed in) it resets after all, once, and takes the flag.
TEST_F(DaemonLinkTest, AConnectAfterTheViewsOwnLoadResetsWhenTheWindowsCannotStay) {
    auto note = [this](std::string what) {
        std::lock_guard lock(mutex_);
        states_.push_back(std::move(what));
    };
    for (const bool own_load : {false, true}) {
        SCOPED_TRACE(own_load);
        clear();
        (void)desktop_.main_page.on_event(
            own_load ? framework::PageEvent::own_load_started : framework::PageEvent::shown, false);
        auto link = hooks();
        link.on_connect = [note] { note("reset"); };
        link.on_kept = [note] { note("kept"); };
        link.on_not_kept = [note] { note("not kept"); };
        link.windows_player = [] { return std::optional<std::string>("player_ada"); };
        ASSERT_EQ(connect_helper(desktop_, std::move(link)), std::nullopt);
        auto seen = states();
        ASSERT_GE(seen.size(), 3u);
        // The put-off reset comes once the daemon has answered, the page
        // told just before; an ordinary connect's reset is no news.
        const auto first = own_load ? std::vector<std::string>{"connecting", "not kept", "reset"}
                                    : std::vector<std::string>{"reset", "connecting"};
        EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + std::ssize(first)), first);
        EXPECT_EQ(std::ranges::count(seen, "reset"), 1);
        EXPECT_EQ(std::ranges::count(seen, "not kept"), own_load ? 1 : 0);
        EXPECT_EQ(std::ranges::count(seen, "kept"), 0);
        EXPECT_EQ(desktop_.main_page.phase(), PagePhase::shown);
    }
}

// The first snapshots go to the states in their order: the library and
// social ones to the system integration, then the account before the library
// to the analytics glue, then the account and the checkout to the others.
TEST_F(DaemonLinkTest, TheFirstSnapshotsReachTheStatesInOrder) {
    auto note = [this](std::string what) {
        std::lock_guard lock(mutex_);
        states_.push_back(std::move(what));
    };
    auto link = hooks();
    link.on_library = [note](const library::Snapshot&) { note("integration library"); };
    link.on_social = [note](const social::Snapshot&) { note("integration social"); };
    link.note_connected = [note](const auth::Account&, const library::Snapshot&) {
        note("analytics account, then library");
    };
    link.note_library = [note](const library::Snapshot&) { note("analytics library"); };
    link.on_account = [note](const auth::Account&) { note("account snapshot"); };
    link.on_checkout = [note](const game_checkout::Snapshot&) { note("checkout snapshot"); };
    ASSERT_EQ(connect_helper(desktop_, std::move(link)), std::nullopt);
    auto seen = states();
    ASSERT_GE(seen.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 9),
              (std::vector<std::string>{"connecting", "integration library", "integration social",
                                        "analytics account, then library", "account snapshot", "checkout snapshot",
                                        "connected", "social", "game_checkout"}));
    EXPECT_EQ(std::ranges::count(seen, "analytics library"), 0) << "the loop has seen no library change";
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

// The quit waits for the daemon slot that a start holds: a quit while a
// daemon starts ends that start at once, the daemon let go, not at the
// start's deadline.
TEST_F(DaemonLinkTest, AQuitWhileTheDaemonStartsEndsTheStartAtOnce) {
    std::optional<std::string> failed;
    std::thread connect([&] { failed = connect_helper(desktop_, hooks(silent_daemon())); });
    const pid_t pid = silent_pid();
    ASSERT_GT(pid, 0);
    const auto quit = std::chrono::steady_clock::now();
    desktop_.quitting = true;
    connect.join();
    EXPECT_LT(std::chrono::steady_clock::now() - quit, 2s);
    EXPECT_NE(failed, std::nullopt);
    EXPECT_FALSE(desktop_.daemon);
    EXPECT_EQ(states(), (std::vector<std::string>{"connecting", "disconnected"}));
    EXPECT_TRUE(wait_until([&] { return !alive(pid); }, 10s)) << "its input closed: it ends";
}

// A daemon that cannot start exits (the real one on a read-only data
// directory, exit 1 with the reason on its standard error): the connect
// fails as soon as it has, not after the full wait, with a sentence that
// names the folder and what the daemon said.
TEST_F(DaemonLinkTest, ADaemonThatExitsAtStartFailsTheConnectAtOnce) {
    const auto quitter = root_ / "quitting-daemon";
    std::ofstream(quitter) << "#!/bin/sh\necho cannot start >&2\nexit 1\n";
    fs::permissions(quitter, fs::perms::owner_all);
    const auto mute = root_ / "mute-daemon";
    std::ofstream(mute) << "#!/bin/sh\nexit 3\n";
    fs::permissions(mute, fs::perms::owner_all);
    testing::SmallDisk read_only(root_ / "data", "1m", true);
    const std::string folder = "Vantor Games can't use its data folder " + data_.string() + ": ";
    struct Case {
        const char* name;
        fs::path executable;
        std::string sentence;
    };
    for (const Case& c : {Case{"a daemon that exits 1", quitter, folder + "cannot start"},
                          Case{"a daemon that exits without a word", mute,
                               folder + "its helper ended before it started (exit status 3)."},
                          Case{"the daemon on a read-only folder", VANTOR_DAEMON, folder + "it is read-only."}}) {
        SCOPED_TRACE(c.name);
        if (c.executable == VANTOR_DAEMON && !read_only.mounted()) {
            std::fprintf(stderr, "no read-only folder without the right to mount: %s left out\n", c.name);
            continue;
        }
        clear();
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(connect_helper(desktop_, hooks(c.executable)), c.sentence);
        EXPECT_LT(std::chrono::steady_clock::now() - started, kDaemonStartLimit);
        EXPECT_EQ(states(), (std::vector<std::string>{"connecting", "disconnected"}));
        EXPECT_FALSE(desktop_.daemon);
    }
}

// What the window says of a daemon that ended before it served: its last
// error line's event and fields, the read-only folder in plain words.
TEST(StartFailureSentence, NamesTheFolderAndTheDaemonsCause) {
    const fs::path dir = "/home/p/.local/share/Vantor/data/desktop";
    const std::string folder = "Vantor Games can't use its data folder " + dir.string() + ": ";
    const std::string line = "[VantorDesktop] 2026-12-28T21:00:55.795Z ";
    struct Case {
        std::string output;
        std::optional<int> code;
        std::string sentence;
    };
    const std::vector<Case> cases{
        {line + "ERROR vantor_desktop_daemon start_or_run_failed kind=read only filesystem\n", 1,
         folder + "it is read-only."},
        {line + "INFO vantor_desktop_daemon diagnostics_started\n" + line +
             "ERROR vantor_desktop_daemon start_or_run_failed kind=permission denied\n" + line +
             "INFO crash reports_flushed\n",
         1, folder + "start_or_run_failed kind=permission denied"},
        // Not our log's form: the line as it stands, without its line end.
        {"usage: vantor-desktop-daemon [--data-dir ABSOLUTE_PATH]\r\n\n", 1,
         folder + "usage: vantor-desktop-daemon [--data-dir ABSOLUTE_PATH]"},
        {"", std::nullopt, folder + "its helper ended before it started."},
        {"\n \n", 2, folder + "its helper ended before it started (exit status 2)."},
        // Control bytes become spaces; a long line is cut between characters.
        {"bad\x1b[31m\tline", 1, folder + "bad [31m line"},
        // So do C1 controls, format characters and bytes that are not UTF-8.
        {"a\u202e\u2066b\u200bc\ufeffd\u00ade\u0085f", 1, folder + "a  b c d e f"},
        {"caf\xc3\xa9 \xff\xc3 end", 1, folder + "caf\u00e9    end"},
        {std::string(299, 'x') + "\xc3\xa9tail", 1, folder + std::string(299, 'x')},
    };
    for (const auto& c : cases) EXPECT_EQ(start_failure_sentence(dir, c.output, c.code), c.sentence) << c.output;
}

// Against Python's character database: every control and format character
// becomes a space, and a character of any other assigned kind stays.
TEST(StartFailureSentence, EveryControlAndFormatCharacterIsReplaced) {
    std::FILE* peer = ::popen(
        "/usr/bin/python3 -c \"import unicodedata\n"
        "for c in range(0x110000):\n"
        "    k = unicodedata.category(chr(c))\n"
        "    if k not in ('Cs', 'Co', 'Cn'): print(k, c)\"",
        "r");
    ASSERT_NE(peer, nullptr);
    const fs::path dir = "/d";
    const std::string folder = "Vantor Games can't use its data folder /d: ";
    char category[8];
    unsigned long code = 0;
    std::size_t replaced = 0;
    std::size_t kept = 0;
    while (std::fscanf(peer, "%7s %lu", category, &code) == 2) {
        std::string encoded;
        if (code < 0x80) {
            encoded += static_cast<char>(code);
        } else if (code < 0x800) {
            encoded += static_cast<char>(0xc0 | (code >> 6));
            encoded += static_cast<char>(0x80 | (code & 0x3f));
        } else if (code < 0x10000) {
            encoded += static_cast<char>(0xe0 | (code >> 12));
            encoded += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
            encoded += static_cast<char>(0x80 | (code & 0x3f));
        } else {
            encoded += static_cast<char>(0xf0 | (code >> 18));
            encoded += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
            encoded += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
            encoded += static_cast<char>(0x80 | (code & 0x3f));
        }
        if (code == '\n' || code == '\r' || code == ' ') continue;  // line ends and the trimmed space
        const std::string category_name(category);
        const bool control = category_name == "Cc" || category_name == "Cf";
        const std::string shown = start_failure_sentence(dir, "a" + encoded + "b", 1);
        if (control) {
            ++replaced;
            EXPECT_EQ(shown, folder + "a b") << std::hex << code;
        } else {
            ++kept;
            ASSERT_EQ(shown, folder + "a" + encoded + "b") << std::hex << code << " " << category_name;
        }
    }
    EXPECT_EQ(::pclose(peer), 0);
    EXPECT_GT(replaced, 200u);
    EXPECT_GT(kept, 100'000u);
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
    // The first watch finds nobody to answer as the child (kind not found
    // is what starts a daemon): only after the child exists does this
    // process listen for real.
    std::thread server = take_connects(*listener, stop, [&](int fd) {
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

// The two ways this program reaches its daemon: the page's connect, and
// the start that reaches or starts one before the window has loaded.
struct Entry {
    const char* name;
    bool early;
};
constexpr Entry kEntries[] = {{"a connect (Reconnect)", false}, {"the program's early start", true}};

// "Reconnect" pressed, or the program started again, as the daemon dies:
// its socket still takes the connect and then drops it unanswered (the
// request unread, as a killed process's socket closes), and only after
// that is nobody there. The link asks again and starts a daemon of its own.
TEST_F(DaemonLinkTest, ADaemonThatDropsTheConnectAsItDiesIsFollowedByOurOwn) {
    for (const auto& entry : kEntries) {
        SCOPED_TRACE(entry.name);
        data_ = root_ / (entry.early ? "early" : "connect") / "desktop";
        clear();
        auto listener = listen_as_daemon();
        ASSERT_TRUE(listener);
        std::atomic<bool> dropped{false};
        std::thread dying([&] {
            pollfd waiting{listener->get(), POLLIN, 0};
            if (::poll(&waiting, 1, 20'000) != 1) return;
            const int fd = ::accept4(listener->get(), nullptr, nullptr, SOCK_CLOEXEC);
            // Gone before the drop: the next connect is refused, its socket file left behind.
            *listener = {};
            if (fd < 0) return;
            pollfd request{fd, POLLIN, 0};
            (void)::poll(&request, 1, 20'000);
            dropped = true;
            ::close(fd);
        });
        if (entry.early) {
            start_daemon_early(desktop_, hooks());
        } else {
            EXPECT_EQ(connect_helper(desktop_, hooks()), std::nullopt);
        }
        dying.join();
        EXPECT_TRUE(dropped.load());
        ASSERT_TRUE(desktop_.daemon) << "a daemon of our own was started";
        EXPECT_TRUE(alive(desktop_.daemon->pid()));
        // The early start's daemon is the one the page's connect then reaches.
        if (entry.early) {
            const pid_t started = desktop_.daemon->pid();
            EXPECT_EQ(connect_helper(desktop_, hooks()), std::nullopt);
            ASSERT_TRUE(desktop_.daemon);
            EXPECT_EQ(desktop_.daemon->pid(), started);
        }
        auto seen = states();
        ASSERT_GE(seen.size(), 2u);
        EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 2),
                  (std::vector<std::string>{"connecting", "connected"}));
        EXPECT_EQ(std::ranges::count(seen, "disconnected"), 0);
        desktop_.connection.reset();
        if (desktop_.daemon) {
            EXPECT_TRUE(stop_daemon_and_wait(std::move(desktop_.daemon), 10s));
        }
    }
}

// A program of the same user that listens on the daemon's socket and
// takes every connect: it drops each (at once, with the request unread, or
// after a while), says nothing, or answers with garbage. Both ways in give
// up within the dying daemon's bound and a margin, start nothing behind
// it, never take it for our daemon, and the page is told it could not
// connect (the player's "Could not connect to Vantor Games. Try again.").
TEST_F(DaemonLinkTest, APeerThatDropsOrNeverAnswersEveryConnectIsGivenUpWithinTheBound) {
    enum class Does { drop_at_once, drop_unread, drop_late, say_nothing, garbage_body, garbage_length };
    struct Case {
        const char* name;
        Does does;
        bool asks_again;  // a drop is asked again, anything else is not
    };
    const Case cases[] = {
        {"drops every connect at once", Does::drop_at_once, true},
        {"drops every request unread", Does::drop_unread, true},
        {"drops every request after 1.5 s", Does::drop_late, true},
        {"says nothing", Does::say_nothing, false},
        {"answers with a frame that is no answer", Does::garbage_body, false},
        {"answers with a length over the limit", Does::garbage_length, false},
    };
    // The link's bound for a peer that drops it (its first ask included),
    // and the margin for a loaded machine.
    constexpr auto kBound = 2s;
    constexpr auto kMargin = 1500ms;
    int run = 0;
    for (const auto& c : cases) {
        for (const auto& entry : kEntries) {
            SCOPED_TRACE(std::string(c.name) + ", " + entry.name);
            data_ = root_ / ("peer-" + std::to_string(run++)) / "desktop";
            clear();
            auto listener = listen_as_daemon();
            ASSERT_TRUE(listener);
            std::atomic<bool> stop{false};
            std::atomic<int> accepted{0};
            std::thread peer = take_connects(*listener, stop, [&](int fd) {
                ++accepted;
                // Until the request is in, or the client has gone.
                auto wait_readable = [fd](int ms) {
                    pollfd readable{fd, POLLIN, 0};
                    (void)::poll(&readable, 1, ms);
                };
                if (c.does != Does::drop_at_once) wait_readable(5'000);
                if (c.does == Does::drop_late) {
                    char request[256];
                    (void)::recv(fd, request, sizeof request, MSG_DONTWAIT);
                    wait_readable(1'500);
                } else if (c.does == Does::say_nothing) {
                    char request[256];
                    (void)::recv(fd, request, sizeof request, MSG_DONTWAIT);
                    wait_readable(5'000);  // until the client gives up
                } else if (c.does == Does::garbage_body || c.does == Does::garbage_length) {
                    const std::string body = "{\"not\":\"an answer\"}";
                    const auto prefix = protocol::encode_frame_length(
                        c.does == Does::garbage_body ? static_cast<std::uint32_t>(body.size()) : 0xffffffffu);
                    [[maybe_unused]] auto a = ::send(fd, prefix.data(), prefix.size(), MSG_NOSIGNAL);
                    [[maybe_unused]] auto b = ::send(fd, body.data(), body.size(), MSG_NOSIGNAL);
                    wait_readable(5'000);
                }
                ::close(fd);
            });
            const auto started = std::chrono::steady_clock::now();
            std::optional<std::string> failed;
            if (entry.early) {
                start_daemon_early(desktop_, hooks());
            } else {
                failed = connect_helper(desktop_, hooks());
            }
            const auto took = std::chrono::steady_clock::now() - started;
            std::fprintf(stderr, "%s, %s: %lld ms, %d connects\n", c.name, entry.name,
                         static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()),
                         accepted.load());
            EXPECT_LT(took, kBound + kMargin);
            EXPECT_GT(accepted.load(), 0) << "the link reached the peer";
            if (c.asks_again) {
                EXPECT_GT(accepted.load(), 1) << "a drop is asked again";
            }
            EXPECT_FALSE(desktop_.daemon) << "nothing started behind it, nor taken for ours";
            EXPECT_FALSE(desktop_.connection);
            if (!entry.early) {
                EXPECT_EQ(failed, std::string(kConnectFailed));
                EXPECT_EQ(states(), (std::vector<std::string>{"connecting", "disconnected"}));
            } else {
                EXPECT_TRUE(states().empty());
            }
            stop = true;
            peer.join();
        }
    }
}

// The program quits while the link asks a dying daemon again and again:
// the asks end with the one in flight, and no daemon is started behind the
// quit to outlive the program. The peer raises the quit itself on its third
// connect, so the link is surely inside its asks when it comes.
TEST_F(DaemonLinkTest, AQuitDuringTheDyingDaemonsAsksEndsThemAndStartsNothing) {
    constexpr int kQuitAt = 3;
    int run = 0;
    for (const auto& entry : kEntries) {
        SCOPED_TRACE(entry.name);
        data_ = root_ / ("quit-" + std::to_string(run++)) / "desktop";
        clear();
        desktop_.quitting = false;
        auto listener = listen_as_daemon();
        ASSERT_TRUE(listener);
        std::atomic<bool> stop{false};
        std::atomic<int> accepted{0};
        std::atomic<std::int64_t> quit_at_ns{0};
        std::thread peer = take_connects(*listener, stop, [&](int fd) {
            if (++accepted == kQuitAt) {
                quit_at_ns = std::chrono::steady_clock::now().time_since_epoch().count();
                desktop_.quitting = true;
            }
            ::close(fd);  // dropped at once, as a dying daemon's socket does
        });
        std::optional<std::string> failed;
        if (entry.early) {
            start_daemon_early(desktop_, hooks());
        } else {
            failed = connect_helper(desktop_, hooks());
        }
        const auto ended = std::chrono::steady_clock::now().time_since_epoch().count();
        const int asked = accepted.load();
        stop = true;
        peer.join();
        ASSERT_GE(asked, kQuitAt) << "the link was still asking when the quit came";
        EXPECT_LE(asked, kQuitAt + 1) << "no ask after the one in flight";
        // Within a fraction of the asks' own 2 s bound: they were not run out.
        EXPECT_LT(std::chrono::nanoseconds(ended - quit_at_ns.load()), 1s);
        EXPECT_FALSE(desktop_.daemon) << "nothing started behind the quit";
        EXPECT_FALSE(desktop_.connection);
        if (!entry.early) {
            EXPECT_EQ(failed, std::string(kConnectFailed));
            EXPECT_EQ(states(), (std::vector<std::string>{"connecting", "disconnected"}));
        }
    }
    desktop_.quitting = false;
}

// The page went away while connecting: a failed send of any of the three
// first statuses ends the connect with "Window closed" and starts no loop;
// the daemon stays ours.
TEST_F(DaemonLinkTest, AStatusThatCannotBeSentEndsTheConnect) {
    struct Case {
        std::string refused;
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        {"connected", {"connecting", "connected"}},
        {"social", {"connecting", "connected", "social"}},
        {"game_checkout", {"connecting", "connected", "social", "game_checkout"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refused);
        clear();
        refuse_ = c.refused;
        EXPECT_EQ(connect_helper(desktop_, hooks()), "Window closed");
        EXPECT_FALSE(desktop_.connection);
        EXPECT_TRUE(desktop_.daemon);
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(states(), c.sent) << "no loop runs: nothing follows";
    }
}

// The loop on socket pairs: the test plays the daemon's end of all five
// connections.
class ConnectionLoopTest : public ::testing::Test {
protected:
    enum Feature { account, library, social, checkout };

    void start() {
        ConnectionLoop::Start begin{{}, open(watch_), {}, {}, 0, {}, {}};
        begin.hooks.send_status = [this](const json::Value& status) {
            std::lock_guard lock(mutex_);
            states_.push_back(status.find("state")->as_string());
            told_.push_back(json::to_text(status));
            return !page_gone_ && states_.back() != refuse_;
        };
        begin.hooks.on_disconnected = [this] { ++ended_; };
        if (account_closes_) {
            begin.hooks.closed_windows = &closed_;
            begin.hooks.on_account = [this](const auth::Account&) {
                if (std::exchange(account_closes_, false)) closed_.note({.game_windows = true}, ClosedBy::account);
            };
        }
        if (note_page_gone_) begin.hooks.on_page_gone = [this] { ++page_gone_ended_, ++ended_; };
        for (auto& theirs : features_) begin.features.push_back(open(theirs));
        loop_ = std::make_unique<ConnectionLoop>(std::move(begin));
    }
    static client::Connection open(platform::UniqueFd& theirs) {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        theirs = platform::UniqueFd(fds[1]);
        return client::Connection(platform::UniqueFd(fds[0]));
    }
    static std::string frame(const protocol::Response& response) {
        const auto body = protocol::response_serialize(response);
        const auto length = protocol::encode_frame_length(static_cast<std::uint32_t>(body.size()));
        return std::string(length.begin(), length.end()) + body;
    }
    void write(Feature feature, const std::string& bytes) {
        ASSERT_EQ(::send(features_[feature].get(), bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()))
            << std::strerror(errno);
    }
    std::vector<std::string> states() {
        std::lock_guard lock(mutex_);
        return states_;
    }
    // Waits for the end, then for the loop to let go of the connections
    // that this side still holds, its last step: all it reports comes first.
    std::vector<std::string> until_disconnected() {
        EXPECT_TRUE(wait_until([&] { return ended_ > 0; }));
        EXPECT_TRUE(wait_until([&] { return let_go(watch_) && std::ranges::all_of(features_, let_go); }));
        EXPECT_EQ(ended_, 1);
        return states();
    }
    static bool let_go(const platform::UniqueFd& theirs) {
        if (theirs.get() < 0) return true;
        pollfd hung{theirs.get(), POLLRDHUP, 0};
        return ::poll(&hung, 1, 0) == 1 && (hung.revents & (POLLRDHUP | POLLHUP)) != 0;
    }

    platform::UniqueFd watch_;
    platform::UniqueFd features_[4];
    std::unique_ptr<ConnectionLoop> loop_;
    std::mutex mutex_;
    std::vector<std::string> states_;
    std::vector<std::string> told_;
    std::atomic<bool> page_gone_{false};
    std::string refuse_;  // the state whose send fails
    bool note_page_gone_ = false;
    // The first account snapshot closes a game window, noted in `closed_`.
    bool account_closes_ = false;
    ClosedWindows closed_;
    std::atomic<int> ended_{0};
    std::atomic<int> page_gone_ended_{0};
};

TEST_F(ConnectionLoopTest, SnapshotsArePassedOnUntilTheDaemonGoes) {
    start();
    write(library, frame(protocol::response::Library{}));
    write(checkout, frame(protocol::response::GameCheckout{}));
    ASSERT_TRUE(wait_until([&] { return states().size() == 2; }));
    write(library, frame(protocol::response::Library{}));
    ASSERT_TRUE(wait_until([&] { return states().size() == 3; }));
    EXPECT_EQ(ended_, 0);
    watch_.reset();  // the daemon's end
    EXPECT_EQ(until_disconnected(), (std::vector<std::string>{"library", "game_checkout", "library", "disconnected"}));
}

// What a feature connection may bring that ends the loop, with one
// `disconnected` and nothing read after it.
TEST_F(ConnectionLoopTest, ABadFrameEndsTheLoopOnce) {
    const auto header = [](std::uint32_t length) {
        const auto bytes = protocol::encode_frame_length(length);
        return std::string(bytes.begin(), bytes.end());
    };
    struct Case {
        const char* name;
        Feature feature;
        std::string bytes;
    };
    const Case cases[] = {
        {"a frame over 6 MiB", social, header(protocol::kResponseCap + 1)},
        {"an empty frame", account, header(0)},
        {"a body that is not a response", library, header(2) + "{}"},
        {"a rejection", social, frame(protocol::response::SocialRejected{})},
        {"an answer of another command", checkout, frame(protocol::ready_answer("x", 1))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        states_.clear();
        ended_ = 0;
        start();
        write(c.feature, c.bytes);
        EXPECT_EQ(until_disconnected(), std::vector<std::string>{"disconnected"});
        loop_.reset();
    }
}

// A frame of exactly the limit is read whole and passed on: only a larger
// one is refused.
TEST_F(ConnectionLoopTest, AFrameAtTheLimitIsReadWhole) {
    start();
    auto body = protocol::response_serialize(protocol::Response(protocol::response::Library{}));
    body.resize(protocol::kResponseCap, ' ');
    const auto length = protocol::encode_frame_length(protocol::kResponseCap);
    std::thread writer([&] { write(library, std::string(length.begin(), length.end()) + body); });
    EXPECT_TRUE(wait_until([&] { return !states().empty(); }));
    writer.join();
    EXPECT_EQ(states(), std::vector<std::string>{"library"});
    EXPECT_EQ(ended_, 0);
}

// The page is gone: the first failed send ends the loop; `disconnected` is
// still tried, and all five connections are closed.
TEST_F(ConnectionLoopTest, AFailedStatusSendEndsTheLoop) {
    page_gone_ = true;
    start();
    write(social, frame(protocol::response::Social{}));
    EXPECT_EQ(until_disconnected(), (std::vector<std::string>{"social", "disconnected"}));
    const auto closed = [](const platform::UniqueFd& theirs) {
        return wait_until([&] { return ::send(theirs.get(), "x", 1, MSG_NOSIGNAL) < 0 && errno == EPIPE; });
    };
    EXPECT_TRUE(closed(watch_));
    for (const auto& theirs : features_) EXPECT_TRUE(closed(theirs));
}

// A page that went is told apart from a daemon that went: its page's view
// may be loading it again, and the next connect decides about the windows.
TEST_F(ConnectionLoopTest, AnEndForAPageThatWentTakesItsOwnStep) {
    for (const bool page_gone : {true, false}) {
        SCOPED_TRACE(page_gone);
        page_gone_ = page_gone;
        note_page_gone_ = true;
        ended_ = 0;
        page_gone_ended_ = 0;
        start();
        if (page_gone)
            write(social, frame(protocol::response::Social{}));
        else
            watch_.reset();
        until_disconnected();
        EXPECT_EQ(page_gone_ended_, page_gone ? 1 : 0);
        loop_.reset();
    }
}

// What an account snapshot closed is told to the live page right after the
// account, once; a page that cannot hear it leaves it for the next connect.
TEST_F(ConnectionLoopTest, WhatAnAccountClosedIsToldAtOnceOrKeptForTheNextConnect) {
    const std::string record = R"("closedWindows":["game_windows"],"closedBy":"account"})";
    struct Case {
        const char* name;
        std::string refused;
        std::vector<std::string> sent;
        bool kept;
    };
    const Case cases[] = {
        {"told", "", {"account", "windows_closed", "account", "disconnected"}, false},
        {"its send fails", "windows_closed", {"account", "windows_closed", "disconnected"}, true},
        {"the account's send fails", "account", {"account", "disconnected"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        states_.clear();
        told_.clear();
        ended_ = 0;
        refuse_ = c.refused;
        account_closes_ = true;
        note_page_gone_ = true;
        start();
        write(account, frame(protocol::response::Account{}));
        if (c.refused.empty()) {
            write(account, frame(protocol::response::Account{}));  // closes nothing more
            ASSERT_TRUE(wait_until([&] { return states().size() == 3; }));
            watch_.reset();
        }
        EXPECT_EQ(until_disconnected(), c.sent);
        if (c.refused != "account") {
            EXPECT_EQ(told_.at(1), R"({"state":"windows_closed",)" + record);
        }
        EXPECT_EQ(json::to_text(closed_.take()), c.kept ? "{" + record : "null");
        loop_.reset();
    }
}

// An abort (the next connect) stops the loop where it waits: no end steps.
TEST_F(ConnectionLoopTest, AnAbortedLoopReportsNothing) {
    start();
    write(account, frame(protocol::response::Account{}));
    ASSERT_TRUE(wait_until([&] { return states().size() == 1; }));
    // Let go of off the run-time thread, the loop has stopped when this returns.
    loop_.reset();
    watch_.reset();
    EXPECT_EQ(states(), std::vector<std::string>{"account"});
    EXPECT_EQ(ended_, 0);
}

}  // namespace
}  // namespace vantor::ui
