// The daemon and the control tool as a user meets them: real processes, a
// temporary data directory, the real socket.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/exchange.h"
#include "desktop_dir/desktop_dir.h"
#include "platform/local_socket.h"
#include "protocol/frame.h"
#include "protocol/response.h"
#include "tests/support/desktop_frames.h"
#include "tests/support/eventually.h"
#include "tests/support/knock.h"
#include "tests/support/open_files.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace vantor {
namespace {

using namespace std::chrono_literals;
using testing::frame;
using testing::read_frame;
using testing::TempDir;

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Exit {
    int status = -1;  // exit status, or -1 when it did not exit in time
};

// A daemon process whose standard input is a pipe the test holds.
class Daemon {
public:
    // `wrapper` runs before the daemon's own command line (e.g. prlimit).
    explicit Daemon(std::vector<std::string> args, std::vector<std::string> wrapper = {}) {
        int in[2];
        if (::pipe2(in, O_CLOEXEC) != 0) std::abort();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        err_path_ = err_dir_.path() / "stderr";
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        std::vector<std::string> argv_storage = wrapper;
        argv_storage.push_back(VANTOR_DAEMON_BINARY);
        argv_storage.insert(argv_storage.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : argv_storage) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) std::abort();
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        stdin_ = in[1];
    }
    ~Daemon() {
        close_stdin();
        if (!reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    void close_stdin() {
        if (stdin_ >= 0) ::close(stdin_);
        stdin_ = -1;
    }
    Exit wait(std::chrono::milliseconds limit) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                reaped_ = true;
                return Exit{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)};
            }
            std::this_thread::sleep_for(10ms);
        }
        return Exit{};
    }
    pid_t pid() const { return pid_; }
    std::string stderr_text() const { return read_file(err_path_); }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    bool reaped_ = false;
    TempDir err_dir_;
    std::filesystem::path err_path_;
};

struct Run {
    int status;
    std::string out;
    std::string err;
};

// The tool with `args`; `wrapper` runs before it (e.g. unshare).
Run control(const std::vector<std::string>& args, const std::string& wrapper = "") {
    TempDir dir;
    std::string command = wrapper.empty() ? VANTOR_CONTROL_BINARY : wrapper + " " + VANTOR_CONTROL_BINARY;
    for (const auto& a : args) command += " " + testing::shell_quote(a);
    command += " >" + (dir.path() / "out").string() + " 2>" + (dir.path() / "err").string() + " </dev/null";
    int status = std::system(command.c_str());
    return Run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(dir.path() / "out"),
               read_file(dir.path() / "err")};
}

class DaemonTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::chmod(runtime_.path().c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
        // The session file and its key stay inside the test's folders.
        ::setenv("XDG_DATA_HOME", home_.path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", home_.path().c_str(), 1);
        data_ = home_.path() / "data";
    }
    void TearDown() override { ::unsetenv("XDG_RUNTIME_DIR"); }

    std::unique_ptr<Daemon> start(std::vector<std::string> wrapper = {}) {
        auto daemon =
            std::make_unique<Daemon>(std::vector<std::string>{"--data-dir", data_.string()}, std::move(wrapper));
        wait_ready();
        return daemon;
    }
    void wait_ready() {
        for (int i = 0; i < 500; ++i) {
            if (client::client_exchange(data_, protocol::Command{protocol::command::Status{}})) return;
            std::this_thread::sleep_for(10ms);
        }
        FAIL() << "the daemon never answered";
    }
    std::string log() const { return read_file(data_ / "diagnostics" / "helper.log"); }
    // A raw connection to the daemon's socket.
    platform::UniqueFd connect_raw() {
        auto path = platform::local_socket_path(desktop_dir::desktop_pipe_name(data_).value()).value();
        auto fd = platform::connect_owner_only(path);
        EXPECT_TRUE(fd.has_value());
        int flags = ::fcntl(fd->get(), F_GETFL);
        ::fcntl(fd->get(), F_SETFL, flags & ~O_NONBLOCK);
        return std::move(*fd);
    }

    TempDir runtime_;
    TempDir home_;
    std::filesystem::path data_;
};

// Everything the daemon writes before it closes, with a time limit.
std::string read_all(int fd, std::chrono::milliseconds limit = 5000ms) {
    timeval tv{static_cast<time_t>(limit.count() / 1000), static_cast<suseconds_t>((limit.count() % 1000) * 1000)};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) out.append(buffer, static_cast<std::size_t>(n));
    return out;
}

// One library_manage action on its own connection: the answer's body.
std::string manage(platform::UniqueFd fd, std::string_view action) {
    std::string request =
        frame(R"({"version":16,"command":{"library_manage":{"action":)" + std::string(action) + "}}}");
    ::send(fd.get(), request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer = read_all(fd.get());
    return answer.size() > 4 ? answer.substr(4) : answer;
}

// The folders the daemon makes hold the player's library and logs: its
// owner's alone, whatever the umask.
TEST_F(DaemonTest, ItsFoldersAreTheOwnersAlone) {
    mode_t previous = ::umask(022);
    auto daemon = start();
    ::umask(previous);
    for (const auto& folder : {data_, data_ / "diagnostics"}) {
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
}

TEST_F(DaemonTest, StatusThenShutdownThroughTheControlTool) {
    auto daemon = start();
    auto status = control({"status", "--data-dir", data_.string()});
    EXPECT_EQ(status.status, 0);
    EXPECT_EQ(status.err, "");
    std::string instance = std::to_string(daemon->pid()) + "-";
    EXPECT_TRUE(status.out.starts_with(R"({"state":"ready","version":16,"instance":")" + instance)) << status.out;
    EXPECT_TRUE(status.out.ends_with(",\"pid\":" + std::to_string(daemon->pid()) + ",\"host_interface_version\":6}\n"));
    // The same instance on every connection of one run.
    EXPECT_EQ(control({"status", "--data-dir", data_.string()}).out, status.out);

    auto stop = control({"shutdown", "--data-dir", data_.string()});
    EXPECT_EQ(stop.status, 0);
    auto id = status.out.substr(status.out.find("\"instance\""),
                                status.out.find(",\"pid\"") - status.out.find("\"instance\""));
    EXPECT_EQ(stop.out, R"({"state":"stopping","version":16,)" + id + "}\n");
    EXPECT_EQ(daemon->wait(5000ms).status, 0);
    auto text = log();
    EXPECT_NE(text.find("helper_ready pid="), std::string::npos);
    EXPECT_NE(text.find("helper_stopped"), std::string::npos);

    auto gone = control({"status", "--data-dir", data_.string()});
    EXPECT_EQ(gone.status, 1);
    // No socket: the system error, as scripts read it.
    EXPECT_EQ(gone.err, "Error: Os { code: 2, kind: NotFound, message: \"No such file or directory\" }\n");
}

TEST_F(DaemonTest, ClosingStandardInputEndsTheDaemon) {
    auto daemon = start();
    auto started = std::chrono::steady_clock::now();
    daemon->close_stdin();
    EXPECT_EQ(daemon->wait(6000ms).status, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5500ms);
    EXPECT_NE(log().find("helper_stopped"), std::string::npos);
}

// SIGTERM, SIGINT and SIGHUP take the same way out as the end of input.
TEST_F(DaemonTest, TerminationSignalsStopTheDaemonInOrder) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        std::filesystem::remove_all(data_ / "diagnostics");
        auto daemon = start();
        ASSERT_EQ(::kill(daemon->pid(), signal), 0);
        EXPECT_EQ(daemon->wait(6000ms).status, 0) << signal;
        EXPECT_NE(log().find("helper_stopped"), std::string::npos) << signal;
    }
}

// Started with SIGHUP ignored (nohup, where the terminal may close), the
// daemon keeps it ignored and lives through a hang-up; SIGTERM and SIGINT
// still stop it in order.
TEST_F(DaemonTest, AHangUpIgnoredFromTheStartIsKept) {
    const auto hang_up = 1ull << (SIGHUP - 1);
    for (int stop : {SIGTERM, SIGINT}) {
        std::filesystem::remove_all(data_ / "diagnostics");
        // As nohup does it: the ignore goes through exec.
        auto daemon = start({"/bin/sh", "-c", "trap '' HUP; exec \"$0\" \"$@\""});
        const auto mask = [&](std::string_view field) {
            std::istringstream status(read_file("/proc/" + std::to_string(daemon->pid()) + "/status"));
            for (std::string line; std::getline(status, line);)
                if (line.starts_with(field)) return std::stoull(line.substr(field.size()), nullptr, 16);
            return ~0ull;
        };
        EXPECT_TRUE(mask("SigIgn:") & hang_up) << stop;
        EXPECT_FALSE(mask("SigCgt:") & hang_up) << stop;
        ASSERT_EQ(::kill(daemon->pid(), SIGHUP), 0);
        // A hang-up that it took stops it within moments; this one, never.
        EXPECT_EQ(daemon->wait(2000ms).status, -1) << stop;
        EXPECT_EQ(control({"status", "--data-dir", data_.string()}).status, 0) << stop;
        EXPECT_EQ(log().find("helper_stopped"), std::string::npos) << stop;
        ASSERT_EQ(::kill(daemon->pid(), stop), 0);
        EXPECT_EQ(daemon->wait(6000ms).status, 0) << stop;
        EXPECT_NE(log().find("helper_stopped"), std::string::npos) << stop;
    }
}

// The data directory removed from under a running daemon (a purge while it
// runs): it stops in order, with status 0, and writes none of it back.
TEST_F(DaemonTest, RemovingTheDataDirectoryEndsTheDaemon) {
    auto daemon = start();
    ASSERT_TRUE(std::filesystem::exists(data_ / "daemon.lock"));
    std::filesystem::remove_all(data_);
    EXPECT_EQ(daemon->wait(6000ms).status, 0) << daemon->stderr_text();
    EXPECT_FALSE(std::filesystem::exists(data_));
}

TEST_F(DaemonTest, EmptyStandardInputStopsRightAfterStartUp) {
    std::string command = std::string(VANTOR_DAEMON_BINARY) + " --data-dir " + testing::shell_quote(data_.string()) +
                          " </dev/null 2>/dev/null";
    auto started = std::chrono::steady_clock::now();
    int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 6000ms);
}

TEST_F(DaemonTest, ASecondDaemonOnTheSameDirectoryFails) {
    auto first = start();
    Daemon second({"--data-dir", data_.string()});
    EXPECT_EQ(second.wait(5000ms).status, 1);
    EXPECT_NE(second.stderr_text().find("ERROR vantor_desktop_daemon start_or_run_failed kind=would block"),
              std::string::npos)
        << second.stderr_text();
    EXPECT_EQ(control({"status", "--data-dir", data_.string()}).status, 0);
    // The second daemon wrote nothing into the first one's log.
    auto text = log();
    EXPECT_EQ(text.find("start_or_run_failed"), std::string::npos) << text;
    EXPECT_EQ(text.find("diagnostics_started"), text.rfind("diagnostics_started")) << text;
}

// The hex SHA-256 of the bytes, as sha256sum gives it.
std::string sha256_hex(std::string_view bytes) {
    TempDir dir;
    std::ofstream(dir.path() / "in", std::ios::binary) << bytes;
    std::string command = "sha256sum < " + (dir.path() / "in").string();
    FILE* pipe = ::popen(command.c_str(), "r");
    char digest[65] = {};
    if (!pipe || std::fscanf(pipe, "%64s", digest) != 1) ADD_FAILURE() << "sha256sum";
    if (pipe) ::pclose(pipe);
    return digest;
}

constexpr std::string_view kPreferencesText =
    R"({"notifications":false,"bytesPerSecond":0,"pauseWhilePlaying":true,"scheduleStart":0,"scheduleEnd":0,)"
    R"("pauseUpdates":false})";

// A journal the daemon refuses stops its start, and stays as it was.
TEST_F(DaemonTest, ABadLibraryJournalStopsTheStartAndIsLeftAlone) {
    std::string sixty_five = R"({"version":7,"records":{)";
    for (int i = 0; i < 65; ++i) {
        std::string game = "game-" + std::to_string(i);
        sixty_five += (i ? ",\"" : "\"") + sha256_hex(game) + R"(":{"gameId":")" + game +
                      R"(","title":"T","status":"not_installed","priority":0,"players":{}})";
    }
    sixty_five += R"(},"preferences":)" + std::string(kPreferencesText) + R"(,"location":null})";
    std::string late = std::string(kPreferencesText);
    late.replace(late.find(R"("scheduleStart":0)"), 17, R"("scheduleStart":1440)");
    const std::vector<std::pair<std::string, std::string>> journals = {
        {"version 0", R"({"version":0,"records":{}})"},
        {"version 8", R"({"version":8,"records":{}})"},
        {"65 records", sixty_five},
        {"scheduleStart 1440", R"({"version":7,"records":{},"preferences":)" + late + "}"},
        {"a wrong key",
         R"({"version":7,"records":{")" + sha256_hex("game-2") +
             R"(":{"gameId":"game-1","title":"T","status":"not_installed","priority":0,"players":{}}}})"},
    };
    const auto journal = data_ / "library" / "journal.json";
    std::filesystem::create_directories(journal.parent_path());
    for (const auto& [name, text] : journals) {
        std::ofstream(journal, std::ios::binary) << text;
        Daemon daemon({"--data-dir", data_.string()});
        EXPECT_EQ(daemon.wait(5000ms).status, 1) << name;
        EXPECT_NE(daemon.stderr_text().find("start_or_run_failed"), std::string::npos) << name;
        EXPECT_EQ(read_file(journal), text) << name;
    }

    // A link in place of the journal or of its folder.
    std::filesystem::remove(journal);
    std::ofstream(home_.path() / "journal.json") << R"({"version":7,"records":{}})";
    std::filesystem::create_symlink(home_.path() / "journal.json", journal);
    Daemon linked_file({"--data-dir", data_.string()});
    EXPECT_EQ(linked_file.wait(5000ms).status, 1);
    std::filesystem::remove_all(data_ / "library");
    std::filesystem::create_directory_symlink(home_.path(), data_ / "library");
    Daemon linked_folder({"--data-dir", data_.string()});
    EXPECT_EQ(linked_folder.wait(5000ms).status, 1);
    EXPECT_NE(linked_folder.stderr_text().find("start_or_run_failed"), std::string::npos);
    EXPECT_EQ(read_file(home_.path() / "journal.json"), R"({"version":7,"records":{}})");
}

// No journal gives the empty one; an older per-player journal comes back in
// the current form, one record per game with every player in it.
TEST_F(DaemonTest, TheLibraryJournalIsWrittenInTheCurrentForm) {
    { auto daemon = start(); }
    const auto journal = data_ / "library" / "journal.json";
    EXPECT_EQ(read_file(journal),
              R"({"version":7,"records":{},"preferences":)" + std::string(kPreferencesText) + R"(,"location":null})");
    auto entry = [](std::string_view player, std::string_view priority) {
        return R"({"player":")" + std::string(player) +
               R"(","gameId":"game-1","title":"Game","artwork":null,"status":"not_installed","receipt":null,)"
               R"("priority":)" +
               std::string(priority) + "}";
    };
    std::map<std::string, std::string> filed = {
        {sha256_hex(std::string("player-a\0game-1", 15)), entry("player-a", "4")},
        {sha256_hex(std::string("player-b\0game-1", 15)), entry("player-b", "2")}};
    std::string older = R"({"version":3,"records":{)";
    for (const auto& [key, text] : filed) older += (older.back() == '{' ? "\"" : ",\"") + key + "\":" + text;
    older += R"(},"preferences":)" + std::string(kPreferencesText) + R"(,"location":null})";
    std::ofstream(journal, std::ios::binary) << older;
    { auto daemon = start(); }
    const std::string written = read_file(journal);
    EXPECT_TRUE(written.starts_with(R"({"version":7,"records":{")" + sha256_hex("game-1") + R"(":{"gameId":"game-1",)"))
        << written;
    EXPECT_NE(written.find(R"("priority":2,"players":{"player-a":)"), std::string::npos) << written;
    EXPECT_NE(written.find(R"("player-b":{)"), std::string::npos) << written;
}

TEST_F(DaemonTest, CommandLineAndDirectoryRefusals) {
    for (std::vector<std::string> args : {std::vector<std::string>{"--data-dir"},
                                          {"--data-dir=/tmp/x"},
                                          {"--DATA-DIR", "/tmp/x"},
                                          {"--data-dir", "/tmp/x", "extra"},
                                          {"serve"}}) {
        Daemon daemon(args);
        EXPECT_EQ(daemon.wait(5000ms).status, 1);
        EXPECT_EQ(daemon.stderr_text(), "usage: vantor-desktop-daemon [--data-dir ABSOLUTE_PATH]\n");
    }
    Daemon relative({"--data-dir", "relative/dir"});
    EXPECT_EQ(relative.wait(5000ms).status, 1);
    // No log is started for a relative directory, so nothing is created under
    // the working directory.
    EXPECT_FALSE(std::filesystem::exists("relative"));

    auto file = home_.path() / "file";
    std::ofstream(file) << "x";
    Daemon on_file({"--data-dir", file.string()});
    EXPECT_EQ(on_file.wait(5000ms).status, 1);

    std::filesystem::create_directories(data_ / "daemon.lock");
    Daemon lock_dir({"--data-dir", data_.string()});
    EXPECT_EQ(lock_dir.wait(5000ms).status, 1);

    // A data directory that is a link is refused before anything is written
    // through it.
    auto target = home_.path() / "elsewhere";
    std::filesystem::create_directories(target);
    std::filesystem::create_directory_symlink(target, home_.path() / "linked");
    Daemon linked({"--data-dir", (home_.path() / "linked").string()});
    EXPECT_EQ(linked.wait(5000ms).status, 1);
    EXPECT_TRUE(std::filesystem::is_empty(target));
}

TEST_F(DaemonTest, ControlToolRefusals) {
    const std::string usage =
        "Error: \"usage: vantor-desktop-control status|catalog|shutdown [--data-dir ABSOLUTE_PATH]\"\n";
    for (std::vector<std::string> args : {std::vector<std::string>{},
                                          {"status", "--data-dir"},
                                          {"status", "--data-dir", "/x", "y"},
                                          {"--data-dir", "/x", "status"}}) {
        auto run = control(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, usage);
        EXPECT_EQ(run.out, "");
    }
    const std::string unknown = "Error: \"unknown command\"\n";
    EXPECT_EQ(control({"--data-dir", "--data-dir", "/x"}).err, unknown);
    EXPECT_EQ(control({"Status", "--data-dir", "/x"}).err, unknown);
    // Each failure to reach a daemon in its report form, and fails.
    std::filesystem::create_directories(home_.path() / "no-daemon");
    std::ofstream(home_.path() / "a-file") << "x";
    const struct {
        std::string dir;
        std::string line;
    } cases[] = {
        {"rel", R"(Custom { kind: Other, error: "desktop directory must be absolute" })"},
        {(home_.path() / "missing").string(),
         R"(Os { code: 2, kind: NotFound, message: "No such file or directory" })"},
        {(home_.path() / "a-file").string(),
         R"(Custom { kind: Other, error: "desktop directory must be a real directory" })"},
        {(home_.path() / "no-daemon").string(),
         R"(Os { code: 2, kind: NotFound, message: "No such file or directory" })"},
    };
    for (const auto& c : cases) {
        auto run = control({"status", "--data-dir", c.dir});
        EXPECT_EQ(run.status, 1) << c.dir;
        EXPECT_EQ(run.err, "Error: " + c.line + "\n");
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(DaemonTest, CatalogWithoutTheServiceIsRejected) {
    auto daemon = start();
    auto run = control({"catalog", "--data-dir", data_.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "{\"state\":\"rejected\",\"version\":16,\"code\":\"catalog_unavailable\"}\n");
    EXPECT_EQ(run.err, "Error: \"desktop command rejected\"\n");
}

TEST_F(DaemonTest, BadRequestsGetTheirRejectedCodes) {
    auto daemon = start();
    struct Case {
        std::string bytes;
        std::string answer;
    };
    const std::string invalid = frame(R"({"state":"rejected","version":16,"code":"invalid_request"})");
    std::string padded_status = R"({"version":16,"command":"status"})";
    padded_status.resize(4097, ' ');
    const std::vector<Case> cases{
        {frame("{not json"), invalid},
        {frame(R"({"version":15,"command":"status"})"),
         frame(R"({"state":"rejected","version":16,"code":"incompatible_version"})")},
        {frame(R"({"version":15,"command":"no_such_command"})"), invalid},
        {frame(padded_status), invalid},
        {std::string("\x00\x70\x10\x01", 4), invalid},  // over the read cap
        {std::string("\x00\x00\x00\x00", 4), invalid},
    };
    for (const auto& c : cases) {
        auto fd = connect_raw();
        ASSERT_EQ(::send(fd.get(), c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.bytes.size()));
        EXPECT_EQ(read_all(fd.get()), c.answer);
    }
    // A client that sends nothing is refused after 2 seconds.
    auto silent = connect_raw();
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(read_all(silent.get()), invalid);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 1900ms);
}

TEST_F(DaemonTest, SixteenLiveConnectionsAtMost) {
    auto daemon = start();
    const std::string watch = frame(R"({"version":16,"command":"watch"})");
    std::vector<platform::UniqueFd> held;
    for (int i = 0; i < 16; ++i) {
        held.push_back(connect_raw());
        ::send(held.back().get(), watch.data(), watch.size(), MSG_NOSIGNAL);
        // Each holds its place once its `ready` has arrived.
        char header[4];
        ASSERT_EQ(::recv(held.back().get(), header, 4, MSG_WAITALL), 4);
        std::uint32_t n = (std::uint32_t(std::uint8_t(header[0])) << 24) |
                          (std::uint32_t(std::uint8_t(header[1])) << 16) |
                          (std::uint32_t(std::uint8_t(header[2])) << 8) | std::uint8_t(header[3]);
        std::string body(n, '\0');
        ASSERT_EQ(::recv(held.back().get(), body.data(), n, MSG_WAITALL), static_cast<ssize_t>(n));
        EXPECT_TRUE(body.starts_with(R"({"state":"ready")"));
    }
    auto seventeenth = connect_raw();
    const std::string status = frame(R"({"version":16,"command":"status"})");
    ::send(seventeenth.get(), status.data(), status.size(), MSG_NOSIGNAL);
    EXPECT_EQ(read_all(seventeenth.get()), "");  // closed without an answer

    held.pop_back();  // a place frees up, once the daemon has seen the close
    EXPECT_TRUE(testing::eventually([&] { return control({"status", "--data-dir", data_.string()}).status == 0; }));

    // Shutting down: every open watch gets `stopping`, then its end.
    EXPECT_EQ(control({"shutdown", "--data-dir", data_.string()}).status, 0);
    std::string rest = read_all(held.front().get());
    EXPECT_NE(rest.find(R"({"state":"stopping")"), std::string::npos);
    EXPECT_EQ(daemon->wait(5000ms).status, 0);
}

// The daemon's resident set, from its own status file.
// A memory figure of /proc/PID/status ("VmRSS:", "VmHWM:"), in KiB.
std::size_t status_kib(pid_t pid, std::string_view field) {
    std::istringstream in(read_file("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with(field)) return std::stoul(line.substr(field.size()));
    }
    return 0;
}
std::size_t resident_kib(pid_t pid) { return status_kib(pid, "VmRSS:"); }

// Requests served leave nothing behind: many short connections grow the
// daemon by less than a mebibyte.
TEST_F(DaemonTest, ManyRequestsDoNotGrowTheDaemon) {
    auto daemon = start();
    auto status = [&] { return client::client_exchange(data_, protocol::Command{protocol::command::Status{}}); };
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(status());
    const std::size_t before = resident_kib(daemon->pid());
    for (int i = 0; i < 20000; ++i) ASSERT_TRUE(status()) << "request " << i;
    const std::size_t after = resident_kib(daemon->pid());
    ASSERT_GT(before, 0u);
    EXPECT_LT(after, before + 1024) << before << " KiB before, " << after << " KiB after";
}

// Running out of descriptors stops the accepting for a moment, not the
// daemon: once the silent clients are refused, it answers again.
TEST_F(DaemonTest, RunningOutOfDescriptorsIsSurvived) {
    auto daemon = start({"/usr/bin/prlimit", "--nofile=20:20", "--"});
    std::vector<platform::UniqueFd> silent;
    for (int i = 0; i < 24; ++i) silent.push_back(connect_raw());
    std::this_thread::sleep_for(500ms);
    // The daemon is still there and, once its silent clients are gone, serves.
    silent.clear();
    std::optional<protocol::Response> answer;
    for (int i = 0; i < 300 && !answer; ++i) {
        if (auto r = client::request_with_deadline(protocol::Command{protocol::command::Status{}}, data_))
            answer = *r;
        else
            std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(answer);
    EXPECT_EQ(protocol::response_state(*answer), "ready");
    EXPECT_EQ(daemon->wait(0ms).status, -1);  // still running
    // The accept itself failed, or the one descriptor left took the peer,
    // whose process could then not be checked: it was refused unanswered.
    EXPECT_TRUE(log().find("accept_failed code=" + std::to_string(EMFILE)) != std::string::npos ||
                log().find("game_peer_refused") != std::string::npos)
        << log();
}

std::size_t count_of(std::string_view text, std::string_view word) {
    std::size_t n = 0;
    for (auto at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

// A shortage of descriptors that comes from outside (the daemon's soft
// limit set to its lowest free number, or one more) is waited out: a client
// that asks meanwhile, whether its accept or its peer's check is what ran
// short, is neither answered nor closed until the limit is back, then
// answered, as is the next. A descriptor that the daemon lets go of in
// between moves the shortage to the next step: waited out all the same, and
// tried again until it lands where the case wants it.
TEST_F(DaemonTest, AClientThatAsksWhileDescriptorsRunShortIsAnsweredOnceTheyAreBack) {
    auto daemon = start();
    // Where a shortage showed: the accept or the peer's check waited it
    // out, or (which must not be) the peer was refused.
    const std::string accepting = "accept_failed code=" + std::to_string(EMFILE);
    const std::vector<std::string> events{accepting, "peer_check_waiting", "game_peer_refused"};
    const auto counts = [&] {
        const std::string text = log();
        std::vector<std::size_t> n;
        for (const auto& event : events) n.push_back(count_of(text, event));
        return n;
    };
    struct Case {
        const char* what;
        int spare;
        std::size_t event;  // of `events`
    };
    const Case cases[] = {{"the accept", 0, 0}, {"the peer's check", 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool landed = false;
        // Tried again only after an attempt that failed nothing.
        const bool failing = HasFailure();
        for (int attempt = 0; attempt < 5 && !landed && HasFailure() == failing; ++attempt) {
            const auto before_counts = counts();
            const auto before = testing::make_short_of_descriptors(daemon->pid(), c.spare);
            ASSERT_TRUE(before);
            // A process of its own, as a window's is: the peers served
            // before are known and not read again.
            std::atomic<bool> done{false};
            vantor::Run asked;
            std::thread client([&] {
                asked = control({"status", "--data-dir", data_.string()});
                done = true;
            });
            // Descriptors it lets go of meanwhile are taken from it again.
            const bool arrived = testing::eventually([&] {
                (void)testing::keep_short_of_descriptors(daemon->pid(), c.spare);
                return counts() != before_counts;
            });
            // A moment more of it, which the client sits through.
            if (arrived) std::this_thread::sleep_for(300ms);
            const bool early = done;
            EXPECT_TRUE(testing::set_soft_open_files(daemon->pid(), before->soft));
            client.join();
            const auto after = counts();
            EXPECT_TRUE(arrived) << log();
            EXPECT_EQ(after[2], before_counts[2]) << "the peer was refused: " << log();
            EXPECT_FALSE(early) << "the client was answered or refused while descriptors ran short";
            EXPECT_EQ(asked.status, 0) << asked.err;
            EXPECT_NE(asked.out.find(R"("state":"ready")"), std::string::npos) << asked.out;
            EXPECT_EQ(control({"status", "--data-dir", data_.string()}).status, 0);
            landed = after[c.event] > before_counts[c.event];
        }
        EXPECT_TRUE(landed) << "the shortage never came at " << c.what << ": " << log();
    }
    EXPECT_EQ(daemon->wait(0ms).status, -1);  // still running
}

// A listener that fails for good (accept4 says EINVAL) ends the daemon at
// once and unstopped: its connections are closed, and its lock goes only
// with the process, so a second daemon cannot take the folder while the
// first one is still finishing.
TEST_F(DaemonTest, AFailingListenerEndsTheDaemonAtOnce) {
    const auto fails = home_.path() / "accept-fails";
    const auto linger = home_.path() / "linger";
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::vector<std::string> preloaded{
        "/usr/bin/env", "LD_PRELOAD=" + std::string(VANTOR_FAILING_ACCEPT),
        "VANTOR_TEST_ACCEPT_FAILS=" + fails.string(), "VANTOR_TEST_LINGER=" + linger.string(),
        // Our library comes before the sanitizer's runtime, and may.
        "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":verify_asan_link_order=0"};
    const std::string library_watch = frame(R"({"version":16,"command":"library_watch"})");
    // A daemon with a library stream open, whose next accept fails.
    auto failing = [&](platform::UniqueFd& stream) {
        auto daemon = start(preloaded);
        stream = connect_raw();
        ::send(stream.get(), library_watch.data(), library_watch.size(), MSG_NOSIGNAL);
        EXPECT_TRUE(read_frame(stream.get()).starts_with(R"({"state":"library")"));
        std::ofstream{fails};
        return daemon;
    };
    auto failed_runs = [&] { return count_of(log(), "start_or_run_failed kind=invalid input"); };

    platform::UniqueFd stream;
    auto daemon = failing(stream);
    auto knocking = connect_raw();  // its accept fails
    // Ended, and unstopped (below): seconds of bound, since a busy machine
    // stretches the end.
    EXPECT_EQ(daemon->wait(5000ms).status, 1);
    // The stream was closed under its client, not left to time out: its read
    // ends well before its own limit.
    const auto reading = std::chrono::steady_clock::now();
    EXPECT_EQ(read_all(stream.get(), 5000ms), "");
    EXPECT_LT(std::chrono::steady_clock::now() - reading, 3000ms);
    EXPECT_EQ(failed_runs(), 1u) << log();
    EXPECT_EQ(log().find("helper_stopped"), std::string::npos) << log();

    // Again, with the first daemon still finishing once its main returned.
    std::filesystem::remove(fails);
    daemon = failing(stream);
    std::ofstream{linger};
    knocking = connect_raw();
    for (int i = 0; i < 1000 && failed_runs() < 2; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(failed_runs(), 2u) << log();
    EXPECT_EQ(read_all(stream.get(), 1000ms), "");
    Daemon second({"--data-dir", data_.string()});
    EXPECT_EQ(second.wait(5000ms).status, 1);
    EXPECT_NE(second.stderr_text().find("start_or_run_failed kind=would block"), std::string::npos)
        << second.stderr_text();
    EXPECT_EQ(daemon->wait(0ms).status, -1);  // still finishing
    std::filesystem::remove(linger);
    EXPECT_EQ(daemon->wait(2000ms).status, 1);
    // Gone, it leaves the folder to the next daemon.
    std::filesystem::remove(fails);
    auto next = start();
    EXPECT_EQ(control({"status", "--data-dir", data_.string()}).status, 0);
}

TEST_F(DaemonTest, WatchEndsWhenTheClientHangsUp) {
    auto daemon = start();
    const std::string watch = frame(R"({"version":16,"command":"watch"})");
    // More than 16: each ended stream gave its place back. The daemon
    // notices a hang-up on its own time, and a connection that comes first is
    // closed unanswered, so under load a place is waited for, not assumed.
    for (int i = 0; i < 20; ++i) {
        bool streamed = false;
        for (auto deadline = std::chrono::steady_clock::now() + 10s;
             !streamed && std::chrono::steady_clock::now() < deadline;) {
            auto fd = connect_raw();
            ::send(fd.get(), watch.data(), watch.size(), MSG_NOSIGNAL);
            char header[4];
            streamed = ::recv(fd.get(), header, 4, MSG_WAITALL) == 4;
            if (!streamed) std::this_thread::sleep_for(50ms);
        }
        ASSERT_TRUE(streamed) << "stream " << i;
    }
    int status = -1;
    for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;) {
        status = control({"status", "--data-dir", data_.string()}).status;
        if (status == 0) break;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(status, 0);
}

TEST_F(DaemonTest, AccountWatchStreamsTheAccountUntilShutdown) {
    auto daemon = start();
    // The first watch starts the session's restore.
    const std::string account = frame(
        R"({"state":"account","version":16,"account":{"revision":1,"status":"restoring","player":null,"problem":null}})");
    auto follower = connect_raw();
    const std::string request = frame(R"({"version":16,"command":"account_watch"})");
    ::send(follower.get(), request.data(), request.size(), MSG_NOSIGNAL);
    std::string first(account.size(), '\0');
    ASSERT_EQ(::recv(follower.get(), first.data(), first.size(), MSG_WAITALL), static_cast<ssize_t>(first.size()));
    EXPECT_EQ(first, account);
    // No session file: the restore ends signed out, having asked nobody.
    const std::string signed_out = frame(
        R"({"state":"account","version":16,"account":{"revision":2,"status":"signed_out","player":null,"problem":null}})");
    std::string second(signed_out.size(), '\0');
    ASSERT_EQ(::recv(follower.get(), second.data(), second.size(), MSG_WAITALL), static_cast<ssize_t>(second.size()));
    EXPECT_EQ(second, signed_out);

    // A follower that writes anything loses its stream, without an answer.
    auto chatty = connect_raw();
    ::send(chatty.get(), request.data(), request.size(), MSG_NOSIGNAL);
    std::string chatty_first(signed_out.size(), '\0');
    ASSERT_EQ(::recv(chatty.get(), chatty_first.data(), chatty_first.size(), MSG_WAITALL),
              static_cast<ssize_t>(chatty_first.size()));
    ::send(chatty.get(), "x", 1, MSG_NOSIGNAL);
    EXPECT_EQ(read_all(chatty.get()), "");

    EXPECT_EQ(control({"shutdown", "--data-dir", data_.string()}).status, 0);
    std::string rest = read_all(follower.get());
    EXPECT_TRUE(rest.find(R"({"state":"stopping","version":16,"instance":")") == 4) << rest;
    EXPECT_EQ(daemon->wait(5000ms).status, 0);
}

TEST_F(DaemonTest, FeaturesNotServedYetRefuseAsUnavailable) {
    auto daemon = start();
    struct Case {
        std::string command;
        std::string answer;
    };
    const std::vector<Case> cases{
        // Served now: signed out, the player is refused before any platform call.
        {R"({"sparks":{"player_id":"p","action":{"kind":"read"}}})",
         R"({"state":"sparks_rejected","version":16,"problem":"sign_in_required"})"},
        {R"({"auth_cancel":{"attempt":null}})",
         R"({"state":"account","version":16,"account":{"revision":0,"status":"signed_out","player":null,"problem":null}})"},
        {R"({"install":{"game_id":"g","title":"t","artwork":null}})",
         R"({"state":"install_rejected","version":16,"problem":"sign_in_required"})"},
        {R"({"game_detail":{"game":"g"}})", R"({"state":"rejected","version":16,"code":"catalog_unavailable"})"},
    };
    for (const auto& c : cases) {
        auto fd = connect_raw();
        std::string request = frame(R"({"version":16,"command":)" + c.command + "}");
        ::send(fd.get(), request.data(), request.size(), MSG_NOSIGNAL);
        EXPECT_EQ(read_all(fd.get()), frame(c.answer)) << c.command;
    }
}

// Management through the socket: the answer is the library or its refusal,
// and what was accepted is in the journal.
TEST_F(DaemonTest, LibraryManagementThroughTheLiveDaemon) {
    auto daemon = start();
    auto ask = [&](std::string_view action) { return manage(connect_raw(), action); };
    auto preferences = [](std::string_view start) {
        return R"({"kind":"preferences","preferences":{"notifications":true,"bytesPerSecond":0,)"
               R"("pauseWhilePlaying":true,"scheduleStart":)" +
               std::string(start) + R"(,"scheduleEnd":0,"pauseUpdates":false}})";
    };
    std::string accepted = ask(preferences("90"));
    EXPECT_TRUE(accepted.starts_with(R"({"state":"library","version":16,"library":{"revision":2,)")) << accepted;
    EXPECT_NE(accepted.find(R"("scheduleStart":90)"), std::string::npos) << accepted;
    EXPECT_NE(read_file(data_ / "library" / "journal.json").find(R"("scheduleStart":90)"), std::string::npos);
    EXPECT_EQ(ask(preferences("1440")), R"({"state":"install_rejected","version":16,"problem":"invalid_release"})");
    EXPECT_EQ(ask(R"({"kind":"organize","game_id":"g","favorite":true,"collections":[]})"),
              R"({"state":"install_rejected","version":16,"problem":"sign_in_required"})");
    EXPECT_EQ(ask(R"({"kind":"check_updates"})"),
              R"({"state":"install_rejected","version":16,"problem":"sign_in_required"})");
    EXPECT_TRUE(ask(R"({"kind":"refresh_storage"})").starts_with(R"({"state":"library","version":16,)"));
    EXPECT_TRUE(ask(R"({"kind":"clear_cache"})").starts_with(R"({"state":"library","version":16,)"));
}

// A number member of the answer's text; none when it is not there.
std::optional<std::uint64_t> number_in(const std::string& text, const std::string& name) {
    const auto at = text.find("\"" + name + "\":");
    if (at == std::string::npos) return std::nullopt;
    return std::stoull(text.substr(at + name.size() + 3));
}

// Python's walk of the contents folders by the naming rules: content files
// count their length, install folders the plain files below them; a game
// without a kept release keeps nothing, so all of it is reclaimable.
constexpr std::string_view kPythonStorage = R"(
import os, re, stat, sys
root = sys.argv[1]
content = re.compile(r'^[0-9a-f]{64}\.(download\.part|download|pck\.part|pck|archive\.part|archive|exe|runtime)$')
install = re.compile(r'^[0-9a-f]{64}(\.game|\.unpack-.*)$')
total = 0
games = os.path.join(root, 'games')
for folder in [os.path.join(root, 'content')] + [os.path.join(games, k, 'content') for k in os.listdir(games)]:
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        if content.match(name):
            total += os.lstat(path).st_size
        elif install.match(name):
            for top, dirs, files in os.walk(path):
                for f in files:
                    st = os.lstat(os.path.join(top, f))
                    if stat.S_ISREG(st.st_mode):
                        total += st.st_size
print(total)
)";

// Unpack folders, "<hex>.unpack-" with nothing after the hyphen among them,
// count in the figures as Python counts them and go with a cache clearing;
// a link under that name stops the clearing before anything is removed.
TEST_F(DaemonTest, ClearingTheCacheRemovesEveryUnpackFolder) {
    const std::string key = sha256_hex("game-1");
    const auto journal = data_ / "library" / "journal.json";
    std::filesystem::create_directories(journal.parent_path());
    std::ofstream(journal, std::ios::binary)
        << R"({"version":7,"records":{")" + key +
               R"(":{"gameId":"game-1","title":"T","status":"not_installed","priority":0,"players":{}}},)"
               R"("preferences":)" +
               std::string(kPreferencesText) + R"(,"location":null})";
    // Made once the daemon runs: its start removes what no record owns.
    auto daemon = start();
    const auto content = data_ / "games" / key / "content";
    const std::string hex(64, '7');
    const auto bare = content / (hex + ".unpack-"), named = content / (hex + ".unpack-x");
    for (const auto& [path, bytes] : {std::pair{bare / "a" / "half.bin", 1234}, std::pair{named / "half.bin", 99}}) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << std::string(bytes, 'h');
    }
    std::ofstream(content / "notes.txt") << "not content";

    auto ask = [&](std::string_view action) { return manage(connect_raw(), action); };
    ::setenv("SCRIPT", std::string(kPythonStorage).c_str(), 1);
    auto python = [&] {
        return std::stoull(testing::shell_output("/usr/bin/python3 -c \"$SCRIPT\" '" + data_.string() + "'"));
    };
    const std::string measured = ask(R"({"kind":"refresh_storage"})");
    EXPECT_EQ(python(), 1234u + 99);
    EXPECT_EQ(number_in(measured, "usedBytes"), python()) << measured;
    EXPECT_EQ(number_in(measured, "reclaimableBytes"), python()) << measured;

    const std::string cleared = ask(R"({"kind":"clear_cache"})");
    EXPECT_FALSE(std::filesystem::exists(bare));
    EXPECT_FALSE(std::filesystem::exists(named));
    EXPECT_TRUE(std::filesystem::exists(content / "notes.txt"));
    EXPECT_EQ(python(), 0u);
    EXPECT_EQ(number_in(cleared, "usedBytes"), python()) << cleared;
    EXPECT_EQ(number_in(cleared, "reclaimableBytes"), 0u) << cleared;

    std::filesystem::create_directories(home_.path() / "elsewhere");
    std::ofstream(home_.path() / "elsewhere" / "f") << "x";
    std::filesystem::create_directory_symlink(home_.path() / "elsewhere", bare);
    std::filesystem::create_directories(named);
    std::ofstream(named / "half.bin") << "h";
    EXPECT_EQ(ask(R"({"kind":"clear_cache"})"),
              R"({"state":"install_rejected","version":16,"problem":"storage_unavailable"})");
    EXPECT_TRUE(std::filesystem::is_symlink(bare));
    EXPECT_TRUE(std::filesystem::exists(named / "half.bin"));
    EXPECT_TRUE(std::filesystem::exists(home_.path() / "elsewhere" / "f"));
}

// Which states may answer each command: its own, or its feature's refusal.
// A failing catalogue read is the daemon's `rejected` "catalog_unavailable".
std::vector<std::string_view> answers_of(std::string_view command) {
    static const std::map<std::string_view, std::vector<std::string_view>> kAnswers{
        {"mod", {"mod", "mod_rejected"}},
        {"status", {"ready"}},
        {"watch", {"ready"}},
        {"shutdown", {"stopping"}},
        {"account_watch", {"account"}},
        {"library_watch", {"library"}},
        {"library_manage", {"library", "install_rejected"}},
        {"install", {"library", "install_rejected"}},
        {"download", {"library", "install_rejected"}},
        {"private_version_redeem", {"private_version", "private_version_rejected"}},
        {"private_install", {"library", "install_rejected"}},
        {"private_download", {"library", "install_rejected"}},
        {"auth_begin", {"auth_url", "auth_rejected"}},
        {"auth_password_begin", {"auth_password_ready", "auth_rejected"}},
        {"auth_password", {"account", "auth_rejected"}},
        {"auth_sign_up", {"auth_sign_up", "auth_rejected"}},
        {"auth_reset_password", {"auth_reset_sent", "auth_rejected"}},
        {"auth_password_cancel", {"account", "auth_rejected"}},
        {"auth_cancel", {"account", "auth_rejected"}},
        {"auth_logout", {"account", "auth_rejected"}},
        {"auth_logout_everywhere", {"account", "auth_rejected"}},
        {"onboarding", {"onboarding", "onboarding_rejected"}},
        {"sparks", {"sparks", "sparks_rejected"}},
        {"game_purchase", {"game_purchase", "game_purchase_rejected"}},
        {"item_purchase", {"item_purchase", "item_purchase_rejected"}},
        {"bundle_price", {"bundle_price", "item_purchase_rejected"}},
        {"owned_items", {"owned_items", "item_purchase_rejected"}},
        {"catalog", {"catalog", "rejected"}},
        {"artwork", {"artwork", "rejected"}},
        {"passport_artwork", {"artwork", "rejected"}},
        {"game_detail", {"game_detail", "rejected"}},
        {"ideas", {"ideas", "rejected"}},
        {"game_comments", {"game_comments", "rejected"}},
        {"game_updates", {"game_updates", "rejected"}},
        {"store_items", {"store_items", "rejected"}},
        {"remix", {"remix", "game_page_rejected"}},
        {"web_game", {"web_game", "game_page_rejected"}},
        {"game_page", {"game_page", "game_page_rejected"}},
        {"saved_games", {"saved_games", "game_page_rejected"}},
        {"front_page", {"front_page", "game_page_rejected"}},
        {"store_events", {"store_events", "game_page_rejected"}},
        {"discovery", {"discovery", "game_page_rejected"}},
        {"idea", {"idea", "idea_rejected"}},
        {"idea_board", {"idea_board", "idea_rejected"}},
        {"settings", {"settings", "settings_rejected"}},
        {"referrals", {"referrals", "referrals_rejected"}},
        {"passport", {"passport", "passport_rejected"}},
        {"purchases", {"purchases", "purchases_rejected"}},
        {"assistant", {"assistant", "assistant_rejected"}},
        {"assistant_turn", {"assistant_event", "assistant_rejected"}},
        {"social_watch", {"social"}},
        {"social", {"social_reply", "social_rejected"}},
        {"game_checkout_watch", {"game_checkout"}},
        {"game_checkout", {"game_checkout", "game_checkout_rejected"}},
    };
    auto found = kAnswers.find(command);
    return found == kAnswers.end() ? std::vector<std::string_view>{} : found->second;
}

// Every command, as the message fuzzer's corpus holds it, gets a typed answer
// of a state that may answer it; `shutdown` goes last.
TEST_F(DaemonTest, EveryCommandIsAnsweredWithAStateOfItsOwn) {
    auto daemon = start();
    std::vector<protocol::CommandKind> kinds;
    for (const auto& row : protocol::kCommandTable) {
        if (row.kind != protocol::CommandKind::shutdown) kinds.push_back(row.kind);
    }
    kinds.push_back(protocol::CommandKind::shutdown);
    ASSERT_EQ(kinds.size(), 54u);
    for (auto kind : kinds) {
        const std::string_view name = protocol::command_name(kind);
        auto request = protocol::request_deserialize(
            read_file(std::filesystem::path(VANTOR_COMMAND_CORPUS) / (std::string(name) + ".json")));
        ASSERT_TRUE(request.has_value()) << name;
        ASSERT_EQ(protocol::command_kind(request->command), kind);
        auto answer = client::exchange_keep_open(data_, request->command,
                                                 std::chrono::steady_clock::now() + std::chrono::seconds(5));
        ASSERT_TRUE(answer.has_value()) << name << ": " << answer.error().report();
        const std::string_view state = protocol::response_state(answer->response);
        const auto allowed = answers_of(name);
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), state), allowed.end()) << name << " answered " << state;
        if (const auto* rejected = std::get_if<protocol::response::Rejected>(&answer->response)) {
            EXPECT_EQ(rejected->code, protocol::RejectedCode::catalog_unavailable) << name;
        }
    }
    EXPECT_EQ(daemon->wait(5000ms).status, 0);
}

TEST_F(DaemonTest, SnapshotStreamsAndTheModsCommand) {
    auto daemon = start();
    auto first_answer = [&](std::string_view command, platform::UniqueFd& fd) {
        fd = connect_raw();
        std::string request = frame(R"({"version":16,"command":)" + std::string(command) + "}");
        ::send(fd.get(), request.data(), request.size(), MSG_NOSIGNAL);
        char header[4];
        if (::recv(fd.get(), header, 4, MSG_WAITALL) != 4) return std::string();
        std::uint32_t n = (std::uint32_t(std::uint8_t(header[0])) << 24) |
                          (std::uint32_t(std::uint8_t(header[1])) << 16) |
                          (std::uint32_t(std::uint8_t(header[2])) << 8) | std::uint8_t(header[3]);
        std::string body(n, '\0');
        ::recv(fd.get(), body.data(), n, MSG_WAITALL);
        return body;
    };
    platform::UniqueFd library, social, checkout, mod_status, mod_install;
    // The library has measured its storage once by the time it serves.
    EXPECT_TRUE(first_answer(R"("library_watch")", library)
                    .starts_with(R"({"state":"library","version":16,"library":{"revision":1,"playerId":null,)"));
    EXPECT_TRUE(
        first_answer(R"("social_watch")", social)
            .starts_with(R"({"state":"social","version":16,"social":{"revision":1,"availability":"signed_out",)"));
    EXPECT_EQ(first_answer(R"("game_checkout_watch")", checkout),
              R"({"state":"game_checkout","version":16,"checkout":{"revision":0,"prompt":null}})");
    EXPECT_TRUE(
        first_answer(R"({"mod":{"action":{"kind":"status"}}})", mod_status)
            .starts_with(R"({"state":"mod","version":16,"snapshot":{"phase":"ready","version":"1.0.10-vantor.2")"));
    EXPECT_EQ(first_answer(R"({"mod":{"action":{"kind":"install"}}})", mod_install),
              R"({"state":"mod_rejected","version":16,"message":"Sign in to Vantor to manage Quillrock."})");
    // At shutdown these three streams end without a further answer.
    EXPECT_EQ(control({"shutdown", "--data-dir", data_.string()}).status, 0);
    EXPECT_EQ(read_all(library.get()), "");
    EXPECT_EQ(read_all(social.get()), "");
    EXPECT_EQ(read_all(checkout.get()), "");
    EXPECT_EQ(daemon->wait(5000ms).status, 0);
}

TEST_F(DaemonTest, CommandRefusalsThroughTheLiveDaemon) {
    auto daemon = start();
    const std::string invalid = frame(R"({"state":"rejected","version":16,"code":"invalid_request"})");
    auto ask = [&](const std::string& body) {
        auto fd = connect_raw();
        std::string bytes = frame(body);
        ::send(fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        return read_all(fd.get());
    };
    const std::string uuid = "6f9619ff8b86d011b42d00c04fc964ff";
    // A CAPTCHA answer with a space, an unknown action kind, a struct command
    // given as a bare name, an extra field: all refused as invalid requests.
    for (std::string body :
         {R"({"version":16,"command":{"auth_password":{"email":"","password":"","captcha_token":"a b","attempt":")" +
              uuid + R"("}}})",
          std::string(R"({"version":16,"command":{"sparks":{"player_id":"p","action":{"kind":"status"}}}})"),
          std::string(R"({"version":16,"command":"auth_begin"})"),
          std::string(R"({"version":16,"command":{"install":{"game_id":"g","title":"t","artwork":null,"x":1}}})"),
          std::string(R"({"version":15,"command":{"sparks":{"player_id":"p","action":{"kind":"nope"}}}})")}) {
        EXPECT_EQ(ask(body), invalid) << body;
    }
    // A well-formed command of another version is told so.
    EXPECT_EQ(ask(R"({"version":15,"command":{"sparks":{"player_id":"p","action":{"kind":"read"}}}})"),
              frame(R"({"state":"rejected","version":16,"code":"incompatible_version"})"));
    // An idea-board image may fill the whole frame (this one is then refused
    // for its data); any other board action may not.
    auto board = [](std::string_view action, std::size_t size) {
        std::string body =
            R"({"version":16,"command":{"idea_board":{"player_id":"p","action":)" + std::string(action) + "}}}";
        body.resize(size, ' ');
        return body;
    };
    EXPECT_EQ(ask(board(R"({"kind":"image","contentType":"image/png","data":"x"})", 7'000'000)),
              frame(R"({"state":"idea_rejected","version":16,"problem":"invalid_request"})"));
    EXPECT_EQ(ask(board(R"({"kind":"post","title":"t","body":"b","tags":[],"imageIds":[],"key":"k"})", 7'000'000)),
              invalid);
}

// Whether the live process's writable memory holds `needle` anywhere: its
// heap, stacks and other private mappings, read through /proc/PID/mem.
bool memory_holds(pid_t pid, std::string_view needle) {
    std::istringstream maps(read_file("/proc/" + std::to_string(pid) + "/maps"));
    platform::UniqueFd mem(::open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_TRUE(static_cast<bool>(mem)) << "cannot read the daemon's memory";
    if (!mem) return false;
    std::string line;
    std::vector<char> buffer;
    while (std::getline(maps, line)) {
        std::uintptr_t start = 0, end = 0;
        char perms[5] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, perms) != 3) continue;
        if (perms[0] != 'r' || perms[1] != 'w') continue;
        buffer.resize(end - start);
        ssize_t n = ::pread(mem.get(), buffer.data(), buffer.size(), static_cast<off_t>(start));
        if (n <= 0) continue;
        std::string_view region(buffer.data(), static_cast<std::size_t>(n));
        if (region.find(needle) != std::string_view::npos) return true;
    }
    return false;
}

// A password in a request that never completes, or is refused, leaves no
// copy in the daemon's memory, whichever way the request ended.
TEST_F(DaemonTest, AnUnfinishedOrRefusedPasswordLeavesNoCopy) {
    auto daemon = start();
    const std::string password = "Zebra-Quartz-9137-Lantern";
    const std::string command = R"({"auth_password":{"email":"a@example.com","password":")" + password +
                                R"(","captcha_token":null,"attempt":"6f9619ff8b86d011b42d00c04fc964ff"}})";
    const std::string request = R"({"version":16,"command":)" + command + "}";
    auto announced = [](std::size_t length, std::string_view body) {
        std::string bytes = frame(body);
        auto n = static_cast<std::uint32_t>(length);
        bytes[0] = static_cast<char>(n >> 24);
        bytes[1] = static_cast<char>(n >> 16);
        bytes[2] = static_cast<char>(n >> 8);
        bytes[3] = static_cast<char>(n);
        return bytes;
    };
    std::string padded_small = request, padded_large = request;
    padded_small.resize(protocol::command_size_limit(protocol::CommandKind::auth_password) + 10, ' ');
    padded_large.resize(70'000, ' ');  // decoded off the serving thread
    const std::string cut = request.substr(0, request.find(password) + password.size() + 2);
    struct Case {
        const char* name;
        std::string bytes;
        std::chrono::milliseconds hold;  // how long the client stays before closing
    };
    const Case cases[] = {
        {"the client leaves mid-frame", announced(request.size(), cut), 200ms},
        {"the read deadline passes", announced(request.size(), cut), 2500ms},
        {"the text does not decode", frame(cut + ",}}}"), 0ms},
        {"over the command's own limit", frame(padded_small), 0ms},
        {"over the limit, decoded on the pool", frame(padded_large), 0ms},
        {"another protocol version", frame(R"({"version":15,"command":)" + command + "}"), 0ms},
    };
    {
        // The scan sees a body while it is being read, so its silence below means something.
        auto fd = connect_raw();
        const std::string bytes = announced(request.size(), cut);
        ::send(fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        EXPECT_TRUE(testing::eventually([&] { return memory_holds(daemon->pid(), password); }));
    }
    ASSERT_TRUE(client::client_exchange(data_, protocol::Command{protocol::command::Status{}}));
    for (const Case& c : cases) {
        auto fd = connect_raw();
        ASSERT_EQ(::send(fd.get(), c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.bytes.size()));
        if (c.hold > 0ms) {
            std::this_thread::sleep_for(c.hold);
        } else {
            read_all(fd.get());
        }
        fd.reset();
        // The daemon has taken the connection's end once it answers again.
        ASSERT_TRUE(client::client_exchange(data_, protocol::Command{protocol::command::Status{}}));
        EXPECT_FALSE(memory_holds(daemon->pid(), password)) << c.name;
    }
}

// A runtime folder deeper than a socket address holds: the daemon binds, and
// its clients reach it, through the folder's descriptor.
TEST_F(DaemonTest, ADeepRuntimeFolderStillServes) {
    std::filesystem::path deep = runtime_.path();
    while (deep.native().size() < 200) deep /= "a-rather-long-folder-name";
    std::filesystem::create_directories(deep);
    for (auto p = deep; p != runtime_.path(); p = p.parent_path()) ::chmod(p.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", deep.c_str(), 1);
    auto daemon = start();
    auto answer = client::client_exchange(data_, protocol::Command{protocol::command::Status{}});
    ASSERT_TRUE(answer);
    EXPECT_EQ(protocol::response_state(*answer), "ready");
    auto run = control({"status", "--data-dir", data_.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    daemon->close_stdin();
    EXPECT_EQ(daemon->wait(5000ms).status, 0);
    // The socket was made and removed in the deep folder itself.
    EXPECT_TRUE(std::filesystem::is_empty(deep));
}

// A frame that fills the read cap with millions of members before its tag:
// read in a few times the frame's memory, and off the thread that answers
// everyone else, so a status asked meanwhile is answered.
TEST_F(DaemonTest, ALateTagInAFullFrameCostsLittleAndBlocksNoOne) {
    auto daemon = start();
    const std::string head = R"({"version":16,"command":{"idea_board":{"player_id":"p","action":{"z":[)";
    const std::string tail = R"(0],"kind":"image","contentType":"image/png","data":"x"}}}})";
    const std::size_t zeros = (protocol::kRequestReadCap - head.size() - tail.size()) / 2;
    std::string body = head;
    body.reserve(protocol::kRequestReadCap);
    for (std::size_t i = 0; i < zeros; ++i) body += "0,";
    body += tail;
    ASSERT_LE(body.size(), protocol::kRequestReadCap);
    const std::string bytes = frame(body);

    const std::size_t before = resident_kib(daemon->pid());
    auto hostile = connect_raw();
    std::string answer;
    std::atomic<bool> answered{false};
    std::thread sender([&] {
        ::send(hostile.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        answer = read_all(hostile.get(), 20000ms);
        answered = true;
    });
    // Status requests all along the frame's reading and decoding: each is answered.
    std::chrono::milliseconds slowest{0};
    int asked = 0;
    while (!answered) {
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(client::client_exchange(data_, protocol::Command{protocol::command::Status{}}));
        slowest = std::max(
            slowest, std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start));
        ++asked;
        std::this_thread::sleep_for(2ms);
    }
    sender.join();
    // The action has no member "z": refused, once the frame has been read through.
    EXPECT_EQ(answer, frame(R"({"state":"rejected","version":16,"code":"invalid_request"})"));
    ASSERT_EQ(daemon->wait(300ms).status, -1) << log() << daemon->stderr_text();  // still running
    const std::size_t peak = status_kib(daemon->pid(), "VmHWM:");
    const std::size_t frame_kib = bytes.size() / 1024;
    ASSERT_GT(before, 0u);
    ASSERT_GE(peak, before);
    EXPECT_LT(peak, before + 3 * frame_kib) << before << " KiB before, peak " << peak << " KiB";
    std::cout << "late tag: frame " << frame_kib << " KiB, peak growth " << (peak - before) << " KiB; " << asked
              << " status requests meanwhile, the slowest answered in " << slowest.count() << " ms\n";
}

// The lines of `log` that hold `word`.
std::vector<std::string> lines_with(const std::string& log, std::string_view word) {
    std::vector<std::string> out;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.find(word) != std::string::npos) out.push_back(line);
    return out;
}

// A control tool run in a PID namespace below the daemon's is refused: its
// failure line says that the daemon refused it and why, and the daemon's log
// names the reason, while the same tool run here is answered.
TEST_F(DaemonTest, ARefusedControlToolSaysSoAndTheLogSaysWhy) {
    auto daemon = start();
    const auto here = control({"status", "--data-dir", data_.string()});
    EXPECT_EQ(here.status, 0) << here.err;
    EXPECT_TRUE(here.out.starts_with(R"({"state":"ready")")) << here.out;
    const auto below = control({"status", "--data-dir", data_.string()}, "/usr/bin/unshare -Upf");
    EXPECT_EQ(below.status, 1);
    EXPECT_EQ(below.out, "");
    EXPECT_EQ(below.err,
              "Error: Custom { kind: PermissionDenied, error: \"desktop daemon refused this process: it runs in "
              "another PID namespace\" }\n");
    // The attempt reached the daemon, which said why it refused it.
    std::vector<std::string> refused;
    for (int i = 0; i < 200 && (refused = lines_with(log(), " game_peer_refused ")).empty(); ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(refused.size(), 1u) << log();
    EXPECT_NE(refused[0].find(" reason=another_pid_namespace"), std::string::npos) << refused[0];
    EXPECT_EQ(daemon->wait(0ms).status, -1);  // still serving
}

// The refusals past the first of a peer are counted and said when their
// interval ends, not at the next refusal or the daemon's stop: a daemon
// killed once the interval has passed has said every refusal.
TEST_F(DaemonTest, TheCountOfRefusalsIsSaidWhenItsIntervalEndsAndSurvivesAKill) {
    auto daemon = start();
    testing::KnockAt at;
    at.path = platform::local_socket_path(desktop_dir::desktop_pipe_name(data_).value()).value().string();
    at.request = frame(R"({"version":16,"command":"status"})");
    at.timeout_seconds = 5;
    constexpr int kKnocks = 20;
    const auto script = home_.path() / "knocks.py";
    std::ofstream(script) << "import os\n"
                          << testing::knock_function() << "for _ in range(" << kKnocks << "):\n    "
                          << testing::knock_call(at) << "\n";
    TempDir out;
    std::system(("/usr/bin/unshare -Upf /usr/bin/python3 " + testing::shell_quote(script.string()) + " >" +
                 (out.path() / "out").string() + " 2>&1 </dev/null")
                    .c_str());
    const std::string knocked = read_file(out.path() / "out");
    const auto knocks = testing::knocks_in(knocked);
    ASSERT_EQ(knocks.size(), std::size_t{kKnocks}) << knocked;
    for (const auto& knock : knocks) ASSERT_EQ(knock.outcome, testing::KnockOutcome::refused) << knock;
    // Said within its interval of 10 s and a margin.
    std::vector<std::string> counts;
    for (int i = 0; i < 1500 && (counts = lines_with(log(), " game_peers_refused count=")).empty(); ++i)
        std::this_thread::sleep_for(10ms);
    ::kill(daemon->pid(), SIGKILL);
    EXPECT_EQ(daemon->wait(5000ms).status, 128 + SIGKILL);
    const std::string text = log();
    std::uint64_t counted = 0;
    for (const auto& line : lines_with(text, " game_peers_refused count="))
        counted += std::stoull(line.substr(line.find(" count=") + 7));
    const auto named = lines_with(text, " game_peer_refused ");
    EXPECT_EQ(named.size(), 1u) << text;
    EXPECT_EQ(named.size() + counted, std::size_t{kKnocks}) << text;
}

}  // namespace
}  // namespace vantor
