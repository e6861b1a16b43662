// Plays store downloads through the real daemon over its socket, signed in
// on the platform stand-in: test games compiled here (C programs named
// Game.exe) are installed from a scripted release and started with "play";
// their ends, output, environment, stop and program choice are read back
// from the library stream, the game's log and the diagnostics log.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "json/codec.h"
#include "library/journal.h"
#include "platform/unique_fd.h"
#include "tests/support/base64.h"
#include "tests/support/eventually.h"
#include "tests/support/files.h"
#include "tests/support/found_process.h"
#include "tests/support/hosted_asker.h"
#include "tests/support/id_maps.h"
#include "tests/support/knock.h"
#include "tests/support/live_daemon.h"
#include "tests/support/open_files.h"
#include "tests/support/peer_script.h"
#include "tests/support/platform_standin.h"
#include "tests/support/preload.h"
#include "tests/support/temp_dir.h"
#include "tests/support/under_load.h"

extern char** environ;

namespace vantor {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::LiveDaemon;

// One source, one behaviour per macro.
constexpr std::string_view kGameSource = R"(#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>
extern char **environ;
/* One request on a connection of its own; the answer printed as hex. */
static void ask_bytes(const char *request, size_t size) {
    struct sockaddr_un address;
    memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    strncpy(address.sun_path, getenv("VANTOR_PLAYER_HOST_SOCKET"), sizeof address.sun_path - 1);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (connect(fd, (struct sockaddr *)&address, sizeof address) != 0) { puts("answer=none"); return; }
    if (write(fd, request, size) < 0) { puts("answer=none"); return; }
    unsigned char buffer[65536];
    size_t got = 0;
    for (ssize_t n; got < sizeof buffer && (n = read(fd, buffer + got, sizeof buffer - got)) > 0;) got += (size_t)n;
    close(fd);
    printf("answer=");
    for (size_t i = 0; i < got; ++i) printf("%02x", buffer[i]);
    printf("\n");
    fflush(stdout);
}
static void ask(const char *request) { ask_bytes(request, strlen(request)); }
#if defined(ASKER)
/* The requests given as hex, each asked in turn. */
static const char *const kRequests[] = {REQUESTS};
static char *from_hex(const char *hex, size_t *size) {
    *size = strlen(hex) / 2;
    char *bytes = malloc(*size + 1);
    for (size_t i = 0; i < *size; ++i) {
        unsigned value = 0;
        sscanf(hex + 2 * i, "%2x", &value);
        bytes[i] = (char)value;
    }
    return bytes;
}
#if defined(BURST)
/* The last request is sent from 16 connections at once. */
enum { kAsked = sizeof kRequests / sizeof kRequests[0] - 1 };
static char *burst_request;
static size_t burst_size;
static unsigned char burst_answers[16][16384];
static size_t burst_got[16];
static void *burst_one(void *arg) {
    long n = (long)arg;
    struct sockaddr_un address;
    memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    strncpy(address.sun_path, getenv("VANTOR_PLAYER_HOST_SOCKET"), sizeof address.sun_path - 1);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (connect(fd, (struct sockaddr *)&address, sizeof address) == 0 && write(fd, burst_request, burst_size) > 0)
        for (ssize_t got; burst_got[n] < sizeof burst_answers[n] &&
                          (got = read(fd, burst_answers[n] + burst_got[n], sizeof burst_answers[n] - burst_got[n])) > 0;)
            burst_got[n] += (size_t)got;
    close(fd);
    return NULL;
}
#else
enum { kAsked = sizeof kRequests / sizeof kRequests[0] };
#endif
static void ask_all(void) {
    for (size_t r = 0; r < kAsked; ++r) {
        size_t size = 0;
        char *bytes = from_hex(kRequests[r], &size);
        ask_bytes(bytes, size);
        free(bytes);
    }
#if defined(BURST)
    burst_request = from_hex(kRequests[kAsked], &burst_size);
    pthread_t threads[16];
    for (long i = 0; i < 16; ++i) pthread_create(&threads[i], NULL, burst_one, (void *)i);
    for (int i = 0; i < 16; ++i) pthread_join(threads[i], NULL);
    for (int i = 0; i < 16; ++i) {
        printf("burst=");
        for (size_t j = 0; j < burst_got[i]; ++j) printf("%02x", burst_answers[i][j]);
        printf("\n");
    }
    fflush(stdout);
#endif
}
#endif
#if defined(LOADER)
static int dial(void) {
    struct sockaddr_un address;
    memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    strncpy(address.sun_path, getenv("VANTOR_PLAYER_HOST_SOCKET"), sizeof address.sun_path - 1);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (connect(fd, (struct sockaddr *)&address, sizeof address) != 0) { close(fd); return -1; }
    return fd;
}
static long long monotonic_ms(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}
static const char kStatus[] = "GET /v1/status HTTP/1.1\r\nHost: game\r\n\r\n";
static pthread_mutex_t plain_lock = PTHREAD_MUTEX_INITIALIZER;
static int plain_answered = 0;
static int plain_busy = 0;
static long long plain_max_ms = 0;
/* A head byte every 100 ms; the answer, if any, is never read. */
static void *slow_client(void *arg) {
    (void)arg;
    int fd = dial();
    for (size_t i = 0; fd >= 0 && i < sizeof kStatus - 1; ++i) {
        if (write(fd, kStatus + i, 1) != 1) break;
        usleep(100000);
    }
    if (fd >= 0) close(fd);
    return NULL;
}
/* Bytes that are no request, some read to the end, some left at once. */
static void *hostile_client(void *arg) {
    unsigned x = 2166136261u ^ (unsigned)(long)arg;
    for (int round = 0; round < 12; ++round) {
        int fd = dial();
        if (fd < 0) continue;
        unsigned char junk[600];
        size_t size = 1 + (x % sizeof junk);
        for (size_t i = 0; i < size; ++i) { x = x * 1103515245u + 12345u; junk[i] = (unsigned char)(x >> 16); }
        if (round % 3 == 0) memcpy(junk, "POST /v1/op/send_message HTTP/1.1\r\nContent-Length: 99999999\r\n", size < 60 ? size : 60);
        if (write(fd, junk, size) < 0) { close(fd); continue; }
        if (round % 2 == 0) {
            struct pollfd ready = {fd, POLLIN, 0};
            char sink[4096];
            while (poll(&ready, 1, 2000) > 0 && read(fd, sink, sizeof sink) > 0) {}
        }
        close(fd);
    }
    return NULL;
}
static void *plain_client(void *arg) {
    (void)arg;
    for (int round = 0; round < 40; ++round) {
        long long started = monotonic_ms();
        int fd = dial();
        char answer[64] = {0};
        size_t got = 0;
        if (fd >= 0 && write(fd, kStatus, sizeof kStatus - 1) > 0) {
            char sink[4096];
            for (ssize_t n; (n = read(fd, sink, sizeof sink)) > 0;) {
                if (got < sizeof answer - 1) memcpy(answer + got, sink, (size_t)n < sizeof answer - 1 - got ? (size_t)n : sizeof answer - 1 - got);
                got += (size_t)n;
            }
        }
        if (fd >= 0) close(fd);
        long long took = monotonic_ms() - started;
        pthread_mutex_lock(&plain_lock);
        if (strncmp(answer, "HTTP/1.1 200 OK", 15) == 0) ++plain_answered;
        if (strncmp(answer, "HTTP/1.1 503", 12) == 0) ++plain_busy;
        if (took > plain_max_ms) plain_max_ms = took;
        pthread_mutex_unlock(&plain_lock);
    }
    return NULL;
}
#endif
int main(int argc, char **argv) {
    (void)argc;
    (void)argv;
#if defined(EXIT_ZERO)
    puts("hello from the game");
    return 0;
#elif defined(EXIT_ONE)
    fputs("failing on purpose\n", stderr);
    return 1;
#elif defined(SEGV)
    fflush(stdout);
    raise(SIGSEGV);
    return 0;
#elif defined(SLEEPER)
    if (fork() == 0) { sleep(300); _exit(0); }
    puts("sleeping");
    fflush(stdout);
    sleep(300);
    return 0;
#elif defined(ENVIRONMENT)
    for (char **e = environ; *e; ++e) puts(*e);
    return 0;
#elif defined(TALKER)
    ask("GET /v1/contract HTTP/1.1\r\nHost: game\r\n\r\n");
    ask("POST /v1/op/get_session HTTP/1.1\r\nHost: game\r\n\r\n");
    sleep(300);
    return 0;
#elif defined(ASKER)
    ask_all();
    sleep(300);
    return 0;
#elif defined(BOOTSTRAPPER)
    ask("GET /v1/bootstrap HTTP/1.1\r\nHost: game\r\n\r\n");
    sleep(300);
    return 0;
#elif defined(LOOPER)
    /* The status over and over: when each ask began, and the answer (its
       first bytes when it is long). */
    for (int i = 0; i < 5000; ++i) {
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        struct sockaddr_un address;
        memset(&address, 0, sizeof address);
        address.sun_family = AF_UNIX;
        strncpy(address.sun_path, getenv("VANTOR_PLAYER_HOST_SOCKET"), sizeof address.sun_path - 1);
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        const char *request = "GET /v1/status HTTP/1.1\r\nHost: game\r\n\r\n";
        unsigned char buffer[8192];
        size_t got = 0;
        if (connect(fd, (struct sockaddr *)&address, sizeof address) == 0 && write(fd, request, strlen(request)) > 0)
            for (ssize_t n; got < sizeof buffer && (n = read(fd, buffer + got, sizeof buffer - got)) > 0;) got += (size_t)n;
        close(fd);
        printf("at=%lld answer=", (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000);
        for (size_t j = 0; j < (got > 256 ? 16 : got); ++j) printf("%02x", buffer[j]);
        printf("\n");
        fflush(stdout);
        usleep(10000);
    }
    return 0;
#elif defined(LOADER)
    signal(SIGPIPE, SIG_IGN);
    pthread_t threads[16];
    for (long i = 0; i < 16; ++i) pthread_create(&threads[i], NULL, i < 4 ? slow_client : i < 8 ? hostile_client : plain_client, (void *)i);
    for (int i = 0; i < 16; ++i) pthread_join(threads[i], NULL);
    printf("plain answered=%d busy=%d of %d max_ms=%lld\n", plain_answered, plain_busy, 8 * 40, plain_max_ms);
    fflush(stdout);
    return 0;
#elif defined(HOSTED)
    const char *socket_path = getenv("VANTOR_PLAYER_HOST_SOCKET");
    printf("socket=%s\n", socket_path ? socket_path : "");
    for (int i = 1; i < argc; ++i) printf("arg=%s\n", argv[i]);
    fflush(stdout);
    sleep(300);
    return 0;
#elif defined(PRINTER)
    static unsigned char block[4096];
    unsigned x = 1;
    for (int b = 0; b < 768; ++b) {
        for (int i = 0; i < 4096; ++i) { x = x * 1103515245u + 12345u; block[i] = (unsigned char)(x >> 16); }
        fwrite(block, 1, sizeof block, stdout);
    }
    return 0;
#elif defined(WHERE)
    char here[4096];
    if (!getcwd(here, sizeof here)) return 2;
    printf("%s in %s\n", NAME, here);
    return 0;
#endif
}
)";

// The 3 MiB the printer writes.
std::string printer_output() {
    std::string out;
    out.reserve(768 * 4096);
    unsigned x = 1;
    for (int i = 0; i < 768 * 4096; ++i) {
        x = x * 1103515245u + 12345u;
        out.push_back(static_cast<char>(static_cast<unsigned char>(x >> 16)));
    }
    return out;
}

std::string run_text(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

class Launch : public ::testing::Test {
protected:
    explicit Launch(const std::vector<std::string>& standin_arguments = {}) : standin_(standin_arguments) {}

    static void SetUpTestSuite() {
        games_ = new testing::TempDir();
        std::ofstream(games_->path() / "game.c") << kGameSource;
    }
    static void TearDownTestSuite() {
        delete games_;
        games_ = nullptr;
    }

    void SetUp() override { data_ = home_.path() / "data"; }

    // Installs and plays `game` from the release fields `release`; it asks for the contract
    // and makes a POST without a length, and both answers are read back.
    void talk_to_host(const std::string& game, const std::string& release);

    // The test game of `behaviour`, compiled once, as bytes.
    static std::string game_binary(const std::string& behaviour, const std::string& defines = "") {
        const fs::path out = games_->path() / (behaviour + std::to_string(std::hash<std::string>{}(defines)));
        if (!fs::exists(out)) {
            const std::string command = "cc -O1 -D" + behaviour + " " + defines + " -o " + out.string() + " " +
                                        (games_->path() / "game.c").string();
            EXPECT_EQ(std::system(command.c_str()), 0) << command;
        }
        return testing::read_file(out);
    }

    LiveDaemon& daemon() { return testing::signed_in_daemon(daemon_, standin_, data_); }
    // The daemon as daemon() makes it, started from `binary`, another build.
    void start_from(const fs::path& binary) {
        const char* before = std::getenv("VANTOR_TEST_DAEMON_BINARY");
        const std::string kept = before ? before : "";
        ::setenv("VANTOR_TEST_DAEMON_BINARY", binary.c_str(), 1);
        daemon();
        if (before)
            ::setenv("VANTOR_TEST_DAEMON_BINARY", kept.c_str(), 1);
        else
            ::unsetenv("VANTOR_TEST_DAEMON_BINARY");
    }

    // A store download of `files` (path → bytes) under "<game>/", installed.
    void install(const std::string& game, const std::map<std::string, std::string>& files) {
        std::string encoded;
        for (const auto& [path, bytes] : files) {
            encoded +=
                (encoded.empty() ? "" : ",") + std::string("\"") + path + "\":\"" + testing::base64(bytes) + "\"";
        }
        standin_.call("POST", "/store/release/script",
                      R"({"game":")" + game + R"(","kind":"offered","origin":")" + standin_.origin() +
                          R"(","files":{},"files_base64":{)" + encoded + "}}");
        auto answer = daemon().request(R"({"install":{"game_id":")" + game + R"(","title":"Title of )" + game +
                                       R"(","artwork":null}})");
        ASSERT_EQ(problem_of(answer), "");
        auto end = daemon().until_status(game, {"complete", "failed", "paused"});
        ASSERT_TRUE(end);
        ASSERT_EQ(LiveDaemon::text_of(&*end, "status"), "complete") << LiveDaemon::text_of(&*end, "problem");
    }

    // A hosted program release of `game` whose one file, app/<file>, is the
    // Python program `python`, installed.
    void install_script(const std::string& game, const std::string& file, const std::string& python) {
        auto script = json::parse_content(standin_.call(
            "POST", "/store/release/script",
            R"({"game":")" + game + R"(","kind":"program","origin":")" + standin_.origin() + R"(","files":{"app/)" +
                file + R"(":)" + json::to_text(json::Value(python)) + R"(},"executable":"app/)" + file + R"("})"));
        ASSERT_TRUE(script && script->find("offer"));
        ASSERT_EQ(problem_of(daemon().request(R"({"install":{"game_id":")" + game + R"(","title":")" + game +
                                              R"(","artwork":null}})")),
                  "");
        auto installed = daemon().until_status(game, {"complete", "failed", "paused"});
        ASSERT_TRUE(installed);
        ASSERT_EQ(LiveDaemon::text_of(&*installed, "status"), "complete");
    }

    // The action, sent at once: a game that shows complete is free to play.
    json::Value act(const std::string& game, const std::string& action) {
        return daemon().request(R"({"download":{"game_id":")" + game + R"(","action":")" + action + R"("}})");
    }
    // Plays the game and waits until its launch is idle again: a snapshot
    // newer than the one the answer carried, which shows it under way.
    std::optional<json::Value> play_to_end(const std::string& game, std::chrono::milliseconds limit = 60s) {
        auto answer = act(game, "play");
        EXPECT_EQ(problem_of(answer), "");
        const json::Value* library = answer.find("library");
        if (!library) return std::nullopt;
        EXPECT_NE(LiveDaemon::text_of(LiveDaemon::item_of(*library, game), "launch"), "idle");
        const std::uint64_t revision = library->find("revision")->as_number().u;
        return daemon().until(
            game, [&](const json::Value& item) { return LiveDaemon::text_of(&item, "launch") == "idle"; }, limit,
            revision);
    }

    static std::string problem_of(const json::Value& answer) {
        const json::Value* problem = answer.kind() == json::Kind::object ? answer.find("problem") : nullptr;
        return problem && problem->kind() == json::Kind::string ? problem->as_string() : "";
    }
    std::string diagnostics() const { return testing::read_file(data_ / "diagnostics" / "helper.log"); }
    // A status request at the daemon's own socket.
    testing::KnockAt desktop_knock(const std::string& tag = "knock") const {
        return {.path = platform::local_socket_path(desktop_dir::desktop_pipe_name(data_).value()).value().string(),
                .request = testing::desktop_frame(R"({"version":16,"command":"status"})"),
                .tag = tag};
    }
    // A Python program that knocks at the daemon's socket every 50 ms for
    // ever, the outcomes appended to `log`; `first` runs before the knocks.
    std::string knocking_forever(const fs::path& log, const std::string& tag, const std::string& first = "") const {
        return "import os, sys, time\n" + testing::knock_function() + "sys.stdout = open(" +
               json::to_text(json::Value(log.string())) + ", 'a', buffering=1)\n" + first + "while True:\n    " +
               testing::knock_call(desktop_knock(tag)) + "\n    time.sleep(0.05)\n";
    }
    // The knocks with `tag` in the game's log, once `count` of them are
    // there, within 30 s.
    std::vector<testing::Knock> knocks_of(const std::string& game, const std::string& tag, std::size_t count) const {
        std::vector<testing::Knock> knocks;
        for (int i = 0; i < 3000; ++i) {
            knocks = testing::knocks_in(testing::read_file(game_log(game)), tag);
            if (knocks.size() >= count) break;
            std::this_thread::sleep_for(10ms);
        }
        return knocks;
    }
    fs::path game_log(const std::string& game) const { return data_ / "logs" / (library::record_key(game) + ".log"); }
    // The lines of the diagnostics log that name the game's event.
    std::vector<std::string> events(const std::string& event, const std::string& game) const {
        std::vector<std::string> out;
        std::istringstream lines(diagnostics());
        for (std::string line; std::getline(lines, line);) {
            if (line.find(" " + event + " ") != std::string::npos && line.find("game=" + game) != std::string::npos)
                out.push_back(line);
        }
        return out;
    }

    static testing::TempDir* games_;
    testing::TempDir home_;
    testing::PlatformStandIn standin_;
    fs::path data_;
    std::optional<LiveDaemon> daemon_;
};

testing::TempDir* Launch::games_ = nullptr;

// On the seeded local platform of development runs (scripts/run).
class SeededLaunch : public Launch {
protected:
    SeededLaunch() : Launch({"--seed", "--sample-game", VANTOR_SAMPLE_GAME}) {}
};

TEST_F(SeededLaunch, TheSampleGameInstallsFromItsReleaseAndPlaysHere) {
    auto answer = daemon().request(R"({"install":{"game_id":"game_sample","title":"Sample Game","artwork":null}})");
    ASSERT_EQ(problem_of(answer), "");
    auto end = daemon().until_status("game_sample", {"complete", "failed", "paused"});
    ASSERT_TRUE(end);
    ASSERT_EQ(LiveDaemon::text_of(&*end, "status"), "complete") << LiveDaemon::text_of(&*end, "problem");
    const fs::path content = data_ / "games" / library::record_key("game_sample") / "content";
    bool unpacked = false;
    for (const auto& entry : fs::recursive_directory_iterator(content))
        unpacked |=
            entry.path().filename() == "SampleGame.exe" && entry.path().parent_path().filename() == "sample-game";
    EXPECT_TRUE(unpacked);

    ASSERT_EQ(problem_of(act("game_sample", "play")), "");
    ASSERT_TRUE(daemon().until(
        "game_sample", [](const json::Value& item) { return LiveDaemon::text_of(&item, "launch") == "running"; }));
    // It runs for a minute unless stopped.
    for (int i = 0; i < 200 && testing::read_file(game_log("game_sample")).empty(); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(testing::read_file(game_log("game_sample")), "Sample Game is running (for 60 seconds)\n");
    ASSERT_EQ(problem_of(act("game_sample", "stop")), "");
    end = daemon().until("game_sample",
                         [](const json::Value& item) { return LiveDaemon::text_of(&item, "launch") == "idle"; });
    ASSERT_TRUE(end);
    EXPECT_EQ(LiveDaemon::text_of(&*end, "problem"), "");
}

TEST_F(Launch, GamesEndAsTheyExitWithTheirCrashInTheItem) {
    struct Case {
        std::string game;
        std::string behaviour;
        std::string problem;
        std::string status;  // the crash's, empty for none
        std::optional<std::int64_t> code;
        std::optional<std::int64_t> signal;
        std::string output;
    };
    const Case cases[] = {
        {"game_zero", "EXIT_ZERO", "", "", std::nullopt, std::nullopt, "hello from the game\n"},
        {"game_one", "EXIT_ONE", "launch_failed", "exit code 1", 1, std::nullopt, "failing on purpose\n"},
        {"game_segv", "SEGV", "launch_failed", "signal 11", std::nullopt, 11, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.game);
        install(c.game, {{"Game.exe", game_binary(c.behaviour)}, {"readme.txt", "not a game"}});
        auto end = play_to_end(c.game);
        ASSERT_TRUE(end);
        EXPECT_EQ(LiveDaemon::text_of(&*end, "problem"), c.problem);
        const json::Value* crash = end->find("crash");
        if (c.status.empty()) {
            EXPECT_TRUE(!crash || crash->kind() == json::Kind::null);
        } else {
            ASSERT_TRUE(crash && crash->kind() == json::Kind::object);
            EXPECT_EQ(crash->find("status")->as_string(), c.status);
            EXPECT_TRUE(crash->find("starting")->as_bool());
            auto number = [&](const char* name) -> std::optional<std::int64_t> {
                const json::Value* value = crash->find(name);
                if (!value || value->kind() != json::Kind::number) return std::nullopt;
                return std::stoll(value->as_number().text);
            };
            EXPECT_EQ(number("code"), c.code);
            EXPECT_EQ(number("signal"), c.signal);
            EXPECT_EQ(crash->find("output")->as_string(), c.output);
            EXPECT_EQ(crash->find("log")->as_string(), game_log(c.game).string());
        }
        EXPECT_EQ(testing::read_file(game_log(c.game)), c.output);
        const auto started = events("game_started", c.game);
        ASSERT_EQ(started.size(), 1u);
        EXPECT_NE(started[0].find("sandbox=none"), std::string::npos) << started[0];
        EXPECT_NE(started[0].find("pid="), std::string::npos) << started[0];
        EXPECT_EQ(events("game_crashed", c.game).size(), c.status.empty() ? 0u : 1u);
        const auto stopped = events("game_stopped", c.game);
        ASSERT_EQ(stopped.size(), 1u);
        EXPECT_NE(stopped[0].find(c.status.empty() ? "result=255" : "result=23"), std::string::npos) << stopped[0];
        // The unpacked file keeps the archive's mode; the one started became runnable.
        const fs::path build_dir = data_ / "games" / library::record_key(c.game) / "content";
        for (const auto& entry : fs::recursive_directory_iterator(build_dir)) {
            const auto mode = fs::status(entry).permissions() & fs::perms::owner_exec;
            if (entry.path().filename() == "readme.txt") {
                EXPECT_EQ(mode, fs::perms::none);
            } else if (entry.path().filename() == "Game.exe") {
                EXPECT_EQ(mode, fs::perms::owner_exec);
            }
        }
    }
}

TEST_F(Launch, StopEndsTheGameAndEverythingInItsGroup) {
    install("game_sleeper", {{"Game.exe", game_binary("SLEEPER")}});
    ASSERT_EQ(problem_of(act("game_sleeper", "play")), "");
    ASSERT_TRUE(daemon().until(
        "game_sleeper", [](const json::Value& item) { return LiveDaemon::text_of(&item, "launch") == "running"; }));
    const auto started = events("game_started", "game_sleeper");
    ASSERT_EQ(started.size(), 1u);
    const std::string pid = started[0].substr(started[0].find("pid=") + 4);
    const std::string group = pid.substr(0, pid.find(' '));
    // The job's first process, the game and its child, in a group of their
    // own; the game forks its child once it runs.
    const std::string members = "pgrep -r RSD -g " + group + " | wc -l";
    (void)testing::eventually([&] { return run_text(members) == "3\n"; });
    EXPECT_EQ(run_text(members), "3\n");
    // Long enough to count a played second.
    std::this_thread::sleep_for(1200ms);
    ASSERT_EQ(problem_of(act("game_sleeper", "stop")), "");
    auto end = daemon().until("game_sleeper",
                              [](const json::Value& item) { return LiveDaemon::text_of(&item, "launch") == "idle"; });
    ASSERT_TRUE(end);
    EXPECT_EQ(LiveDaemon::text_of(&*end, "problem"), "");
    for (int i = 0; i < 1000 && !run_text("pgrep -r RSD -g " + group).empty(); ++i) std::this_thread::sleep_for(10ms);
    // Killed members may linger as zombies until their new parent reaps them.
    EXPECT_EQ(run_text("pgrep -r RSD -g " + group), "");
    const auto stopped = events("game_stopped", "game_sleeper");
    ASSERT_EQ(stopped.size(), 1u);
    EXPECT_NE(stopped[0].find("result=255"), std::string::npos);
    EXPECT_EQ(testing::read_file(game_log("game_sleeper")), "sleeping\n");

    // The play reached the store: its start and its session, under the player's token.
    std::vector<std::string> kinds;
    for (int i = 0; i < 200 && kinds.size() < 2; ++i) {
        std::this_thread::sleep_for(10ms);
        const json::Value taken = json::parse_content(standin_.call("POST", "/store/activity/take", "{}")).value();
        for (const auto& entry : taken.as_array()) {
            EXPECT_EQ(entry.find("game")->as_string(), "game_sleeper");
            EXPECT_EQ(entry.find("authorization")->kind(), json::Kind::string);
            const json::Value body = json::parse_content(entry.find("body")->as_string()).value();
            kinds.push_back(body.find("kind")->as_string());
            if (kinds.back() == "play_session") {
                EXPECT_GE(std::stoll(body.find("durationSeconds")->as_number().text), 1);
            }
        }
    }
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, (std::vector<std::string>{"launch", "play_session"}));
}

TEST_F(Launch, TheDaemonsShutdownEndsARunningGameAndItsGroup) {
    install("game_left", {{"Game.exe", game_binary("SLEEPER")}});
    ASSERT_EQ(problem_of(act("game_left", "play")), "");
    ASSERT_TRUE(daemon().until(
        "game_left", [](const json::Value& item) { return LiveDaemon::text_of(&item, "launch") == "running"; }));
    const auto started = events("game_started", "game_left");
    ASSERT_EQ(started.size(), 1u);
    const std::string pid = started[0].substr(started[0].find("pid=") + 4);
    const std::string group = pid.substr(0, pid.find(' '));
    daemon().stop();
    // Killed members may linger as zombies until their new parent reaps them.
    for (int i = 0; i < 1000 && !run_text("pgrep -r RSD -g " + group).empty(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(run_text("pgrep -r RSD -g " + group), "");
    const auto stopped = events("game_stopped", "game_left");
    ASSERT_EQ(stopped.size(), 1u);
    EXPECT_NE(stopped[0].find("result=255"), std::string::npos);
}

TEST_F(Launch, TheGameSeesOnlyTheAllowedVariablesThatTheDaemonHas) {
    // Some the game may see, some it may not; the daemon inherits this environment.
    ::setenv("ProgramData", "C:\\ProgramData", 1);
    ::setenv("PROGRAMDATA", "upper", 1);
    ::setenv("LD_LIBRARY_PATH", "/nowhere", 1);
    ::setenv("VANTOR_SECRET_SETTING", "hidden", 1);
    ::setenv("DISPLAY", ":77", 1);
    ::unsetenv("LC_ALL");
    install("game_environment", {{"Game.exe", game_binary("ENVIRONMENT")}});
    auto end = play_to_end("game_environment");
    ASSERT_TRUE(end);
    EXPECT_EQ(LiveDaemon::text_of(&*end, "problem"), "");
    const std::vector<std::string> allowed = {"HOME",
                                              "USER",
                                              "LOGNAME",
                                              "SHELL",
                                              "PATH",
                                              "LANG",
                                              "LC_ALL",
                                              "LC_CTYPE",
                                              "TMPDIR",
                                              "USERNAME",
                                              "USERPROFILE",
                                              "USERDOMAIN",
                                              "HOMEDRIVE",
                                              "HOMEPATH",
                                              "APPDATA",
                                              "LOCALAPPDATA",
                                              "PROGRAMDATA",
                                              "ProgramData",
                                              "ProgramFiles",
                                              "ProgramFiles(x86)",
                                              "ProgramW6432",
                                              "CommonProgramFiles",
                                              "CommonProgramFiles(x86)",
                                              "CommonProgramW6432",
                                              "PUBLIC",
                                              "ALLUSERSPROFILE",
                                              "COMPUTERNAME",
                                              "NUMBER_OF_PROCESSORS",
                                              "PROCESSOR_ARCHITECTURE",
                                              "PROCESSOR_IDENTIFIER",
                                              "OS",
                                              "PATHEXT",
                                              "SystemDrive",
                                              "SystemRoot",
                                              "WINDIR",
                                              "TEMP",
                                              "TMP",
                                              "DISPLAY",
                                              "WAYLAND_DISPLAY",
                                              "XAUTHORITY",
                                              "XDG_RUNTIME_DIR",
                                              "PULSE_SERVER"};
    std::string expected;
    for (const auto& name : allowed) {
        if (const char* value = std::getenv(name.c_str())) expected += name + "=" + value + "\n";
    }
    for (const char* name : {"ProgramData", "PROGRAMDATA", "LD_LIBRARY_PATH", "VANTOR_SECRET_SETTING", "DISPLAY"})
        ::unsetenv(name);
    EXPECT_EQ(testing::read_file(game_log("game_environment")), expected);
    EXPECT_NE(expected.find("ProgramData=C:\\ProgramData\n"), std::string::npos);
    EXPECT_NE(expected.find("PROGRAMDATA=upper\n"), std::string::npos);
}

TEST_F(Launch, ALongOutputKeepsItsFirstMebibyteAndItsEnd) {
    install("game_printer", {{"Game.exe", game_binary("PRINTER")}});
    auto end = play_to_end("game_printer");
    ASSERT_TRUE(end);
    EXPECT_EQ(LiveDaemon::text_of(&*end, "problem"), "");
    const fs::path printed = home_.path() / "printed.bin";
    std::ofstream(printed, std::ios::binary) << printer_output();
    const std::string log = game_log("game_printer").string();
    const std::string marker = "\n[2093056 bytes not saved]\n";
    EXPECT_EQ(fs::file_size(game_log("game_printer")), 1048576 + marker.size() + 4096);
    // Compared by the system's own tools.
    EXPECT_EQ(std::system(("cmp -s <(head -c 1048576 " + printed.string() + ") <(head -c 1048576 " + log + ")")
                              .insert(0, "bash -c '")
                              .append("'")
                              .c_str()),
              0);
    EXPECT_EQ(run_text("head -c " + std::to_string(1048576 + marker.size()) + " " + log + " | tail -c " +
                       std::to_string(marker.size())),
              marker);
    EXPECT_EQ(
        std::system(("bash -c 'cmp -s <(tail -c 4096 " + printed.string() + ") <(tail -c 4096 " + log + ")'").c_str()),
        0);
}

TEST_F(Launch, SeveralProgramsAreOfferedAndTheChosenOneStartsInItsFolder) {
    install("game_choice", {{"bin/Alpha.exe", game_binary("WHERE", "-DNAME='\"alpha\"'")},
                            {"tools/Beta.exe", game_binary("WHERE", "-DNAME='\"beta\"'")}});
    // Two folders: nothing to unwrap past the game's own, no candidate at the top.
    auto none = play_to_end("game_choice");
    ASSERT_TRUE(none);
    EXPECT_EQ(LiveDaemon::text_of(&*none, "problem"), "program_missing");

    install("game_two", {{"Alpha.exe", game_binary("WHERE", "-DNAME='\"alpha\"'")},
                         {"Beta.exe", game_binary("WHERE", "-DNAME='\"beta\"'")}});
    auto several = play_to_end("game_two");
    ASSERT_TRUE(several);
    EXPECT_EQ(LiveDaemon::text_of(&*several, "problem"), "choose_program");
    const json::Value* programs = several->find("programs");
    ASSERT_TRUE(programs && programs->kind() == json::Kind::array);
    ASSERT_EQ(programs->as_array().size(), 2u);
    EXPECT_EQ(programs->as_array()[0].as_string(), "game_two/Alpha.exe");
    EXPECT_EQ(programs->as_array()[1].as_string(), "game_two/Beta.exe");

    auto chosen = daemon().request(
        R"({"library_manage":{"action":{"kind":"choose_program","game_id":"game_two","program":"game_two/Beta.exe"}}})");
    ASSERT_EQ(problem_of(chosen), "");
    auto end = play_to_end("game_two");
    ASSERT_TRUE(end);
    EXPECT_EQ(LiveDaemon::text_of(&*end, "problem"), "");
    const std::string text = testing::read_file(game_log("game_two"));
    ASSERT_TRUE(text.starts_with("beta in ")) << text;
    const fs::path folder = text.substr(8, text.size() - 9);
    EXPECT_EQ(folder.filename(), "game_two");
    EXPECT_TRUE(fs::is_regular_file(folder / "Beta.exe"));
}

// A hosted program asks its Player Host over its socket: the contract comes
// back, and a POST without a length is refused with its problem.
TEST_F(Launch, AHostedGameGetsTheContractAndItsShapeErrorsFromItsHost) {
    const std::string program = testing::base64(game_binary("TALKER"));
    talk_to_host("game_talker",
                 R"("program_base64":")" + program + R"(","files_base64":{"app/game.exe":")" + program + "\"}");
}

// The same two requests from a game written in Python, its script the
// release's executable.
TEST_F(Launch, AHostedPythonGameGetsTheContractAndItsShapeErrorsFromItsHost) {
    const std::string python =
        "#!/usr/bin/python3\nimport os, socket, time\n"
        "for request in (b'GET /v1/contract HTTP/1.1\\r\\nHost: game\\r\\n\\r\\n',\n"
        "                b'POST /v1/op/get_session HTTP/1.1\\r\\nHost: game\\r\\n\\r\\n'):\n"
        "    s = socket.socket(socket.AF_UNIX)\n    s.connect(os.environ['VANTOR_PLAYER_HOST_SOCKET'])\n"
        "    s.sendall(request)\n    got = b''\n    while chunk := s.recv(65536):\n        got += chunk\n"
        "    print('answer=' + got.hex(), flush=True)\ntime.sleep(300)\n";
    talk_to_host("game_talker_py",
                 R"("files":{"app/talk.py":)" + json::to_text(json::Value(python)) + R"(},"executable":"app/talk.py")");
}

// A game is downloaded code: its one door to the platform is its Player
// Host. The daemon's own socket, which it could find from the runtime folder
// it keeps for its window and sound, answers it nothing, while the daemon's
// own clients are served as before.
TEST_F(Launch, AHostedGameIsRefusedByTheDaemonsOwnSocket) {
    daemon();
    const std::string game = "game_knocker";
    install_script(game, "knock.py",
                   "#!/usr/bin/python3\nimport time\n" + testing::knock_program(desktop_knock()) + "time.sleep(300)\n");
    if (HasFatalFailure()) return;
    ASSERT_EQ(problem_of(act(game, "play")), "");
    const auto knocks = knocks_of(game, "knock", 1);
    ASSERT_EQ(knocks.size(), 1u) << testing::read_file(game_log(game));
    EXPECT_EQ(knocks[0].outcome, testing::KnockOutcome::refused) << knocks[0];
    // Said as a game's, whether the game has a namespace or a session.
    EXPECT_NE(diagnostics().find(" game_peer_refused pid="), std::string::npos) << diagnostics();
    EXPECT_NE(diagnostics().find(" reason=game"), std::string::npos) << diagnostics();
    // The daemon's own clients still are.
    const auto status = daemon().request(R"("status")");
    EXPECT_EQ(problem_of(status), "");
    EXPECT_EQ(problem_of(act(game, "stop")), "");
}

// The knock of the refusal tests, run by a program of the daemon's own
// user and namespace, is answered; where no socket listens it never
// connects, and a listener that closes at once refuses it.
TEST_F(Launch, TheKnockOfTheRefusalTestsTellsTheirOutcomesApart) {
    daemon();
    const auto knock = [](const testing::KnockAt& at) {
        const auto knocks = testing::knocks_in(
            testing::shell_output("/usr/bin/python3 -c " + testing::shell_quote(testing::knock_program(at))));
        return knocks.size() == 1 ? knocks[0] : testing::Knock{.error = "no knock line"};
    };
    const auto answered = knock(desktop_knock());
    ASSERT_EQ(answered.outcome, testing::KnockOutcome::answered) << answered;
    ASSERT_GT(answered.answer.size(), 4u);
    const auto body = json::parse_content(answered.answer.substr(4));
    ASSERT_TRUE(body) << answered;
    EXPECT_EQ(problem_of(*body), "") << answered;

    // A path of the same length where no socket is.
    auto elsewhere = desktop_knock();
    elsewhere.path.back() = elsewhere.path.back() == '0' ? '1' : '0';
    EXPECT_EQ(knock(elsewhere).error, "ENOENT");
    elsewhere.path = home_.path() / std::string(120, 'x');
    EXPECT_EQ(knock(elsewhere).error, "ENAMETOOLONG");

    // A socket file nothing listens on, then one that closes each
    // connection it takes, then one that holds it.
    const fs::path path = home_.path() / "listener";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    platform::UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_EQ(::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    testing::KnockAt at{.path = path.string(), .request = "x", .timeout_seconds = 1};
    EXPECT_EQ(knock(at).error, "ECONNREFUSED");
    ASSERT_EQ(::listen(listener.get(), 4), 0);
    for (const bool close : {true, false}) {
        int peer = -1;
        std::thread taker([&] {
            peer = ::accept(listener.get(), nullptr, nullptr);
            if (close) ::close(std::exchange(peer, -1));
        });
        const auto got = knock(at);
        taker.join();
        if (peer >= 0) ::close(peer);
        EXPECT_EQ(got.outcome, close ? testing::KnockOutcome::refused : testing::KnockOutcome::unfinished) << got;
    }

    // A socket handed over before its process connected, read here once that
    // process has ended, tells the same outcomes apart.
    const testing::HandedSockets handed(home_.path() / "handed");
    ASSERT_TRUE(handed.bound()) << handed.path();
    const struct {
        std::string taker;  // what the listener does with the connection; none made where empty
        testing::KnockOutcome outcome;
    } held_cases[] = {
        {"", testing::KnockOutcome::never_connected},
        {"close", testing::KnockOutcome::refused},
        {"hold", testing::KnockOutcome::unfinished},
        {"answer", testing::KnockOutcome::answered},
    };
    for (const auto& held : held_cases) {
        SCOPED_TRACE(held.taker);
        const bool connects = !held.taker.empty();
        testing::shell_output(
            "/usr/bin/python3 -c " +
            testing::shell_quote("import socket, sys\nheld = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)\n" +
                                 testing::hand_over_call("held", handed.path()) + "\n" +
                                 (connects ? "held.connect(bytes.fromhex('" + testing::to_hex(path.string()) + "'))\n"
                                           : std::string())));
        const platform::UniqueFd socket(handed.take(10s));
        ASSERT_TRUE(socket) << "no socket handed over";
        int peer = -1;
        std::thread taker;
        if (connects) {
            taker = std::thread([&] {
                peer = ::accept(listener.get(), nullptr, nullptr);
                if (held.taker == "answer") (void)!::write(peer, "x", 1);
                if (held.taker != "hold") ::close(std::exchange(peer, -1));
            });
        }
        const auto got = testing::knock_over(socket.get(), "x", 1s);
        if (taker.joinable()) taker.join();
        if (peer >= 0) ::close(peer);
        EXPECT_EQ(got.outcome, held.outcome) << got;
    }
}

// How many processes beside a fallback game's init the record names, once
// it names `want` or 10 s have passed.
std::size_t seen_in_record(const fs::path& record_file, std::size_t want) {
    const auto until = std::chrono::steady_clock::now() + 10s;
    for (;;) {
        const std::string record = testing::read_file(record_file);
        std::size_t seen = 0;
        for (auto at = record.find(" of "); at != std::string::npos; at = record.find(" of ", at + 1)) ++seen;
        if (seen >= want || std::chrono::steady_clock::now() > until) return seen;
        std::this_thread::sleep_for(10ms);
    }
}

// A Python function for a test game: stops `pid` and returns once every
// thread of it is stopped (within 10 s). A SIGSTOP stops each thread only
// when that thread next runs, and one still running may act meanwhile, as
// on its game's first process ending.
constexpr std::string_view kStopWholly =
    "def stop_wholly(pid):\n"
    "    os.kill(pid, signal.SIGSTOP)\n"
    "    end = time.monotonic() + 10\n"
    "    while time.monotonic() < end:\n"
    "        try:\n"
    "            states = [open('/proc/%d/task/%s/stat' % (pid, task)).read().rsplit(')', 1)[1].split()[0]\n"
    "                      for task in os.listdir('/proc/%d/task' % pid)]\n"
    "        except OSError:\n"
    "            states = []\n"
    "        if states and all(state in ('T', 't') for state in states):\n"
    "            return\n"
    "        time.sleep(0.001)\n";

// The processes whose command line holds `marker`.
std::vector<pid_t> processes_with(const std::string& marker) {
    std::vector<pid_t> out;
    std::error_code ec;
    // Processes come and go while the folder is read.
    for (fs::directory_iterator entry("/proc", ec), end; !ec && entry != end; entry.increment(ec)) {
        const std::string name = entry->path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        // A process that ends while it is read fails the read (ESRCH).
        const int fd = ::open((entry->path() / "cmdline").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        std::string line(65536, '\0');
        const ssize_t got = ::read(fd, line.data(), line.size());
        ::close(fd);
        if (got <= 0) continue;
        line.resize(static_cast<std::size_t>(got));
        if (line.find(marker) != std::string::npos) out.push_back(std::stoi(name));
    }
    return out;
}

// Whether a found process's command line still holds `marker`.
auto running_with(const std::string& marker) {
    return [marker](pid_t pid) { return std::ranges::count(processes_with(marker), pid) > 0; };
}

// A hosted game has no one to talk to once its daemon is gone: a crash of
// the daemon ends it and what it started, the next daemon removes the socket
// files it left, and "Play" then starts the one copy.
TEST_F(Launch, AHostedGameEndsWithACrashedDaemonAndTheNextOneStartsTheOnlyCopy) {
    const std::string game = "game_orphan";
    const std::string marker = "orphan-marker-" + std::to_string(::getpid());
    // The game and a child it leaves in its session, both named by the marker.
    const std::string python =
        "#!/usr/bin/python3\nimport subprocess, sys, time\n"
        "subprocess.Popen([sys.executable, '-c', 'import time; time.sleep(300)', '" +
        marker + "-child'])\nprint('started', flush=True)\ntime.sleep(300)\n";
    // The file is named by the marker too: another run of this test beside
    // this one has games of its own.
    const std::string script = marker + ".py";
    install_script(game, script, python);
    if (HasFatalFailure()) return;
    const auto game_sockets = [&] {
        std::size_t count = 0;
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        for (const auto& entry : fs::directory_iterator(runtime))
            if (entry.path().filename().string().starts_with("vantor-game-")) ++count;
        return count;
    };
    const auto until = [](auto done) {
        for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(10ms);
        return done();
    };
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_EQ(problem_of(act(game, "play")), "");
        ASSERT_TRUE(daemon().until(
            game, [](const json::Value& item) { return LiveDaemon::text_of(&item, "launch") == "running"; }, 10s));
        ASSERT_TRUE(until([&] { return processes_with(marker + "-child").size() == 1; }));
        // The game, and its job's first process, which names it.
        EXPECT_EQ(processes_with(script).size(), 2u);
        EXPECT_EQ(game_sockets(), 1u);
        daemon().kill_now();
        // The game and its child go with the daemon.
        EXPECT_TRUE(until([&] { return processes_with(script).empty(); }));
        EXPECT_TRUE(until([&] { return processes_with(marker + "-child").empty(); }));
        ASSERT_TRUE(daemon().start_signed_in());
        EXPECT_EQ(game_sockets(), 0u);
        daemon().watch_library();
        EXPECT_TRUE(daemon().until(
            game, [](const json::Value& item) { return LiveDaemon::text_of(&item, "launch") == "idle"; }, 10s));
    }
}

// A store download ends with a crashed daemon as it does at the daemon's
// shutdown, with what it started: the library never shows idle a game that
// still runs, and Play starts the one copy.
TEST_F(Launch, APlainGameEndsWithACrashedDaemonAndTheNextOneStartsTheOnlyCopy) {
    install("game_sleeper", {{"Game.exe", game_binary("SLEEPER")}});
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_EQ(problem_of(act("game_sleeper", "play")), "");
        ASSERT_TRUE(daemon().until(
            "game_sleeper", [](const json::Value& item) { return LiveDaemon::text_of(&item, "launch") == "running"; },
            10s));
        const auto started = events("game_started", "game_sleeper");
        ASSERT_EQ(started.size(), static_cast<std::size_t>(round + 1));
        const std::string pid = started.back().substr(started.back().find("pid=") + 4);
        const std::string session = pid.substr(0, pid.find(' '));
        // The job's first process, the game and its child, in a session of
        // their own, and no earlier copy.
        const std::string members = "pgrep -r RSD -s " + session + " | wc -l";
        (void)testing::eventually([&] { return run_text(members) == "3\n"; });
        EXPECT_EQ(run_text(members), "3\n");
        daemon().kill_now();
        for (int i = 0; i < 200 && !run_text("pgrep -r RSD -s " + session).empty(); ++i)
            std::this_thread::sleep_for(10ms);
        EXPECT_EQ(run_text("pgrep -r RSD -s " + session), "");
        ASSERT_TRUE(daemon().start_signed_in());
        daemon().watch_library();
        EXPECT_TRUE(daemon().until(
            "game_sleeper", [](const json::Value& item) { return LiveDaemon::text_of(&item, "launch") == "idle"; },
            10s));
    }
}

// Whether the system gives games a PID namespace of their own, or refuses
// it (the daemon started where the kernel refuses new namespaces).
enum class Namespaces { given, refused };

class GameJobs : public Launch, public ::testing::WithParamInterface<Namespaces> {
protected:
    void SetUp() override {
        Launch::SetUp();
        if (GetParam() == Namespaces::refused) ::setenv("VANTOR_TEST_DAEMON_THROUGH", VANTOR_NO_NAMESPACES, 1);
        // The unprivileged run says which user it is meant to be.
        if (const char* uid = std::getenv("VANTOR_TEST_UID")) {
            ASSERT_EQ(std::to_string(::geteuid()), uid);
        }
    }
    void TearDown() override { ::unsetenv("VANTOR_TEST_DAEMON_THROUGH"); }

    // The daemon, started afresh (signed in, its library watched) with these
    // limits of open descriptors, as a desktop session gives its programs.
    void start_limited(std::uint64_t soft, std::uint64_t hard) {
        if (daemon_) {
            daemon_->stop();
        } else {
            daemon_.emplace(standin_, data_);
            daemon_->seed_session();
        }
        daemon_->limit_open_files(soft, hard);
        ASSERT_TRUE(daemon_->start_signed_in());
        daemon_->watch_library();
    }
    // A hosted program release of `game` that asks its host's status over
    // and over, every 10 ms, installed.
    void install_looper(const std::string& game) {
        const std::string program = testing::base64(game_binary("LOOPER"));
        standin_.call("POST", "/store/release/script",
                      R"({"game":")" + game + R"(","kind":"program","origin":")" + standin_.origin() +
                          R"(","files_base64":{"app/game.exe":")" + program + "\"}}");
        ASSERT_EQ(problem_of(
                      daemon().request(R"({"install":{"game_id":")" + game + R"(","title":"Looper","artwork":null}})")),
                  "");
        auto installed = daemon().until_status(game, {"complete", "failed", "paused"});
        ASSERT_TRUE(installed);
        ASSERT_EQ(LiveDaemon::text_of(&*installed, "status"), "complete");
    }
    // The looper's asks so far: when each began (ms of the system clock) and
    // its answer.
    struct Ask {
        long long at = 0;
        std::string answer;
    };
    std::vector<Ask> asks_of(const std::string& game) const {
        std::vector<Ask> out;
        std::istringstream lines(testing::read_file(game_log(game)));
        for (std::string line; std::getline(lines, line);) {
            const auto space = line.find(" answer=");
            if (!line.starts_with("at=") || space == std::string::npos) continue;
            out.push_back({std::stoll(line.substr(3, space - 3)), testing::from_hex(line.substr(space + 8))});
        }
        return out;
    }
    // Whether an ask of the looper that began at `since` or later was
    // answered with the status, within 10 s.
    bool answered_since(const std::string& game, long long since) const {
        return testing::eventually(
            [&] {
                return std::ranges::any_of(asks_of(game), [&](const Ask& ask) {
                    return ask.at >= since && ask.answer.starts_with("HTTP/1.1 200 OK");
                });
            },
            10s);
    }
    static long long wall_ms() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
    // A Python game of `children` sleeps named `marker`-child, which kills
    // its init once `go` exists.
    static std::string brood(const std::string& marker, const fs::path& go, int children) {
        return "#!/usr/bin/python3\nimport os, time\n"
               "for _ in range(" +
               std::to_string(children) + "):\n    os.posix_spawn('/bin/sleep', ['" + marker +
               "-child', '300'], os.environ)\n"
               "print('up', flush=True)\n"
               "while not os.path.exists(" +
               json::to_text(json::Value(go.string())) +
               "):\n    time.sleep(0.002)\n"
               "os.kill(os.getppid(), 9)\n"
               "time.sleep(300)\n";
    }

    // The game log's lines, once `done` holds of them, within 20 s.
    std::vector<std::string> log_lines(const std::string& game, const std::function<bool(const std::string&)>& done) {
        std::vector<std::string> lines;
        for (int i = 0; i < 2000; ++i) {
            lines.clear();
            std::istringstream text(testing::read_file(game_log(game)));
            for (std::string line; std::getline(text, line);) lines.push_back(line);
            std::string joined;
            for (const auto& line : lines) joined += line + "\n";
            if (done(joined)) break;
            std::this_thread::sleep_for(10ms);
        }
        return lines;
    }
};

bool gone_within(const std::string& marker, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!processes_with(marker).empty()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// A game's child starts two more, one of which leaves for a session of its
// own (and knocks at the daemon's socket from there), the other for a group
// of its own. All of them end when the game's own process does, when "Stop"
// is pressed and when the daemon is killed; the one that left its session
// is refused by the daemon's socket all the same.
TEST_P(GameJobs, EverythingAGameStartedEndsWithItWithItsStopAndWithTheDaemon) {
    daemon();
    const std::string marker = "job-marker-" + std::to_string(::getpid());
    const fs::path trigger = home_.path() / "end-game";
    const std::string code = "import os, subprocess, sys, time\n" + testing::knock_function() +
                             "name, code = sys.argv[1], sys.argv[2]\n"
                             "kind = name.rsplit('-', 1)[1]\n"
                             "if kind == 'child':\n"
                             "    for other in ('setsid', 'setpgid'):\n"
                             "        subprocess.Popen([sys.executable, '-c', code, name[:-5] + other, code])\n"
                             "if kind == 'setsid':\n"
                             "    os.setsid()\n"
                             "    " +
                             testing::knock_call(desktop_knock("desktop")) + "\n    " +
                             testing::knock_call({.path_env = "VANTOR_PLAYER_HOST_SOCKET",
                                                  .request = "GET /v1/status HTTP/1.1\r\nHost: game\r\n\r\n",
                                                  .tag = "host"}) +
                             "\n"
                             "if kind == 'setpgid':\n"
                             "    os.setpgid(0, 0)\n"
                             "print('up ' + kind, flush=True)\n"
                             "time.sleep(300)\n";
    const std::string python =
        "#!/usr/bin/python3\nimport os, subprocess, sys, time\ncode = " + json::to_text(json::Value(code)) +
        "\nsubprocess.Popen([sys.executable, '-c', code, '" + marker + "-child', code])\nwhile not os.path.exists(" +
        json::to_text(json::Value(trigger.string())) + "):\n    time.sleep(0.02)\n";
    const std::string game = "game_jobs";
    install_script(game, "jobs.py", python);
    if (HasFatalFailure()) return;
    for (const std::string end : {"exit", "stop", "daemon"}) {
        SCOPED_TRACE(end);
        fs::remove(trigger);
        std::ofstream(game_log(game), std::ios::trunc).close();
        ASSERT_EQ(problem_of(act(game, "play")), "");
        ASSERT_TRUE(daemon().until(
            game, [](const json::Value& item) { return LiveDaemon::text_of(&item, "launch") == "running"; }, 10s));
        const auto lines = log_lines(game, [](const std::string& text) {
            return text.find("up child") != std::string::npos && text.find("up setsid") != std::string::npos &&
                   text.find("up setpgid") != std::string::npos;
        });
        const auto processes = processes_with(marker);
        ASSERT_EQ(processes.size(), 3u);
        if (GetParam() == Namespaces::given) {
            // The game runs as the daemon's user, in a namespace that maps
            // every id or, for a user's daemon, only its own.
            EXPECT_EQ(testing::id_map(processes[0], "uid_map"), testing::own_id_map(::geteuid()));
            EXPECT_EQ(testing::id_map(processes[0], "gid_map"), testing::own_id_map(::getegid()));
            EXPECT_EQ(testing::id_map(processes[0], "setgroups"), ::geteuid() == 0 ? "allow" : "deny");
        }
        std::string text;
        for (const auto& line : lines) text += line + "\n";
        const auto desktop = testing::knocks_in(text, "desktop");
        const auto host = testing::knocks_in(text, "host");
        ASSERT_EQ(desktop.size(), 1u) << text;
        ASSERT_EQ(host.size(), 1u) << text;
        if (GetParam() == Namespaces::given) {
            EXPECT_EQ(desktop[0].outcome, testing::KnockOutcome::refused) << "the daemon's socket: " << desktop[0];
            EXPECT_EQ(host[0].outcome, testing::KnockOutcome::answered) << "the game's own host: " << host[0];
            EXPECT_TRUE(host[0].answer.starts_with("HTTP/1.1 200 OK\r\n")) << host[0];
        } else {
            // Where the system has no namespaces for games, a process that
            // leaves the game's session is still below the daemon, its
            // reaper: the daemon's socket refuses it. Its host cannot tell
            // it from another process and refuses it too.
            EXPECT_EQ(desktop[0].outcome, testing::KnockOutcome::refused) << "the daemon's socket: " << desktop[0];
            EXPECT_EQ(host[0].outcome, testing::KnockOutcome::refused) << host[0];
        }
        if (end == "exit") {
            std::ofstream(trigger).put('x');
        } else if (end == "stop") {
            ASSERT_EQ(problem_of(act(game, "stop")), "");
        } else {
            daemon().kill_now();
        }
        EXPECT_TRUE(gone_within(marker, 2s));
        if (end != "daemon") {
            EXPECT_TRUE(daemon().until(
                game, [](const json::Value& item) { return LiveDaemon::text_of(&item, "launch") == "idle"; }, 10s));
        }
    }
    if (GetParam() == Namespaces::given) {
        EXPECT_NE(diagnostics().find("game_peer_refused"), std::string::npos) << diagnostics();
    }
    ASSERT_TRUE(daemon().start_signed_in());
    std::size_t said = 0;
    for (auto at = diagnostics().find("game_namespaces_refused"); at != std::string::npos;
         at = diagnostics().find("game_namespaces_refused", at + 1))
        ++said;
    // Said once by the daemon that met the refusal.
    EXPECT_EQ(said, GetParam() == Namespaces::refused ? 1u : 0u) << diagnostics();
}

// A process of the game that connects to the daemon's socket and ends at
// once, leaving the connection to its parent, is no process the daemon can
// tell from the game: it is refused every time.
TEST_P(GameJobs, AConnectionWhosePeerLeftAtOnceIsRefused) {
    daemon();
    auto at = desktop_knock();
    at.connect_in_child = true;
    at.timeout_seconds = 5;
    constexpr std::size_t kKnocks = 300;
    const std::string python = "#!/usr/bin/python3\nimport os, time\n" + testing::knock_function() + "for _ in range(" +
                               std::to_string(kKnocks) + "):\n    " + testing::knock_call(at) + "\ntime.sleep(300)\n";
    const std::string game = "game_forker";
    install_script(game, "forker.py", python);
    if (HasFatalFailure()) return;
    ASSERT_EQ(problem_of(act(game, "play")), "");
    const auto knocks = knocks_of(game, "knock", kKnocks);
    ASSERT_EQ(knocks.size(), kKnocks);
    for (std::size_t i = 0; i < knocks.size(); ++i) {
        ASSERT_EQ(knocks[i].outcome, testing::KnockOutcome::refused) << "knock " << i << ": " << knocks[i];
    }
    EXPECT_NE(diagnostics().find("game_peer_refused"), std::string::npos) << diagnostics();
    EXPECT_EQ(problem_of(daemon().request(R"("status")")), "");
    EXPECT_EQ(problem_of(act(game, "stop")), "");
    // Said within a bound: a few peers by their number an interval, the
    // rest as a count (at the latest when the daemon stops).
    daemon_->stop();
    const std::string log = diagnostics();
    std::size_t named = 0;
    std::uint64_t counted = 0;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(" game_peer_refused ") != std::string::npos) ++named;
        if (const auto where = line.find(" game_peers_refused count="); where != std::string::npos)
            counted += std::stoull(line.substr(where + 26));
    }
    EXPECT_GE(named, 1u);
    EXPECT_LE(named, 3 * 8u) << log;
    EXPECT_EQ(named + counted, kKnocks) << log;
}

// Where a game can reach its init (no namespace), it may kill it, stop it
// or trace it: the game's job ends all the same, the daemon as the reaper of
// what the init left, and nothing of it is left. Under a namespace the init
// is out of its reach, which the other tests show.
TEST_P(GameJobs, AGameThatStopsKillsOrTracesItsInitLeavesNothing) {
    if (GetParam() == Namespaces::given) GTEST_SKIP() << "the init of a namespace is out of its game's reach";
    daemon();
    const std::string marker = "init-attack-" + std::to_string(::getpid());
    // The daemon sees a killed init at once, unless it is busy: the game's
    // child kills it while the daemon serves the game's request, whose
    // platform call the stand-in holds, so that the knock comes before the end.
    const fs::path go = home_.path() / "kill-go";
    const std::string held_request =
        testing::operation_request("join_world", "JoinWorldRequest", "world_id: \"w-1\"", "key-held", "requests.proto");
    const std::string held_path = "/v1/games/game_attack_kill/worlds/w-1:join";
    struct Case {
        std::string name;
        std::string attack;
    } cases[] = {
        {"kill", "while not os.path.exists(" + json::to_text(json::Value(go.string())) +
                     "):\n    time.sleep(0.001)\n"
                     "os.kill(init, 9)"},
        {"stop", "os.kill(init, 19)"},
        {"trace", "print(trace(init), flush=True)"},
    };
    // The calls of the held path the stand-in has seen.
    const auto held_calls = [&] {
        std::size_t count = 0;
        if (auto log = json::parse_content(standin_.call("GET", "/session/log", "")))
            for (const auto& call : log->as_array())
                if (LiveDaemon::text_of(&call, "path") == held_path) ++count;
        return count;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An ordinary user's game may not trace its init.
        const bool may = c.name != "trace" || ::geteuid() == 0;
        // The game's child in a session of its own attacks the init and
        // knocks right after, on a socket it handed to this test first:
        // what its connection got is read here, though the daemon, which
        // ends the game at once, may end the child the moment it connected.
        const testing::HandedSockets handed(home_.path() / (c.name + "-handed"));
        ASSERT_TRUE(handed.bound()) << handed.path();
        const std::string child =
            "import ctypes, errno, os, socket, sys, time\n"
            "def trace(pid):\n"
            "    libc = ctypes.CDLL(None, use_errno=True)\n"
            "    if libc.ptrace(16, pid, None, None) != 0:\n"
            "        return 'attach=' + errno.errorcode.get(ctypes.get_errno(), '?')\n"
            "    return 'attach=ok'\n"
            "init = int(sys.argv[2])\n"
            "held = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)\n" +
            testing::hand_over_call("held", handed.path()) + "\n" + c.attack +
            "\ntry:\n    held.connect(bytes.fromhex('" + testing::to_hex(desktop_knock().path) +
            "'))\nexcept OSError:\n    pass\ntime.sleep(300)\n";
        // For the kill, the game's own request is held while its child acts.
        const std::string hold =
            c.name == "kill" ? "import socket\nheld = socket.socket(socket.AF_UNIX)\n"
                               "held.connect(os.environ['VANTOR_PLAYER_HOST_SOCKET'])\nheld.sendall(bytes.fromhex('" +
                                   held_request + "'))\n"
                             : "";
        const std::string python = "#!/usr/bin/python3\nimport os, subprocess, sys, time\n" + hold +
                                   "subprocess.Popen([sys.executable, '-c', " + json::to_text(json::Value(child)) +
                                   ", '" + marker +
                                   "-left', str(os.getppid())], start_new_session=True)\ntime.sleep(300)\n";
        const std::string game = "game_attack_" + c.name;
        // Named apart from another run of the test beside it.
        const std::string script = marker + "-" + c.name + ".py";
        install_script(game, script, python);
        if (HasFatalFailure()) return;
        // The daemon may end the child between its attack and its connect:
        // another play then, until one knock came (or five plays saw none).
        std::vector<testing::Knock> knocks;
        for (int attempt = 0; attempt < 5 && knocks.empty(); ++attempt) {
            fs::remove(go);
            const std::size_t held_before = held_calls();
            if (c.name == "kill")
                standin_.call("POST", "/session/answer",
                              R"({"path": ")" + held_path + R"(", "status": 503, "body_hex": "", "delay_ms": 3000})");
            auto answer = act(game, "play");
            ASSERT_EQ(problem_of(answer), "");
            if (c.name == "kill") {
                ASSERT_TRUE(testing::eventually([&] { return held_calls() > held_before; }, 10s))
                    << "the game's request did not reach the platform";
                std::ofstream(go).put('x');
            }
            const platform::UniqueFd held(handed.take(10s));
            ASSERT_TRUE(held) << "the child never handed its socket over";
            // Its connection, or its end before it.
            EXPECT_TRUE(testing::eventually(
                [&] { return testing::connected(held.get()) || processes_with(marker + "-left").empty(); }));
            const auto knock = testing::knock_over(held.get(), desktop_knock().request, 20s);
            if (knock.outcome != testing::KnockOutcome::never_connected) knocks.push_back(knock);
            if (!may) {
                // The attack fails and the game runs on: its child's knock came.
                EXPECT_NE(knock.outcome, testing::KnockOutcome::never_connected) << knock;
                EXPECT_EQ(
                    log_lines(game, [](const std::string& text) { return text.find("attach=") != std::string::npos; })
                        .back(),
                    "attach=EPERM");
                EXPECT_EQ(problem_of(act(game, "stop")), "");
            }
            EXPECT_TRUE(daemon().until(
                game, [](const json::Value& item) { return LiveDaemon::text_of(&item, "launch") == "idle"; }, 10s,
                answer.find("library")->find("revision")->as_number().u));
            EXPECT_TRUE(gone_within(marker, 3s)) << processes_with(marker).size() << " left";
            EXPECT_TRUE(gone_within(script, 1s));
        }
        ASSERT_EQ(knocks.size(), 1u) << "the child never knocked after the attack";
        EXPECT_EQ(knocks[0].outcome, testing::KnockOutcome::refused) << knocks[0];
    }
    EXPECT_NE(diagnostics().find("game_peer_refused"), std::string::npos) << diagnostics();
}

// What the fallback can still leave: a game that kills its init and then the
// daemon (its own user may). The next daemon, unless it runs as root, ends
// every process the crashed daemon saw of the game, wherever it went, with
// what they started; what was born, left the session and lost its parent
// after the daemon's last look (about every 100 ms) is left, and measured:
// how many such processes outlived the next daemon's start, and whether
// that daemon answered their knocks.
TEST_P(GameJobs, AFallbackGameThatOutrunsTheDaemonLeavesOnlyWhatLeftItsSession) {
    if (GetParam() == Namespaces::given) GTEST_SKIP() << "the init of a namespace is out of its game's reach";
    daemon();
    const std::string marker = "outrun-" + std::to_string(::getpid());
    const fs::path go = home_.path() / "outrun-go";
    const fs::path knocked = home_.path() / "outrun-knocks";
    const std::string late = knocking_forever(knocked, "late");
    const std::string python = "#!/usr/bin/python3\nimport os, signal, subprocess, sys, time\n" +
                               std::string(kStopWholly) +
                               "subprocess.Popen([sys.executable, '-c', 'import time; time.sleep(300)', '" + marker +
                               "-left'], start_new_session=True)\n" +
                               "subprocess.Popen([sys.executable, '-c', 'import time; time.sleep(300)', '" + marker +
                               "-kept'])\n"
                               "print('up', flush=True)\n"
                               "while not os.path.exists(" +
                               json::to_text(json::Value(go.string())) +
                               "):\n    time.sleep(0.001)\n"
                               "init = os.getppid()\n"
                               "daemon = int(open('/proc/%d/stat' % init).read().rsplit(')', 1)[1].split()[1])\n"
                               "late = [sys.executable, '-c', " +
                               json::to_text(json::Value(late)) + ", '" + marker +
                               "-late']\n"
                               "# Born and away at once: a session of its own, its parent gone.\n"
                               "middle = os.fork()\n"
                               "if middle == 0:\n"
                               "    os.setsid()\n"
                               "    if os.fork() == 0:\n"
                               "        os.execv(sys.executable, late)\n"
                               "    os._exit(0)\n"
                               "os.waitpid(middle, 0)\n"
                               // Held still, the daemon cannot end the game on its init's death
                               // before it is killed itself.
                               "stop_wholly(daemon)\n"
                               "os.kill(init, 9)\n"
                               "while os.getppid() == init:\n    pass\n"
                               "os.kill(daemon, 9)\n"
                               "time.sleep(300)\n";
    const std::string game = "game_outrun";
    install_script(game, marker + ".py", python);
    if (HasFatalFailure()) return;
    ASSERT_EQ(problem_of(act(game, "play")), "");
    log_lines(game, [](const std::string& text) { return text.find("up") != std::string::npos; });
    for (int i = 0; i < 500 && processes_with(marker).size() < 4; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(processes_with(marker).size(), 4u);  // the init, the game and its two children
    // The daemon has looked at all of them: the record names the three beside the init.
    (void)seen_in_record(data_ / "game-sessions", 3);
    std::ofstream(go).put('x');
    ASSERT_TRUE(daemon_->wait_exit(5s)) << "the game did not kill the daemon";
    for (int i = 0; i < 500 && processes_with(marker + "-late").empty(); ++i) std::this_thread::sleep_for(10ms);
    const auto born = processes_with(marker + "-late").size();
    ASSERT_TRUE(daemon().start_signed_in());
    const auto before = testing::read_file(knocked).size();
    // A root daemon's game may have written the lines of what it saw: under
    // it they end nothing.
    if (::geteuid() != 0) {
        EXPECT_TRUE(gone_within(marker + ".py", 2s));
        EXPECT_TRUE(gone_within(marker + "-kept", 2s));
        EXPECT_TRUE(gone_within(marker + "-left", 2s)) << "a process the daemon saw, which left the session, is left";
    }
    // Its knocks of the next half second, once there are three.
    std::vector<testing::Knock> knocks;
    for (int i = 0; i < 200 && knocks.size() < 3 && !processes_with(marker + "-late").empty(); ++i) {
        knocks = testing::knocks_in(testing::read_file(knocked).substr(before), "late");
        std::this_thread::sleep_for(10ms);
    }
    const auto left = processes_with(marker + "-late");
    const auto answered = std::ranges::count_if(
        knocks, [](const testing::Knock& knock) { return knock.outcome == testing::KnockOutcome::answered; });
    std::printf(
        "fallback: of %zu process born and escaped after the daemon's last look, %zu outlived the next "
        "daemon's start; %zd of its %zu knocks there were answered\n",
        born, left.size(), answered, knocks.size());
    for (const pid_t pid : left) testing::signal_found(pid, SIGKILL, running_with(marker + "-late"));
    for (const pid_t pid : processes_with(marker)) testing::signal_found(pid, SIGKILL, running_with(marker));
}

// Without a namespace a game may stop its first process, which then cannot
// end it: the daemon ends the game and everything seen of it at once.
TEST_P(GameJobs, AFallbackGameThatStopsItsInitIsIdleAtOnce) {
    if (GetParam() == Namespaces::given) GTEST_SKIP() << "the init of a namespace is out of its game's reach";
    daemon();
    const std::string marker = "stopper-" + std::to_string(::getpid());
    const fs::path go = home_.path() / "stopper-go";
    const std::string python =
        "#!/usr/bin/python3\nimport os, signal, subprocess, sys, time\n"
        "subprocess.Popen([sys.executable, '-c', 'import time; time.sleep(300)', '" +
        marker + "-left'], start_new_session=True)\nprint('up', flush=True)\nwhile not os.path.exists(" +
        json::to_text(json::Value(go.string())) +
        "):\n    time.sleep(0.002)\nos.kill(os.getppid(), signal.SIGSTOP)\ntime.sleep(300)\n";
    const std::string game = "game_stopper";
    install_script(game, marker + ".py", python);
    if (HasFatalFailure()) return;
    auto answer = act(game, "play");
    ASSERT_EQ(problem_of(answer), "");
    log_lines(game, [](const std::string& text) { return text.find("up") != std::string::npos; });
    ASSERT_TRUE(daemon().until(
        game, [](const json::Value& item) { return LiveDaemon::text_of(&item, "launch") == "running"; }, 10s));
    for (int i = 0; i < 500 && processes_with(marker).size() < 3; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(processes_with(marker).size(), 3u);  // the init, the game and its child
    const auto asked = std::chrono::steady_clock::now();
    std::ofstream(go).put('x');
    // The game alone would sleep five minutes more: idle within seconds is
    // the daemon's doing. The span itself is said, not held to, since other
    // work on the machine stretches it (the journal's save, a busy core).
    ASSERT_TRUE(daemon().until(
        game, [](const json::Value& item) { return LiveDaemon::text_of(&item, "launch") == "idle"; }, 10s));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
    // Half a second of real time, which busy loops beside the daemon stretch:
    // there the span is said, not held to.
    if (testing::under_load())
        std::printf("under load: idle %lld ms after the game stopped its init\n", static_cast<long long>(took.count()));
    else
        EXPECT_LE(took.count(), 500) << "idle " << took.count() << " ms after the game stopped its init";
    EXPECT_TRUE(gone_within(marker, 5s)) << processes_with(marker).size() << " left";
}

// A game without a namespace whose child leaves for a session of its own,
// starts a grandchild there and exits, the grandchild orphaned to the init,
// and which kills its init once the grandchild has knocked at the daemon's
// socket: the grandchild came to the daemon as an orphan, born after the
// game's start, and ends with the game, so that nothing of it runs once the
// game is idle, after the daemon's exit or after its next start, and none
// of its knocks is answered. Ten plays.
TEST_P(GameJobs, AFallbackGamesGrandchildInASessionOfItsOwnEndsWithItsKilledInit) {
    if (GetParam() == Namespaces::given) GTEST_SKIP() << "the init of a namespace is out of its game's reach";
    daemon();
    const std::string marker = "grandchild-" + std::to_string(::getpid());
    const fs::path knocked = home_.path() / "grandchild-knocks";
    const std::string grandchild = knocking_forever(knocked, "grand");
    // The game kills its init once the grandchild's first knock is out.
    const std::string python =
        "#!/usr/bin/python3\nimport os, sys, time\n"
        "path = " +
        json::to_text(json::Value(knocked.string())) +
        "\n"
        "def size():\n    return os.path.getsize(path) if os.path.exists(path) else 0\n"
        "before = size()\n"
        "init = os.getppid()\n"
        "middle = os.fork()\n"
        "if middle == 0:\n"
        "    os.setsid()\n"
        "    if os.fork() == 0:\n"
        "        os.execv(sys.executable, [sys.executable, '-c', " +
        json::to_text(json::Value(grandchild)) + ", '" + marker +
        "-grand'])\n"
        "    os._exit(0)\n"
        "os.waitpid(middle, 0)\n"
        "while size() <= before:\n    time.sleep(0.001)\n"
        "os.kill(init, 9)\n"
        "time.sleep(300)\n";
    const std::string game = "game_grandchild";
    install_script(game, marker + ".py", python);
    if (HasFatalFailure()) return;
    int left = 0;
    for (int play = 0; play < 10; ++play) {
        SCOPED_TRACE(play);
        auto answer = act(game, "play");
        ASSERT_EQ(problem_of(answer), "");
        ASSERT_TRUE(daemon().until(
            game, [](const json::Value& item) { return LiveDaemon::text_of(&item, "launch") == "idle"; }, 10s,
            answer.find("library")->find("revision")->as_number().u));
        if (!gone_within(marker, 2s)) ++left;
        for (const pid_t pid : processes_with(marker)) testing::signal_found(pid, SIGKILL, running_with(marker));
    }
    EXPECT_EQ(left, 0) << "of 10 plays, " << left << " left the grandchild running 2 s after the game was idle";
    daemon_->stop();
    EXPECT_TRUE(processes_with(marker).empty()) << "after the daemon's exit";
    ASSERT_TRUE(daemon().start_signed_in());
    EXPECT_TRUE(processes_with(marker).empty()) << "after the next start";
    // Each play's grandchild knocked at least once, while its game ran.
    const auto knocks = testing::knocks_in(testing::read_file(knocked), "grand");
    EXPECT_GE(knocks.size(), 10u) << "the grandchildren's knocks did not arrive";
    for (const auto& knock : knocks) EXPECT_NE(knock.outcome, testing::KnockOutcome::answered) << knock;
}

// A game without a namespace with 300 children, the last born last, that
// kills its init and then the daemon: the record names every one of them,
// and the next daemon serves none (and, unless it runs as root, ends them).
TEST_P(GameJobs, AFallbackGameOfThreeHundredProcessesLeavesNothingServedAfterTheCrash) {
    if (GetParam() == Namespaces::given) GTEST_SKIP() << "the init of a namespace is out of its game's reach";
    daemon();
    const std::string marker = "crowd-" + std::to_string(::getpid());
    const fs::path go = home_.path() / "crowd-go";
    const fs::path knocked = home_.path() / "crowd-knocks";
    const std::string last = knocking_forever(knocked, "last", "print('up last', flush=True)\n");
    // Small children: a shell each, waiting on its input, which the game holds.
    const std::string python = "#!/usr/bin/python3\nimport os, signal, subprocess, sys, time\n" +
                               std::string(kStopWholly) + "crowd = [subprocess.Popen(['/bin/sh', '-c', 'read x', '" +
                               marker +
                               "-child'], stdin=subprocess.PIPE) for _ in range(299)]\n"
                               "subprocess.Popen([sys.executable, '-c', " +
                               json::to_text(json::Value(last)) + ", '" + marker +
                               "-last'])\n"
                               "while not os.path.exists(" +
                               json::to_text(json::Value(go.string())) +
                               "):\n    time.sleep(0.002)\n"
                               "init = os.getppid()\n"
                               "daemon = int(open('/proc/%d/stat' % init).read().rsplit(')', 1)[1].split()[1])\n"
                               // Held still, the daemon cannot end the game on its init's death
                               // before it is killed itself.
                               "stop_wholly(daemon)\n"
                               "os.kill(init, 9)\n"
                               "while os.getppid() == init:\n    pass\n"
                               "os.kill(daemon, 9)\n"
                               "time.sleep(300)\n";
    const std::string game = "game_crowd";
    install_script(game, marker + ".py", python);
    if (HasFatalFailure()) return;
    ASSERT_EQ(problem_of(act(game, "play")), "");
    (void)testing::eventually([&] { return testing::read_file(knocked).find("up last") != std::string::npos; });
    // The init, the game, its 299 shells and the last.
    (void)testing::eventually([&] { return processes_with(marker).size() >= 302; });
    ASSERT_EQ(processes_with(marker).size(), 302u);
    EXPECT_GE(seen_in_record(data_ / "game-sessions", 301), 301u);
    std::ofstream(go).put('x');
    ASSERT_TRUE(daemon_->wait_exit(5s)) << "the game did not kill the daemon";
    const auto before = testing::read_file(knocked).size();
    ASSERT_TRUE(daemon().start_signed_in());
    if (::geteuid() != 0) {
        EXPECT_TRUE(gone_within(marker, 5s)) << processes_with(marker).size() << " left";
    }
    std::vector<testing::Knock> knocks;
    (void)testing::eventually(
        [&] {
            knocks = testing::knocks_in(testing::read_file(knocked).substr(before), "last");
            return knocks.size() >= 3 || processes_with(marker + "-last").empty();
        },
        5s);
    for (const auto& knock : knocks) EXPECT_NE(knock.outcome, testing::KnockOutcome::answered) << knock;
    if (::geteuid() == 0) {
        EXPECT_GE(knocks.size(), 3u) << "the last child's knocks did not arrive";
    }
    for (const pid_t pid : processes_with(marker)) ::kill(pid, SIGKILL);
}

// A game without a namespace whose one process has 2,000 children, a list
// the kernel gives a page at a time, and which kills its init: the game's
// end ends every one of them, so that nothing of it runs 2 s after the game
// is idle.
TEST_P(GameJobs, AFallbackGameOfTwoThousandChildrenThatKillsItsInitLeavesNothing) {
    if (GetParam() == Namespaces::given) GTEST_SKIP() << "the init of a namespace is out of its game's reach";
    daemon();
    const std::string marker = "brood-" + std::to_string(::getpid());
    const fs::path go = home_.path() / "brood-go";
    constexpr int kChildren = 2000;
    // Small children: each a sleep named by the marker.
    const std::string python =
        "#!/usr/bin/python3\nimport os, time\n"
        "for _ in range(" +
        std::to_string(kChildren) + "):\n    os.posix_spawn('/bin/sleep', ['" + marker +
        "-child', '300'], os.environ)\n"
        "print('up', flush=True)\n"
        "while not os.path.exists(" +
        json::to_text(json::Value(go.string())) +
        "):\n    time.sleep(0.002)\n"
        "os.kill(os.getppid(), 9)\n"
        "time.sleep(300)\n";
    const std::string game = "game_brood";
    install_script(game, marker + ".py", python);
    if (HasFatalFailure()) return;
    auto answer = act(game, "play");
    ASSERT_EQ(problem_of(answer), "");
    log_lines(game, [](const std::string& text) { return text.find("up") != std::string::npos; });
    // The init, the game and its children.
    (void)testing::eventually([&] { return processes_with(marker).size() >= kChildren + 2; }, 20s);
    ASSERT_EQ(processes_with(marker).size(), kChildren + 2u);
    std::ofstream(go).put('x');
    EXPECT_TRUE(daemon().until(
        game, [](const json::Value& item) { return LiveDaemon::text_of(&item, "launch") == "idle"; }, 20s,
        answer.find("library")->find("revision")->as_number().u));
    EXPECT_TRUE(gone_within(marker, 2s)) << processes_with(marker).size() << " left 2 s after the game was idle";
    for (const pid_t pid : processes_with(marker)) testing::signal_found(pid, SIGKILL, running_with(marker));
}

// The same game under the limits a desktop session gives its programs (a
// soft limit of 1,024, and a hard one as low), beside a hosted game that
// asks its Player Host throughout: the daemon runs with its hard limit, the
// game's end ends every one of its children, more than it may hold
// descriptors of at once, and the hosted game lives on, answered after it.
TEST_P(GameJobs, AFallbackGameOfTwoThousandChildrenEndsWhollyUnderADesktopsLimitBesideAnAskingGame) {
    if (GetParam() == Namespaces::given) GTEST_SKIP() << "the init of a namespace is out of its game's reach";
    const std::uint64_t hard = testing::own_open_files().hard;
    constexpr int kChildren = 2000;
    const std::string marker = "brood-" + std::to_string(::getpid());
    const fs::path go = home_.path() / "brood-go";
    const std::string game = "game_brood";
    const std::string looper = "game_looper";
    struct Case {
        std::uint64_t soft;
        std::uint64_t hard;
    };
    const Case cases[] = {{1024, hard}, {1024, 1024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.soft) + ":" + std::to_string(c.hard));
        start_limited(c.soft, c.hard);
        if (HasFatalFailure()) return;
        EXPECT_EQ(testing::open_files_of(daemon().pid()), (testing::OpenFiles{c.hard, c.hard}));
        if (c.hard == 1024) {
            // Its children outnumber what the daemon may hold open.
            EXPECT_GT(static_cast<std::uint64_t>(kChildren), c.hard);
        }
        if (&c == &cases[0]) {
            install_looper(looper);
            install_script(game, marker + ".py", brood(marker, go, kChildren));
            if (HasFatalFailure()) return;
        }
        fs::remove(go);
        const std::size_t stopped = events("game_stopped", looper).size();
        const std::size_t log_from = diagnostics().size();
        ASSERT_EQ(problem_of(act(looper, "play")), "");
        const long long played = wall_ms();
        ASSERT_TRUE(answered_since(looper, played)) << "the looper was never answered";
        auto answer = act(game, "play");
        ASSERT_EQ(problem_of(answer), "");
        // The init, the game and its children.
        (void)testing::eventually([&] { return processes_with(marker).size() >= kChildren + 2; }, 20s);
        ASSERT_EQ(processes_with(marker).size(), kChildren + 2u);
        std::ofstream(go).put('x');
        EXPECT_TRUE(daemon().until(
            game, [](const json::Value& item) { return LiveDaemon::text_of(&item, "launch") == "idle"; }, 20s,
            answer.find("library")->find("revision")->as_number().u));
        const long long ended = wall_ms();
        EXPECT_TRUE(gone_within(marker, 2s)) << processes_with(marker).size() << " left 2 s after the game was idle";
        for (const pid_t pid : processes_with(marker)) testing::signal_found(pid, SIGKILL, running_with(marker));
        // The hosted game was never ended, and is answered after the end.
        EXPECT_TRUE(answered_since(looper, ended)) << "the looper was not answered after the end";
        EXPECT_EQ(events("game_stopped", looper).size(), stopped) << diagnostics().substr(log_from);
        EXPECT_EQ(diagnostics().find("player_host_accept_failed", log_from), std::string::npos)
            << diagnostics().substr(log_from);
        ASSERT_EQ(problem_of(act(looper, "stop")), "");
        ASSERT_TRUE(daemon().until(
            looper, [](const json::Value& item) { return LiveDaemon::text_of(&item, "launch") == "idle"; }, 10s));
    }
}

// A hosted game that asks its Player Host while the daemon has no
// descriptor left (its soft limit set from outside to its lowest free one):
// the host waits the shortage out, said once, and answers again once the
// limit is back; the game is never ended for it.
TEST_P(GameJobs, AHostedGameThatAsksWhileDescriptorsRunShortIsAnsweredOnceTheyAreBack) {
    const std::string looper = "game_looper";
    install_looper(looper);
    if (HasFatalFailure()) return;
    ASSERT_EQ(problem_of(act(looper, "play")), "");
    ASSERT_TRUE(answered_since(looper, wall_ms())) << "the looper was never answered";
    const auto before = testing::make_short_of_descriptors(daemon().pid());
    ASSERT_TRUE(before);
    // An accept met it: waited out, or (which must not be) taken as the end.
    // The looper asks anew each time, so a connection of it that was open
    // above and has closed since is taken from it again.
    const bool arrived = testing::eventually([&] {
        (void)testing::keep_short_of_descriptors(daemon().pid());
        const std::string said = diagnostics();
        return said.find("player_host_accept_waiting") != std::string::npos ||
               said.find("player_host_accept_failed") != std::string::npos;
    });
    // A moment more of it, which the game sits through.
    if (arrived) std::this_thread::sleep_for(500ms);
    const long long back = wall_ms();
    EXPECT_TRUE(testing::set_soft_open_files(daemon().pid(), before->soft));
    ASSERT_TRUE(arrived) << diagnostics();
    EXPECT_TRUE(answered_since(looper, back)) << "the looper was not answered once the limit was back";
    EXPECT_TRUE(events("game_stopped", looper).empty()) << diagnostics();
    EXPECT_EQ(diagnostics().find("player_host_accept_failed"), std::string::npos) << diagnostics();
    EXPECT_EQ(LiveDaemon::text_of(LiveDaemon::item_of(daemon().snapshots().back(), looper), "launch"), "running");
    ASSERT_EQ(problem_of(act(looper, "stop")), "");
}

// A game without a namespace whose end comes while the daemon has no
// descriptor left: the end waits the shortage out, said once, and once the
// limit is back ends every one of the game's children.
TEST_P(GameJobs, AFallbackGamesEndWaitsOutAShortageOfDescriptors) {
    if (GetParam() == Namespaces::given) GTEST_SKIP() << "the init of a namespace is out of its game's reach";
    constexpr int kChildren = 300;
    const std::string marker = "short-brood-" + std::to_string(::getpid());
    const fs::path go = home_.path() / "short-brood-go";
    const std::string game = "game_short_brood";
    install_script(game, marker + ".py", brood(marker, go, kChildren));
    if (HasFatalFailure()) return;
    auto answer = act(game, "play");
    ASSERT_EQ(problem_of(answer), "");
    (void)testing::eventually([&] { return processes_with(marker).size() >= kChildren + 2; }, 20s);
    ASSERT_EQ(processes_with(marker).size(), kChildren + 2u);
    const auto before = testing::make_short_of_descriptors(daemon().pid());
    ASSERT_TRUE(before);
    std::ofstream(go).put('x');
    // The end met it: waited out, or (which must not be) gone by without it.
    const bool arrived = testing::eventually([&] {
        (void)testing::keep_short_of_descriptors(daemon().pid());
        return diagnostics().find("game_end_short_of_descriptors") != std::string::npos ||
               !events("game_stopped", game).empty();
    });
    if (arrived) std::this_thread::sleep_for(300ms);
    // Nothing was ended for want of descriptors, nor left out: all of it waits.
    const std::size_t waiting = processes_with(marker + "-child").size();
    EXPECT_TRUE(testing::set_soft_open_files(daemon().pid(), before->soft));
    ASSERT_TRUE(arrived) << diagnostics();
    EXPECT_EQ(waiting, static_cast<std::size_t>(kChildren));
    EXPECT_TRUE(daemon().until(
        game, [](const json::Value& item) { return LiveDaemon::text_of(&item, "launch") == "idle"; }, 20s,
        answer.find("library")->find("revision")->as_number().u));
    EXPECT_TRUE(gone_within(marker, 2s)) << processes_with(marker).size() << " left 2 s after the game was idle";
    for (const pid_t pid : processes_with(marker)) testing::signal_found(pid, SIGKILL, running_with(marker));
}

// A game without a namespace that kills its init and then the daemon, or
// stops its init and has the daemon killed at once: the next daemon ends
// every process the crashed one saw of it, from its record, before it
// serves anyone (under a root daemon, only what the stopped init proves),
// and none of their knocks at its socket is answered.
TEST_P(GameJobs, WhatAFallbackGameLeftAtTheDaemonsCrashEndsAtTheNextStartAndIsNeverServed) {
    if (GetParam() == Namespaces::given) GTEST_SKIP() << "the init of a namespace is out of its game's reach";
    daemon();
    for (const std::string attack : {"kill", "stop"}) {
        SCOPED_TRACE(attack);
        const std::string marker = "crasher-" + attack + "-" + std::to_string(::getpid());
        const fs::path go = home_.path() / (marker + "-go");
        const fs::path knocked = home_.path() / (marker + "-knocks");
        const std::string python =
            "#!/usr/bin/python3\nimport os, signal, subprocess, sys, time\n" + std::string(kStopWholly) +
            testing::knock_function() + "sys.stdout = open(" + json::to_text(json::Value(knocked.string())) +
            ", 'a', buffering=1)\n"
            "def knock_forever():\n"
            "    while True:\n"
            "        " +
            testing::knock_call(desktop_knock("desktop")) +
            "\n        time.sleep(0.05)\n"
            "role = sys.argv[1] if len(sys.argv) > 1 and sys.argv[1] in ('left', 'kept') else 'game'\n"
            "if role == 'left':\n    os.setsid()\n"
            "if role != 'game':\n    print('up ' + role, flush=True)\n    knock_forever()\n"
            "for other in ('left', 'kept'):\n"
            "    subprocess.Popen([sys.executable, __file__, other, '" +
            marker +
            "-' + other])\n"
            "print('up game', flush=True)\n"
            "while not os.path.exists(" +
            json::to_text(json::Value(go.string())) +
            "):\n    time.sleep(0.002)\n"
            "init = os.getppid()\n"
            "daemon = int(open('/proc/%d/stat' % init).read().rsplit(')', 1)[1].split()[1])\n"
            "if '" +
            attack +
            "' == 'kill':\n"
            // Held still, the daemon cannot end the game on its init's death
            // before it is killed itself.
            "    stop_wholly(daemon)\n"
            "    os.kill(init, signal.SIGKILL)\n"
            "    while os.getppid() == init:\n        pass\n"
            "    os.kill(daemon, signal.SIGKILL)\n"
            "else:\n"
            "    stop_wholly(init)\n"
            "    os.kill(daemon, signal.SIGKILL)\n"
            "knock_forever()\n";
        const std::string game = "game_crasher_" + attack;
        install_script(game, marker + ".py", python);
        if (HasFatalFailure()) return;
        ASSERT_EQ(problem_of(act(game, "play")), "");
        for (int i = 0; i < 1000; ++i) {
            const std::string text = testing::read_file(knocked);
            if (text.find("up left") != std::string::npos && text.find("up kept") != std::string::npos &&
                text.find("up game") != std::string::npos)
                break;
            std::this_thread::sleep_for(10ms);
        }
        // The init, the game and its two children; the record holds the
        // three the daemon saw beside the init.
        ASSERT_EQ(processes_with(marker).size(), 4u);
        EXPECT_EQ(seen_in_record(data_ / "game-sessions", 3), 3u) << testing::read_file(data_ / "game-sessions");
        std::ofstream(go).put('x');
        const auto status = daemon_->wait_exit(5s);
        ASSERT_TRUE(status) << "the game did not kill the daemon";
        const auto before = testing::read_file(knocked).size();
        ASSERT_TRUE(daemon().start_signed_in());
        daemon().watch_library();
        // A stopped init is ours and proves its game; the lines of what a
        // killed one left end nothing under a root daemon, whose game may
        // have written them: there its processes run on, never served.
        const bool ended = attack == "stop" || ::geteuid() != 0;
        if (ended) {
            EXPECT_TRUE(gone_within(marker, 5s)) << processes_with(marker).size() << " left";
        } else {
            (void)testing::eventually(
                [&] { return testing::knocks_in(testing::read_file(knocked).substr(before), "desktop").size() >= 6; },
                5s);
        }
        const std::string after = testing::read_file(knocked).substr(before);
        const auto knocks = testing::knocks_in(after, "desktop");
        if (!ended) {
            EXPECT_GE(knocks.size(), 6u) << "the knocks of what was left did not arrive";
        }
        for (const auto& knock : knocks) EXPECT_NE(knock.outcome, testing::KnockOutcome::answered) << knock;
        for (const pid_t pid : processes_with(marker)) ::kill(pid, SIGKILL);
    }
}

// The context switches of all the process's threads so far: each is a
// wake-up of one of them, or a thread put aside while it ran.
std::uint64_t switches_of(pid_t pid) {
    std::uint64_t total = 0;
    std::error_code error;
    for (fs::directory_iterator task("/proc/" + std::to_string(pid) + "/task", error), end; !error && task != end;
         task.increment(error)) {
        std::ifstream status(task->path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("voluntary_ctxt_switches:") || line.starts_with("nonvoluntary_ctxt_switches:"))
                total += std::stoull(line.substr(line.find(':') + 1));
    }
    return total;
}

// An idle game, plain or hosted, leaves the daemon asleep: over 3 s its
// threads switch less often than any pass on a timer would make them (the
// hosted launch's 20 ms pass 150 times, its accept loop's 5 ms 600, the plain
// launch's 50 ms 60). Without namespaces the look at the game's tree every
// 100 ms is its due, 30 times. A sleeping thread is not woken by load beside
// it; the first windows after the start may still hold its own work (the
// play's first event), so the quietest of three counts.
TEST_P(GameJobs, AnIdleGameLeavesTheDaemonAsleep) {
    const std::string program = game_binary("HOSTED");
    install("game_idle_plain", {{"Game.exe", program}});
    standin_.call("POST", "/store/release/script",
                  R"({"game":"game_idle_hosted","kind":"program","origin":")" + standin_.origin() +
                      R"(","files_base64":{"app/game.exe":")" + testing::base64(program) + "\"}}");
    ASSERT_EQ(
        problem_of(daemon().request(R"({"install":{"game_id":"game_idle_hosted","title":"Hosted","artwork":null}})")),
        "");
    auto installed = daemon().until_status("game_idle_hosted", {"complete", "failed", "paused"});
    ASSERT_TRUE(installed);
    ASSERT_EQ(LiveDaemon::text_of(&*installed, "status"), "complete");
    const std::uint64_t bound = GetParam() == Namespaces::given ? 30 : 60;
    for (const bool hosted : {false, true}) {
        const std::string game = hosted ? "game_idle_hosted" : "game_idle_plain";
        SCOPED_TRACE(game);
        ASSERT_EQ(problem_of(act(game, "play")), "");
        ASSERT_TRUE(daemon().until(
            game, [](const json::Value& item) { return LiveDaemon::text_of(&item, "launch") == "running"; }, 10s));
        // The game says whether it has its socket, and sleeps.
        const auto lines =
            log_lines(game, [](const std::string& text) { return text.find('\n') != std::string::npos; });
        ASSERT_FALSE(lines.empty());
        const std::string socket = lines.front().substr(std::string("socket=").size());
        EXPECT_EQ(!socket.empty(), hosted) << lines.front();
        if (hosted) {
            EXPECT_TRUE(fs::exists(fs::symlink_status(socket))) << socket;
        }
        std::uint64_t quietest = ~std::uint64_t{0};
        for (int window = 0; window < 3 && quietest > bound; ++window) {
            const std::uint64_t before = switches_of(daemon().pid());
            std::this_thread::sleep_for(3s);
            quietest = std::min(quietest, switches_of(daemon().pid()) - before);
        }
        EXPECT_LE(quietest, bound) << "context switches of the daemon in 3 s with " << game << " idle";
        // The count is the daemon's: a request wakes it.
        const std::uint64_t asleep = switches_of(daemon().pid());
        EXPECT_EQ(daemon().request(R"("status")").kind(), json::Kind::object);
        EXPECT_GT(switches_of(daemon().pid()), asleep);
        ASSERT_EQ(problem_of(act(game, "stop")), "");
        ASSERT_TRUE(daemon().until(
            game, [](const json::Value& item) { return LiveDaemon::text_of(&item, "launch") == "idle"; }, 10s));
    }
}

INSTANTIATE_TEST_SUITE_P(Namespaces, GameJobs, ::testing::Values(Namespaces::given, Namespaces::refused),
                         [](const auto& test) {
                             return test.param == Namespaces::given ? std::string("Given") : std::string("Refused");
                         });

// The player's programs that the daemon opens for them: a stand-in Steam
// started by the link opener of a mod's prerequisite, one that keeps the
// opener's session and one that leaves it. However the games run, their
// ends, "Stop" (during a link) and the daemon's exit end neither.
class PlayersPrograms : public Launch, public ::testing::WithParamInterface<Namespaces> {
protected:
    PlayersPrograms() : Launch({"--mods-launcher", VANTOR_MOD_LAUNCHER}) {}
    void SetUp() override {
        Launch::SetUp();
        if (GetParam() == Namespaces::refused) ::setenv("VANTOR_TEST_DAEMON_THROUGH", VANTOR_NO_NAMESPACES, 1);
        old_home_ = std::getenv("HOME") ? std::getenv("HOME") : "";
        old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        // Steam's trees without Team Fortress 2, which the mod then asks for.
        const fs::path steam = home_.path() / ".local/share/Steam/steamapps/common";
        testing::write_file(steam / "Source SDK Base 2013 Multiplayer/hl2/hl2_misc_dir.vpk", "");
        testing::write_file(steam / "Source SDK Base 2013 Multiplayer/bin/x64/launcher.dll", "");
        testing::write_file(steam / "Source SDK Base 2013 Multiplayer/bin/x64/steam_api64.dll", "");
        ::setenv("HOME", home_.path().c_str(), 1);
        ::setenv("PATH", ((home_.path() / "bin").string() + ":" + old_path_).c_str(), 1);
    }
    void TearDown() override {
        daemon_.reset();
        ::unsetenv("VANTOR_TEST_DAEMON_THROUGH");
        ::setenv("HOME", old_home_.c_str(), 1);
        ::setenv("PATH", old_path_.c_str(), 1);
    }
    // The mod's phase once no step of `action` runs any more.
    std::string mod(const std::string& action) {
        std::string phase;
        auto answer = daemon().request(R"({"mod":{"action":)" + action + "}}");
        for (int i = 0; i < 1500; ++i) {
            const json::Value* snapshot = answer.kind() == json::Kind::object ? answer.find("snapshot") : nullptr;
            phase = snapshot ? snapshot->find("phase")->as_string() : "";
            if (phase != "checking" && phase != "launching" && phase != "running") return phase;
            std::this_thread::sleep_for(20ms);
            answer = daemon().request(R"({"mod":{"action":{"kind":"status"}}})");
        }
        return phase;
    }
    std::string old_home_;
    std::string old_path_;
};

TEST_P(PlayersPrograms, ASteamOpenedForAModOutlivesEveryGamesEndStopAndTheDaemon) {
    const std::string marker = "steam-" + std::to_string(::getpid());
    const fs::path opened = home_.path() / "opened";
    const fs::path release = home_.path() / "end-link";
    const std::string opener = (home_.path() / "bin/xdg-open").string();
    // The opener: the first link starts a Steam that keeps its session, the
    // second one that leaves it, later ones last until the test lets them go
    // (or 30 s), as a slow link may.
    testing::write_file(opener,
                        "#!/usr/bin/python3\nimport os, subprocess, sys, time\n"
                        "path = " +
                            json::to_text(json::Value(opened.string())) +
                            "\nrelease = " + json::to_text(json::Value(release.string())) +
                            "\n"
                            "links = open(path).read().count('\\n') if os.path.exists(path) else 0\n"
                            "open(path, 'a').write(sys.argv[1] + '\\n')\n"
                            "steam = [sys.executable, '-c', 'import time; time.sleep(300)']\n"
                            "if links == 0:\n    subprocess.Popen(steam + ['" +
                            marker +
                            "-kept'])\n"
                            "elif links == 1:\n    subprocess.Popen(steam + ['" +
                            marker +
                            "-setsid'], start_new_session=True)\n"
                            "else:\n    deadline = time.time() + 30\n"
                            "    while not os.path.exists(release) and time.time() < deadline:\n"
                            "        time.sleep(0.01)\n");
    fs::permissions(opener, fs::perms::owner_all);
    const fs::path trigger = home_.path() / "end-game";
    const std::string python =
        "#!/usr/bin/python3\nimport os, time\nprint('up', flush=True)\nwhile not os.path.exists(" +
        json::to_text(json::Value(trigger.string())) + "):\n    time.sleep(0.01)\n";
    const std::string game = "game_beside_steam";
    install_script(game, "beside.py", python);
    if (HasFatalFailure()) return;
    const auto play = [&](const std::string& end, const std::function<void()>& meanwhile) {
        SCOPED_TRACE(end);
        fs::remove(trigger);
        auto answer = act(game, "play");
        ASSERT_EQ(problem_of(answer), "");
        ASSERT_TRUE(daemon().until(
            game, [](const json::Value& item) { return LiveDaemon::text_of(&item, "launch") == "running"; }, 10s));
        if (meanwhile) meanwhile();
        if (end == "exit") {
            std::ofstream(trigger).put('x');
        } else {
            ASSERT_EQ(problem_of(act(game, "stop")), "");
        }
        ASSERT_TRUE(daemon().until(
            game, [](const json::Value& item) { return LiveDaemon::text_of(&item, "launch") == "idle"; }, 10s,
            answer.find("library")->find("revision")->as_number().u));
    };
    // The daemon answers once the opener is spawned, before it runs: the
    // opener's own line says it ran, and the next link waits for it.
    const auto link = [&](std::size_t nth) {
        EXPECT_EQ(mod(R"({"kind":"check"})"), "needs_prerequisites");
        EXPECT_EQ(mod(R"({"kind":"install_prerequisite","game":"tf2"})"), "needs_prerequisites");
        const auto ran = [&] {
            const std::string lines = fs::exists(opened) ? testing::read_file(opened) : std::string();
            return static_cast<std::size_t>(std::ranges::count(lines, '\n')) == nth;
        };
        EXPECT_TRUE(testing::eventually(ran)) << "link " << nth << " never ran";
    };
    const auto opener_gone = [&] { return testing::eventually([&] { return processes_with(opener).empty(); }); };
    const auto steams_run = [&] {
        return processes_with(marker + "-kept").size() == 1 && processes_with(marker + "-setsid").size() == 1;
    };
    daemon();
    // A game first: a daemon without namespaces is the reaper of orphans from then on.
    play("exit", {});
    link(1);
    link(2);
    ASSERT_TRUE(opener_gone());
    ASSERT_TRUE(steams_run());
    play("exit", {});
    EXPECT_TRUE(steams_run()) << "after a game's end";
    play("stop", [&] {
        link(3);
        EXPECT_FALSE(processes_with(opener).empty()) << "the link was over";
    });
    EXPECT_TRUE(steams_run()) << "after a game's stop during a link";
    EXPECT_FALSE(processes_with(opener).empty()) << "the stop ended the link";
    std::ofstream(release).put('x');
    EXPECT_TRUE(opener_gone());
    daemon_->stop();
    EXPECT_TRUE(steams_run()) << "after the daemon's exit";
    EXPECT_EQ(testing::read_file(opened), "steam://install/440\nsteam://install/440\nsteam://install/440\n");
    for (const pid_t pid : processes_with(marker)) ::kill(pid, SIGKILL);
}

// Under the limit of descriptors a desktop session gives its programs, the
// daemon runs with its hard limit, while what it starts gets the limit it
// was given: a game, and the opener of a mod prerequisite's link (a program
// that still waits with select() breaks past 1,024).
TEST_P(PlayersPrograms, AGameAndALinksOpenerGetTheLimitOfDescriptorsTheDaemonWasGiven) {
    const testing::OpenFiles given{1024, testing::own_open_files().hard};
    if (given.hard <= given.soft) GTEST_SKIP() << "no hard limit of descriptors above 1,024 to raise to";
    const fs::path opened = home_.path() / "opener-limits";
    const std::string opener = (home_.path() / "bin/xdg-open").string();
    testing::write_file(opener, "#!/usr/bin/python3\nopen(" + json::to_text(json::Value(opened.string())) +
                                    ", 'w').write(open('/proc/self/limits').read())\n");
    fs::permissions(opener, fs::perms::owner_all);
    daemon_.emplace(standin_, data_);
    daemon_->seed_session();
    daemon_->limit_open_files(given.soft, given.hard);
    ASSERT_TRUE(daemon_->start_signed_in());
    daemon_->watch_library();
    EXPECT_EQ(testing::open_files_of(daemon().pid()), (testing::OpenFiles{given.hard, given.hard}));

    const std::string game = "game_limits";
    install_script(game, "limits.py", "#!/usr/bin/python3\nprint(open('/proc/self/limits').read(), flush=True)\n");
    if (HasFatalFailure()) return;
    auto answer = act(game, "play");
    ASSERT_EQ(problem_of(answer), "");
    ASSERT_TRUE(daemon().until(
        game, [](const json::Value& item) { return LiveDaemon::text_of(&item, "launch") == "idle"; }, 10s,
        answer.find("library")->find("revision")->as_number().u));
    EXPECT_EQ(testing::open_files_in(testing::read_file(game_log(game))), given) << testing::read_file(game_log(game));

    EXPECT_EQ(mod(R"({"kind":"check"})"), "needs_prerequisites");
    EXPECT_EQ(mod(R"({"kind":"install_prerequisite","game":"tf2"})"), "needs_prerequisites");
    ASSERT_TRUE(testing::eventually([&] { return testing::open_files_in(testing::read_file(opened)).has_value(); }))
        << "the opener never ran";
    EXPECT_EQ(testing::open_files_in(testing::read_file(opened)), given) << testing::read_file(opened);
}

INSTANTIATE_TEST_SUITE_P(Namespaces, PlayersPrograms, ::testing::Values(Namespaces::given, Namespaces::refused),
                         [](const auto& test) {
                             return test.param == Namespaces::given ? std::string("Given") : std::string("Refused");
                         });

std::string boot_line() {
    std::string id = testing::read_file("/proc/sys/kernel/random/boot_id");
    while (!id.empty() && id.back() == '\n') id.pop_back();
    return "boot " + id + "\n";
}

// The fields of /proc/<pid>/stat after the command name, from the state on;
// empty once the process is gone.
std::string stat_after_name(pid_t pid) {
    const std::string stat = testing::read_file("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? std::string() : stat.substr(close + 2);
}

std::uint64_t start_time_of(pid_t pid) {
    std::istringstream fields(stat_after_name(pid));
    std::string field;
    for (int i = 0; i < 20; ++i) fields >> field;
    return std::stoull(field);
}

// Whether the process runs with no kill sent to it: neither ended (a test's
// own child stays a zombie until waited for) nor holding a SIGKILL that it
// has not yet met. The daemon's take-over of the record is done before it
// answers, so a kill it sent shows at once.
bool untouched(pid_t pid) {
    const std::string stat = stat_after_name(pid);
    if (stat.empty()) return false;
    const char state = stat[0];
    if (state == 'Z' || state == 'X' || state == 'x') return false;
    std::istringstream status(testing::read_file("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);) {
        if (!line.starts_with("SigPnd:") && !line.starts_with("ShdPnd:")) continue;
        const std::uint64_t pending = std::stoull(line.substr(line.find(':') + 1), nullptr, 16);
        if (pending & (std::uint64_t{1} << (SIGKILL - 1))) return false;
    }
    return true;
}

// The record of an earlier daemon proves a game only through its first
// process, still running as recorded: a process that took a recorded
// number, or a session whose recorded leader is gone, is left running.
TEST_F(Launch, ARecordEndsNothingThatItCannotProveWasAGame) {
    // A session whose leader is gone, its member still running.
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const pid_t leader = ::fork();
    if (leader == 0) {
        ::setsid();
        const pid_t member = ::fork();
        if (member == 0) {
            ::pause();
            ::_exit(0);
        }
        (void)!::write(pipe_fds[1], &member, sizeof member);
        ::_exit(0);
    }
    pid_t member = 0;
    ASSERT_EQ(::read(pipe_fds[0], &member, sizeof member), static_cast<ssize_t>(sizeof member));
    ::waitpid(leader, nullptr, 0);
    // A running session leader that started after the one recorded.
    const pid_t other = ::fork();
    if (other == 0) {
        ::setsid();
        ::pause();
        ::_exit(0);
    }
    fs::create_directories(data_);
    std::ofstream(data_ / "game-sessions") << boot_line() << leader << " 1\n"
                                           << other << " " << start_time_of(other) - 1 << "\n";
    daemon();
    EXPECT_TRUE(untouched(member)) << "the member of a session whose leader is gone was ended";
    EXPECT_TRUE(untouched(other)) << "a process that took a recorded number was ended";
    EXPECT_EQ(diagnostics().find("left_games_ended"), std::string::npos) << diagnostics();
    for (const pid_t pid : {member, other}) ::kill(pid, SIGKILL);
    ::waitpid(other, nullptr, 0);
    for (int fd : pipe_fds) ::close(fd);
}

// What a game without a namespace left in its session when the daemon
// crashed, and no look of the daemon saw, is never served by the next one:
// a member of a recorded game's session, its leader gone, knocks at the
// socket and is refused, while the test's own request is answered.
TEST_F(Launch, TheMembersOfARecordedGamesSessionAreRefused) {
    const fs::path knocked = home_.path() / "member-knocks";
    // Started once, so that the socket's place is known, and stopped.
    daemon();
    daemon_->stop();
    const std::string knocker = knocking_forever(knocked, "member");
    int go[2];
    int told[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(told), 0);
    const pid_t leader = ::fork();
    if (leader == 0) {
        ::setsid();
        const pid_t member = ::fork();
        if (member == 0) {
            ::execl("/usr/bin/python3", "python3", "-c", knocker.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        (void)!::write(told[1], &member, sizeof member);
        char byte;
        (void)!::read(go[0], &byte, 1);
        ::_exit(0);
    }
    pid_t member = 0;
    ASSERT_EQ(::read(told[0], &member, sizeof member), static_cast<ssize_t>(sizeof member));
    // Ours: the test's own grandchild, ended however the test ends.
    struct End {
        pid_t pid;
        ~End() { ::kill(pid, SIGKILL); }
    } end{member};
    std::ofstream(data_ / "game-sessions") << boot_line() << leader << " " << start_time_of(leader) << "\n";
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    ::waitpid(leader, nullptr, 0);
    ASSERT_TRUE(daemon_->start_signed_in());
    const auto before = testing::read_file(knocked).size();
    std::vector<testing::Knock> knocks;
    for (int i = 0; i < 1000; ++i) {
        knocks.clear();
        for (auto& knock : testing::knocks_in(testing::read_file(knocked).substr(before), "member"))
            if (knock.outcome != testing::KnockOutcome::never_connected) knocks.push_back(knock);
        if (knocks.size() >= 3) break;
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_GE(knocks.size(), 3u) << testing::read_file(knocked);
    for (const auto& knock : knocks) EXPECT_EQ(knock.outcome, testing::KnockOutcome::refused) << knock;
    EXPECT_EQ(problem_of(daemon().request(R"("status")")), "");
    EXPECT_TRUE(untouched(member)) << "a member the record never named was ended";
    for (int fd : {go[0], go[1], told[0], told[1]}) ::close(fd);
}

// A record that names the daemon's own session, led by a process that
// still runs as recorded, ends neither the daemon nor its session.
TEST_F(Launch, ARecordNamingTheDaemonsOwnSessionEndsNothing) {
    daemon_.emplace(standin_, data_);
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    // The daemon ends when its input does, as when its program is gone.
    int input[2];
    ASSERT_EQ(::pipe(input), 0);
    const std::string dir = data_.string();
    const pid_t leader = ::fork();
    if (leader == 0) {
        ::setsid();
        ::dup2(input[0], 0);
        ::close(input[1]);
        char byte;
        if (::read(go[0], &byte, 1) != 1) ::_exit(1);
        // A shell that stays the daemon's parent, the leader of its session.
        ::execl("/bin/sh", "sh", "-c", "\"$@\"; exit $?", "sh", VANTOR_DAEMON_BINARY, "--data-dir", dir.c_str(),
                nullptr);
        ::_exit(127);
    }
    std::ofstream(data_ / "game-sessions") << boot_line() << leader << " " << start_time_of(leader) << "\n";
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    bool ready = false;
    for (int i = 0; i < 1000 && !ready; ++i) {
        ready = client::client_exchange(data_, protocol::Command{protocol::command::Status{}}).has_value();
        if (!ready) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(ready);
    EXPECT_TRUE(untouched(leader));
    EXPECT_TRUE(client::client_exchange(data_, protocol::Command{protocol::command::Status{}}).has_value());
    client::client_exchange(data_, protocol::Command{protocol::command::Shutdown{}});
    int status = 0;
    for (int i = 0; i < 1000 && ::waitpid(leader, &status, WNOHANG) != leader; ++i) std::this_thread::sleep_for(10ms);
    if (::kill(leader, 0) == 0) {
        ::kill(-leader, SIGKILL);
        ::waitpid(leader, &status, 0);
    }
    for (int fd : {go[0], go[1], input[0], input[1]}) ::close(fd);
}

// A record's line is proof only of this daemon's own game init. A game may
// write the record (its files are the daemon's), so none of these lines
// ends its process at the next start: a process of the daemon's own PID
// namespace named as a namespace's first process, the first process of a
// namespace two below the daemon's, the first process of one right below
// it that is no init of ours (a container's, started with unshare), a
// session leader that is no init of ours (whose session is served) and,
// for a root daemon, another user's session leader; nor, under a root
// daemon, a root process named as another process of a game that was
// never seen, with its root child and its child of another user. Our init,
// as it starts a namespace's first process or a session's leader, ends
// with what is below it: the sign that the record was read.
TEST_F(Launch, ARecordLineEndsOnlyTheDaemonsOwnInit) {
    const std::string marker = "forged-" + std::to_string(::getpid());
    const fs::path knocked = home_.path() / "forged-knocks";
    // The socket's place, for the leader's knocks.
    daemon();
    daemon_->stop();
    // The init's descriptors, as a job's: its report and the daemon's end,
    // held open by the test until it ends.
    int report[2];
    int held[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(held, O_CLOEXEC), 0);
    const auto spawn = [&](std::vector<std::string> argv, bool session, bool other_user, bool as_init = false) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (session) ::setsid();
            if (as_init && (::dup2(report[1], 3) != 3 || ::dup2(held[0], 4) != 4)) ::_exit(126);
            if (other_user && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(126);
            std::vector<char*> args;
            for (auto& argument : argv) args.push_back(argument.data());
            args.push_back(nullptr);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
        return pid;
    };
    const auto sleeper = [&](const std::string& name) {
        return std::vector<std::string>{"/usr/bin/python3", "-c", "import time; time.sleep(300)", marker + "-" + name};
    };
    const auto with = [&](std::vector<std::string> front, std::vector<std::string> back) {
        front.insert(front.end(), back.begin(), back.end());
        return front;
    };
    const auto ns_of = [](pid_t pid) {
        struct stat info {};
        EXPECT_EQ(::stat(("/proc/" + std::to_string(pid) + "/ns/pid").c_str(), &info), 0);
        return std::to_string(info.st_dev) + " " + std::to_string(info.st_ino);
    };
    // The process whose command line holds `name` and whose NSpid line has
    // `levels` numbers.
    const auto found = [&](const std::string& name, std::size_t levels) -> pid_t {
        for (int i = 0; i < 500; ++i) {
            for (const pid_t pid : processes_with(name)) {
                std::istringstream status(testing::read_file("/proc/" + std::to_string(pid) + "/status"));
                for (std::string line; std::getline(status, line);) {
                    if (!line.starts_with("NSpid:")) continue;
                    std::istringstream numbers(line.substr(6));
                    std::size_t count = 0;
                    for (std::string number; numbers >> number;) ++count;
                    if (count == levels) return pid;
                }
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    };
    const std::string knocker = knocking_forever(knocked, "leader");
    const bool root = ::geteuid() == 0;
    std::vector<pid_t> children;
    children.push_back(spawn(sleeper("own"), false, false));
    children.push_back(spawn({"/usr/bin/python3", "-c", knocker, marker + "-leader"}, true, false));
    children.push_back(spawn(with({"unshare", "-Urpf", "unshare", "-Urpf"}, sleeper("deep")), false, false));
    children.push_back(spawn(with({"unshare", "-Urpf"}, sleeper("below")), false, false));
    children.push_back(spawn(with({"unshare", "-Urpf", VANTOR_GAME_INIT, "pid-namespace"}, sleeper("our-namespace")),
                             false, false, true));
    children.push_back(spawn(with({VANTOR_GAME_INIT, "session"}, sleeper("our-session")), true, false, true));
    if (root) {
        children.push_back(spawn(sleeper("other"), true, true));
        children.push_back(spawn({"/bin/sh", "-c",
                                  "/usr/bin/python3 -c 'import time; time.sleep(300)' " + marker +
                                      "-root-child & setpriv --reuid=65534 --regid=65534 --clear-groups "
                                      "/usr/bin/python3 -c 'import time; time.sleep(300)' " +
                                      marker + "-nobody-child & wait",
                                  marker + "-root-sh"},
                                 true, false));
    }
    const pid_t own = found(marker + "-own", 1);
    const pid_t leader = found(marker + "-leader", 1);
    const pid_t deep = found(marker + "-deep", 3);
    const pid_t below = found(marker + "-below", 2);
    // Our init's command line, with this run's program after it.
    const auto init_of = [&](const std::string& mode, const std::string& name) {
        std::string line = std::string(VANTOR_GAME_INIT) + '\0' + mode;
        for (const auto& argument : sleeper(name)) line += '\0' + argument;
        return line;
    };
    const pid_t our_namespace = found(init_of("pid-namespace", "our-namespace"), 2);
    const pid_t our_session = found(init_of("session", "our-session"), 1);
    ASSERT_GT(own, 0);
    ASSERT_GT(leader, 0);
    ASSERT_GT(deep, 0) << "no namespace two below ours";
    ASSERT_GT(below, 0);
    ASSERT_GT(our_namespace, 0) << "our init did not start a namespace";
    ASSERT_GT(our_session, 0) << "our init did not start a session";
    ASSERT_GT(found(marker + "-our-namespace", 2), 0);
    ASSERT_GT(found(marker + "-our-session", 1), 0);
    std::vector<std::pair<std::string, pid_t>> spared = {
        {"own", own}, {"leader", leader}, {"deep", deep}, {"below", below}};
    fs::create_directories(data_);
    std::ostringstream record;
    record << boot_line() << own << " " << start_time_of(own) << " " << ns_of(::getpid()) << "\n"
           << leader << " " << start_time_of(leader) << "\n"
           << deep << " " << start_time_of(deep) << " " << ns_of(deep) << "\n"
           << below << " " << start_time_of(below) << " " << ns_of(below) << "\n"
           << our_namespace << " " << start_time_of(our_namespace) << " " << ns_of(our_namespace) << "\n"
           << our_session << " " << start_time_of(our_session) << "\n";
    if (root) {
        const pid_t other = found(marker + "-other", 1);
        const pid_t sh = found(marker + "-root-sh", 1);
        const pid_t root_child = found(marker + "-root-child", 1);
        const pid_t nobody_child = found(marker + "-nobody-child", 1);
        ASSERT_GT(other, 0);
        ASSERT_GT(sh, 0);
        ASSERT_GT(root_child, 0);
        ASSERT_GT(nobody_child, 0);
        record << other << " " << start_time_of(other) << "\n"
               << "99999 1\n"
               << sh << " " << start_time_of(sh) << " of 99999\n";
        spared.insert(spared.end(),
                      {{"other", other}, {"root sh", sh}, {"root child", root_child}, {"nobody child", nobody_child}});
    }
    std::ofstream(data_ / "game-sessions") << record.str();
    ASSERT_TRUE(daemon_->start_signed_in());
    const auto before = testing::read_file(knocked).size();
    EXPECT_TRUE(gone_within(marker + "-our-namespace", 5s)) << "our init's namespace was left";
    EXPECT_TRUE(gone_within(marker + "-our-session", 5s)) << "our init's session was left";
    for (const auto& [name, pid] : spared) EXPECT_TRUE(untouched(pid)) << "the " << name << " process was ended";
    std::vector<testing::Knock> knocks;
    (void)testing::eventually([&] {
        knocks.clear();
        for (auto& knock : testing::knocks_in(testing::read_file(knocked).substr(before), "leader"))
            if (knock.outcome != testing::KnockOutcome::never_connected) knocks.push_back(knock);
        return knocks.size() >= 3;
    });
    ASSERT_GE(knocks.size(), 3u) << testing::read_file(knocked);
    for (const auto& knock : knocks) EXPECT_EQ(knock.outcome, testing::KnockOutcome::answered) << knock;
    for (const pid_t pid : processes_with(marker)) ::kill(pid, SIGKILL);
    for (const pid_t pid : children) ::kill(pid, SIGKILL);
    for (const pid_t pid : children) ::waitpid(pid, nullptr, 0);
    for (int fd : {report[0], report[1], held[0], held[1]}) ::close(fd);
}

// Under a daemon of an ordinary user, a line of another process of a game
// ends a process of that user born after the first process the record
// names, as its writer could have itself, and what is below it; never one
// born before.
TEST_F(Launch, AnOrdinaryDaemonsRecordEndsWhatItsWriterCouldHaveEnded) {
    if (::geteuid() == 0) GTEST_SKIP() << "a root daemon ends nothing of such a line";
    const std::string marker = "seen-" + std::to_string(::getpid());
    const auto sleeper = [&](const std::string& name) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execl("/bin/sh", "sh", "-c", "/usr/bin/python3 -c 'import time; time.sleep(300)' \"$0\"-child & wait",
                    (marker + "-" + name).c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return pid;
    };
    struct Ended {
        std::string marker;
        std::vector<pid_t> pids;
        ~Ended() {
            for (const pid_t pid : processes_with(marker)) ::kill(pid, SIGKILL);
            for (const pid_t pid : pids) ::waitpid(pid, nullptr, 0);
        }
    } ended{marker, {}};
    const auto started = [&](const std::string& name) {
        (void)testing::eventually([&] { return !processes_with(marker + "-" + name + "-child").empty(); }, 5s);
        return processes_with(marker + "-" + name + "-child").size() == 1;
    };
    // The later one starts once the older one's child runs: a clock tick
    // (or many, a Python's start) apart.
    const pid_t older = sleeper("older");
    ended.pids.push_back(older);
    ASSERT_TRUE(started("older"));
    // A start time counts clock ticks: the later one starts in a later tick
    // than the older one, which its child's start may still share.
    const auto tick_now = [] {
        std::ifstream uptime("/proc/uptime");
        double seconds = 0;
        uptime >> seconds;
        return static_cast<std::uint64_t>(seconds * static_cast<double>(::sysconf(_SC_CLK_TCK)));
    };
    ASSERT_TRUE(testing::eventually([&] { return tick_now() > start_time_of(older); }, 5s));
    const pid_t later = sleeper("later");
    ended.pids.push_back(later);
    ASSERT_TRUE(started("later"));
    ASSERT_LT(start_time_of(older), start_time_of(later));
    fs::create_directories(data_);
    std::ofstream(data_ / "game-sessions") << boot_line() << "99999 " << start_time_of(later) << "\n"
                                           << older << " " << start_time_of(older) << " of 99999\n"
                                           << later << " " << start_time_of(later) << " of 99999\n";
    daemon();
    EXPECT_TRUE(gone_within(marker + "-later", 5s)) << "the later process, or its child, was left";
    EXPECT_TRUE(untouched(older)) << "a process born before the game's first process was ended";
}

// A log-out sends SIGTERM and SIGHUP together, a closed terminal SIGHUP
// alone: either takes the daemon's own way out, as SIGTERM does. Its game
// ends in the daemon's stop, before the daemon's last line; the record is
// back to its boot line, and the status is 0.
TEST_P(GameJobs, AHangUpStopsTheDaemonAndItsGameInOrder) {
    const std::string marker = "hangup-" + std::to_string(::getpid());
    const std::string python =
        "#!/usr/bin/python3\nimport subprocess, sys, time\n"
        "subprocess.Popen([sys.executable, '-c', 'import time; time.sleep(300)', '" +
        marker + "-child'])\nprint('up', flush=True)\ntime.sleep(300)\n";
    const std::string game = "game_hangup";
    install_script(game, marker + ".py", python);
    if (HasFatalFailure()) return;
    const fs::path record = data_ / "game-sessions";
    const struct Case {
        std::string name;
        std::vector<int> signals;
    } cases[] = {{"SIGTERM", {SIGTERM}}, {"SIGHUP", {SIGHUP}}, {"SIGTERM and SIGHUP", {SIGTERM, SIGHUP}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(problem_of(act(game, "play")), "");
        ASSERT_TRUE(daemon().until(
            game, [](const json::Value& item) { return LiveDaemon::text_of(&item, "launch") == "running"; }, 10s));
        // Our init, the game and its child; the record names the game.
        ASSERT_TRUE(testing::eventually([&] { return processes_with(marker).size() == 3; }))
            << processes_with(marker).size();
        ASSERT_TRUE(testing::eventually([&] { return testing::read_file(record).size() > boot_line().size(); }))
            << testing::read_file(record);
        const auto logged = diagnostics().size();
        for (const int signal : c.signals) ASSERT_EQ(::kill(daemon().pid(), signal), 0);
        EXPECT_EQ(daemon_->wait_exit(15s), std::optional<int>(0));
        EXPECT_EQ(testing::read_file(record), boot_line());
        EXPECT_TRUE(gone_within(marker, 2s)) << processes_with(marker).size() << " left";
        // The game's stop, then the daemon's.
        const std::string said = diagnostics().substr(logged);
        const auto stopped = said.find(" game_stopped game=" + game);
        EXPECT_NE(stopped, std::string::npos) << said;
        EXPECT_LT(stopped, said.find("helper_stopped")) << said;
        ASSERT_TRUE(daemon().start_signed_in());
        daemon().watch_library();
    }
}

// Started with SIGHUP ignored (nohup, where the terminal may close), the
// daemon keeps it ignored: a hang-up leaves it serving and its game
// playing, and SIGTERM still stops both in order.
TEST_P(GameJobs, AHangUpIgnoredFromTheStartLeavesTheDaemonAndItsGameRunning) {
    const std::string marker = "nohup-" + std::to_string(::getpid());
    const std::string python =
        "#!/usr/bin/python3\nimport subprocess, sys, time\n"
        "subprocess.Popen([sys.executable, '-c', 'import time; time.sleep(300)', '" +
        marker + "-child'])\nprint('up', flush=True)\ntime.sleep(300)\n";
    const std::string game = "game_nohup";
    {
        // As nohup starts it: the ignore is inherited.
        struct sigaction ignore {
        }, before{};
        ignore.sa_handler = SIG_IGN;
        ASSERT_EQ(::sigaction(SIGHUP, &ignore, &before), 0);
        daemon();
        ::sigaction(SIGHUP, &before, nullptr);
    }
    install_script(game, marker + ".py", python);
    if (HasFatalFailure()) return;
    ASSERT_EQ(problem_of(act(game, "play")), "");
    ASSERT_TRUE(daemon().until(
        game, [](const json::Value& item) { return LiveDaemon::text_of(&item, "launch") == "running"; }, 10s));
    ASSERT_TRUE(testing::eventually([&] { return processes_with(marker).size() == 3; }))
        << processes_with(marker).size();
    // The kernel drops it: ignored, with no handler of the daemon's.
    const auto mask = [&](std::string_view field) {
        std::istringstream status(testing::read_file("/proc/" + std::to_string(daemon().pid()) + "/status"));
        for (std::string line; std::getline(status, line);)
            if (line.starts_with(field)) return std::stoull(line.substr(field.size()), nullptr, 16);
        return ~0ull;
    };
    EXPECT_TRUE(mask("SigIgn:") & (1ull << (SIGHUP - 1)));
    EXPECT_FALSE(mask("SigCgt:") & (1ull << (SIGHUP - 1)));

    const auto logged = diagnostics().size();
    ASSERT_EQ(::kill(daemon().pid(), SIGHUP), 0);
    // A hang-up that it took stops it within moments; this one, never.
    EXPECT_EQ(daemon_->wait_exit(2s), std::nullopt);
    EXPECT_EQ(diagnostics().find("helper_stopped", logged), std::string::npos) << diagnostics().substr(logged);
    EXPECT_EQ(processes_with(marker).size(), 3u);
    // Still serving: a new stream's first snapshot has the game running.
    const json::Value answer = daemon().request(R"("library_watch")");
    const json::Value* library = answer.kind() == json::Kind::object ? answer.find("library") : nullptr;
    ASSERT_TRUE(library);
    EXPECT_EQ(LiveDaemon::text_of(LiveDaemon::item_of(*library, game), "launch"), "running");

    ASSERT_EQ(::kill(daemon().pid(), SIGTERM), 0);
    EXPECT_EQ(daemon_->wait_exit(15s), std::optional<int>(0));
    EXPECT_TRUE(gone_within(marker, 2s)) << processes_with(marker).size() << " left";
    const std::string said = diagnostics().substr(logged);
    const auto stopped = said.find(" game_stopped game=" + game);
    EXPECT_NE(stopped, std::string::npos) << said;
    EXPECT_LT(stopped, said.find("helper_stopped")) << said;
}

// A record that is no regular file, or longer than any this daemon writes,
// does not hold the start: read without waiting, within its bound.
TEST_F(Launch, ARecordThatIsNoFileOrTooLongDoesNotHoldTheStart) {
    fs::create_directories(data_);
    const fs::path record = data_ / "game-sessions";
    struct Case {
        std::string name;
        std::function<void()> make;
        std::string said;
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(record.c_str(), 0600), 0); }, "game_record_unreadable"},
        {"200,000 entries",
         [&] {
             std::ofstream out(record);
             out << boot_line();
             // Numbers above any the kernel hands out here; past the 4 MiB bound.
             for (int i = 0; i < 200000; ++i) out << (4194304 + i) << " 1 4 4026531836\n";
         },
         "game_record_cut"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(record);
        c.make();
        if (HasFatalFailure()) return;
        daemon_.emplace(standin_, data_);
        ASSERT_TRUE(daemon_->start());
        EXPECT_NE(diagnostics().find(c.said), std::string::npos) << diagnostics();
        daemon_->stop();
        daemon_.reset();
    }
}

// Sixteen requests that trickle in take every place the host has for
// requests being read, but only until their deadline, 15 s from their
// acceptance: then the game's own requests are answered again.
TEST_F(Launch, RequestsThatTrickleInHoldTheHostOnlyUntilTheirDeadline) {
    const std::string python =
        "#!/usr/bin/python3\nimport os, socket, threading, time\n"
        "path = os.environ['VANTOR_PLAYER_HOST_SOCKET']\nbegan = time.monotonic()\n"
        "def trickle():\n"
        "    s = socket.socket(socket.AF_UNIX)\n    s.connect(path)\n"
        "    try:\n        s.sendall(b'GET /v1/status HTTP/1.1\\r\\nx-slow: ')\n"
        "        for _ in range(60):\n            time.sleep(1)\n            s.sendall(b'a')\n"
        "    except OSError:\n        pass\n"
        "for _ in range(16):\n    threading.Thread(target=trickle, daemon=True).start()\n"
        "time.sleep(1)\nrefused = 0\n"
        "while time.monotonic() - began < 40:\n"
        "    s = socket.socket(socket.AF_UNIX)\n    got = b''\n"
        "    try:\n        s.connect(path)\n"
        "        s.sendall(b'GET /v1/status HTTP/1.1\\r\\nHost: game\\r\\n\\r\\n')\n"
        "        while chunk := s.recv(65536):\n            got += chunk\n"
        "    except OSError:\n        pass\n"
        "    if got.startswith(b'HTTP/1.1 200'):\n        break\n"
        "    refused += 1\n    time.sleep(0.5)\n"
        "print('served_after=%d refused=%d' % (time.monotonic() - began, refused), flush=True)\ntime.sleep(300)\n";
    const std::string game = "game_trickler";
    install_script(game, "trickle.py", python);
    if (HasFatalFailure()) return;
    ASSERT_EQ(problem_of(act(game, "play")), "");
    std::string line;
    for (int i = 0; i < 500 && line.empty(); ++i) {
        std::this_thread::sleep_for(100ms);
        std::istringstream lines(testing::read_file(game_log(game)));
        for (std::string next; std::getline(lines, next);)
            if (next.starts_with("served_after=")) line = next;
    }
    ASSERT_FALSE(line.empty()) << testing::read_file(game_log(game));
    const int served_after = std::stoi(line.substr(line.find('=') + 1));
    // Shut out while the trickles held every place, served once they were cut.
    EXPECT_GE(served_after, 14) << line;
    EXPECT_LE(served_after, 20) << line;
    EXPECT_EQ(line.find("refused=0"), std::string::npos) << line;
    EXPECT_EQ(problem_of(act(game, "stop")), "");
}

void Launch::talk_to_host(const std::string& game, const std::string& release) {
    auto script = json::parse_content(standin_.call(
        "POST", "/store/release/script",
        R"({"game":")" + game + R"(","kind":"program","origin":")" + standin_.origin() + R"(",)" + release + "}"));
    ASSERT_TRUE(script && script->find("offer")) << release;
    ASSERT_EQ(
        problem_of(daemon().request(R"({"install":{"game_id":")" + game + R"(","title":"Talker","artwork":null}})")),
        "");
    auto installed = daemon().until_status(game, {"complete", "failed", "paused"});
    ASSERT_TRUE(installed);
    ASSERT_EQ(LiveDaemon::text_of(&*installed, "status"), "complete");
    ASSERT_EQ(problem_of(act(game, "play")), "");
    std::vector<std::string> answers;
    for (int i = 0; i < 500 && answers.size() < 2; ++i) {
        std::this_thread::sleep_for(10ms);
        answers.clear();
        std::istringstream lines(testing::read_file(game_log(game)));
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with("answer=")) answers.push_back(testing::from_hex(line.substr(7)));
    }
    ASSERT_EQ(answers.size(), 2u);
    const auto body_of = [](const std::string& answer) { return answer.substr(answer.find("\r\n\r\n") + 4); };
    const auto decode = [&](const std::string& message, const std::string& bytes) {
        const fs::path file = data_ / "answer.bin";
        std::ofstream(file, std::ios::binary) << bytes;
        return testing::shell_output(
            "protoc --decode=vantor.platform.v1." + message + " --proto_path=" + std::string(VANTOR_SOURCE_DIR) +
            "/daemon/src/platform_protocol " + (message == "HostProblem" ? "problem.proto" : "host.proto") + " < " +
            file.string());
    };
    EXPECT_TRUE(answers[0].starts_with("HTTP/1.1 200 OK\r\nContent-Type: application/protobuf\r\n")) << answers[0];
    const std::string contract = decode("HostContractResponse", body_of(answers[0]));
    EXPECT_TRUE(contract.starts_with("interface_version: 6\nprincipal: \"authenticated_player\"")) << contract;
    EXPECT_NE(contract.find("name: \"report_router_exchange\""), std::string::npos);
    EXPECT_TRUE(answers[1].starts_with("HTTP/1.1 400 Bad Request\r\n")) << answers[1];
    EXPECT_EQ(decode("HostProblem", body_of(answers[1])),
              "code: \"invalid_shape\"\nmessage: \"content length is required\"");
}

// One operation as a game sends it: the body written by protoc from its
// text form.
std::string operation_request(const std::string& name, const std::string& type, const std::string& text,
                              const std::string& key) {
    const std::string protos = std::string(VANTOR_SOURCE_DIR) + "/daemon/src/platform_protocol";
    const std::string body = testing::shell_output(
        "printf %s " + testing::shell_quote(text) + " | protoc --encode=vantor.platform.v1." + type +
        " --proto_path=" + protos + " requests.proto ranking.proto commerce.proto store.proto | od -An -v -tx1");
    std::string hex;
    for (char c : body)
        if (c != ' ' && c != '\n') hex.push_back(c);
    return testing::to_hex("POST /v1/op/" + name +
                           " HTTP/1.1\r\nHost: game\r\nContent-Type: application/protobuf\r\nIdempotency-Key: " + key +
                           "\r\nContent-Length: " + std::to_string(hex.size() / 2) + "\r\n\r\n") +
           hex;
}

using testing::decoded_body;

class HostedCalls : public Launch {
protected:
    // Installs `game` as a hosted program release (its client digest kept)
    // that sends `requests` (hex) in turn once it runs.
    void install_asker(const std::string& game, const std::vector<std::string>& requests) {
        std::string list;
        for (const auto& request : requests) list += (list.empty() ? "\\\"" : ",\\\"") + request + "\\\"";
        const std::string program = testing::base64(game_binary("ASKER", "\"-DREQUESTS=" + list + "\""));
        auto script = json::parse_content(standin_.call(
            "POST", "/store/release/script",
            R"({"game":")" + game + R"(","kind":"program","origin":")" + standin_.origin() + R"(","program_base64":")" +
                program + R"(","files_base64":{"app/game.exe":")" + program + "\"}}"));
        ASSERT_TRUE(script);
        client_sha256_ = LiveDaemon::text_of(&*script, "hex");
        ASSERT_EQ(
            problem_of(daemon().request(R"({"install":{"game_id":")" + game + R"(","title":"Asker","artwork":null}})")),
            "");
        auto installed = daemon().until_status(game, {"complete", "failed", "paused"});
        ASSERT_TRUE(installed);
        ASSERT_EQ(LiveDaemon::text_of(&*installed, "status"), "complete");
    }
    // Plays it and waits for `count` answers.
    std::vector<std::string> play_for_answers(const std::string& game, std::size_t count) {
        EXPECT_EQ(problem_of(act(game, "play")), "");
        std::vector<std::string> answers;
        for (int i = 0; i < 2000 && answers.size() < count; ++i) {
            std::this_thread::sleep_for(10ms);
            answers.clear();
            std::istringstream lines(testing::read_file(game_log(game)));
            for (std::string line; std::getline(lines, line);)
                if (line.starts_with("answer=")) answers.push_back(testing::from_hex(line.substr(7)));
        }
        return answers;
    }
    void script_join(const std::string& game) { testing::script_world_join(standin_, game); }

    std::string client_sha256_;
};

// A hosted program release is multiplayer: its host joins a world through
// the player's session, on the game's own platform path with the game's
// identity headers, and the stand-in's answer comes back in its message
// (without the join ticket) instead of 503.
TEST_F(HostedCalls, AHostedGameJoinsAWorldThroughThePlayersSession) {
    script_join("game_join");
    install_asker("game_join", {operation_request("join_world", "JoinWorldRequest", "world_id: \"w-1\"", "key-join")});
    const auto answers = play_for_answers("game_join", 1);
    ASSERT_EQ(answers.size(), 1u);
    const std::string& answer = answers[0];
    ASSERT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\nContent-Type: application/protobuf\r\n")) << answer;
    EXPECT_EQ(decoded_body(data_ / "joined.bin", answer, "MatchmakingTicket", "matchmaking.proto"),
              "ticket_id: \"t-1\"\nstatus: \"allocated\"\nallocation {\n  build_id: \"build_1\"\n"
              "  connection_generation: 5\n  session_id: \"s-1\"\n  world_id: \"w-1\"\n}");
    EXPECT_EQ(answer.find("jt-secret"), std::string::npos);

    auto log = json::parse_content(standin_.call("GET", "/player/log", ""));
    ASSERT_TRUE(log);
    ASSERT_EQ(log->as_array().size(), 1u);
    const json::Value& sent = log->as_array()[0];
    EXPECT_EQ(LiveDaemon::text_of(&sent, "method"), "POST");
    EXPECT_EQ(LiveDaemon::text_of(&sent, "raw_path"), "/v1/games/game_join/worlds/w-1:join");
    EXPECT_EQ(LiveDaemon::text_of(&sent, "key"), "key-join");
    EXPECT_EQ(LiveDaemon::text_of(&sent, "identity"), "windows rel_1 build_1");
    EXPECT_EQ(LiveDaemon::text_of(&sent, "body"), "");
}

// A hosted game's presence is leased through the player's session once it
// asks for its events: the PUT on the game's own presence path carries the
// platform's message with a generation taken from the clock and revision 1;
// the stop sends one DELETE of a larger generation, revision 1.
TEST_F(HostedCalls, AHostedGamesPresenceIsLeasedWhileItRunsAndReleasedAtItsStop) {
    const std::string game = "game_lease";
    (void)standin_.call("POST", "/presence/take", "{}");
    const auto now_ms = [] {
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count());
    };
    install_asker(
        game,
        {testing::to_hex("GET /v1/events?after=0 HTTP/1.1\r\nHost: game\r\nAccept: application/protobuf\r\n\r\n")});
    const std::uint64_t before = now_ms();
    ASSERT_EQ(problem_of(act(game, "play")), "");
    std::vector<json::Value> log;
    const auto take = [&] {
        auto taken = json::parse_content(standin_.call("POST", "/presence/take", "{}"));
        if (!taken) return;
        for (auto& entry : taken->as_array()) log.push_back(std::move(entry));
    };
    const auto gather = [&](const std::string& method) {
        for (int i = 0; i < 1000; ++i) {
            take();
            if (std::ranges::any_of(log,
                                    [&](const json::Value& e) { return LiveDaemon::text_of(&e, "method") == method; }))
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    };
    ASSERT_TRUE(gather("PUT"));
    const json::Value& put = log[0];
    EXPECT_EQ(LiveDaemon::text_of(&put, "method"), "PUT");
    EXPECT_EQ(LiveDaemon::text_of(&put, "path"), "/v1/games/game_lease/presence");
    EXPECT_EQ(LiveDaemon::text_of(&put, "content_type"), "application/protobuf");
    EXPECT_EQ(put.find("key")->kind(), json::Kind::null);
    EXPECT_EQ(put.find("status")->as_number().u, 200u);
    auto put_body = json::parse_content(LiveDaemon::text_of(&put, "body"));
    ASSERT_TRUE(put_body);
    const std::uint64_t generation = put_body->find("leaseGeneration")->as_number().u;
    EXPECT_GE(generation, before);
    EXPECT_LE(generation, now_ms());
    EXPECT_EQ(put_body->find("revision")->as_number().u, 1u);

    const std::uint64_t stopped_at = now_ms();
    ASSERT_EQ(problem_of(act(game, "stop")), "");
    ASSERT_TRUE(gather("DELETE"));
    ASSERT_TRUE(
        daemon().until(game, [](const json::Value& item) { return LiveDaemon::text_of(&item, "launch") == "idle"; }));
    take();
    std::vector<std::string> methods;
    for (const auto& entry : log) methods.push_back(LiveDaemon::text_of(&entry, "method"));
    // The renewals are 15 s apart: one PUT before the stop.
    EXPECT_EQ(methods, (std::vector<std::string>{"PUT", "DELETE"}));
    const json::Value& release = log.back();
    EXPECT_EQ(LiveDaemon::text_of(&release, "path"), "/v1/games/game_lease/presence");
    EXPECT_EQ(release.find("status")->as_number().u, 200u);
    auto release_body = json::parse_content(LiveDaemon::text_of(&release, "body"));
    ASSERT_TRUE(release_body);
    EXPECT_GT(release_body->find("leaseGeneration")->as_number().u, generation);
    EXPECT_GE(release_body->find("leaseGeneration")->as_number().u, stopped_at);
    EXPECT_EQ(release_body->find("revision")->as_number().u, 1u);
}

// A hosted game that is a shell script runs curl against its host through
// the real daemon: the reader's limits (a missing length, chunked, a GET
// body, HTTP/1.0 and two lengths closed unanswered: curl's exit 52) and the
// router's (method, route, content type, Accept, cursor, key) in order,
// each problem read by protoc. Then a Python child of the game sends raw
// bytes past the reader's bounds, and the test process, outside the game's
// session, is closed unanswered.
TEST_F(HostedCalls, AGamesCurlAndRawBytesAreAnsweredByTheReaderAndTheRouterInOrder) {
    struct CurlCase {
        const char* name;
        std::string options;
        std::string expected;  // "status exit problem text", or "status exit" alone
    };
    const std::vector<CurlCase> cases = {
        {"status", "http://h/v1/status", "200 0"},
        {"POST without a length", "-X POST http://h/v1/op/get_session",
         "400 0 code: \"invalid_shape\"\nmessage: \"content length is required\""},
        {"chunked", "-H 'Transfer-Encoding: chunked' --data-binary abc http://h/v1/op/get_session",
         "400 0 code: \"invalid_shape\"\nmessage: \"transfer encoding is not supported\""},
        {"GET with a body", "-X GET --data-binary a http://h/v1/status",
         "400 0 code: \"invalid_shape\"\nmessage: \"GET request body is not supported\""},
        {"HTTP/1.0", "--http1.0 http://h/v1/status", "000 52"},
        {"two lengths", "-H 'Content-Length: 1' -H 'Content-Length: 1' -X PUT http://h/v1/status", "000 52"},
        {"another method", "-X PUT -H 'Content-Length: 0' http://h/v1/status",
         "405 0 code: \"method_not_allowed\"\nmessage: \"method not allowed\""},
        {"unknown route", "http://h/v1/nowhere", "404 0 code: \"not_found\"\nmessage: \"route not found\""},
        {"bad operation name", "-H 'Content-Type: application/protobuf' --data-binary '' http://h/v1/op/Get",
         "404 0 code: \"not_found\"\nmessage: \"route not found\""},
        {"operation as text", "-H 'Content-Type: text/plain' --data-binary '' http://h/v1/op/get_session",
         "415 0 code: \"invalid_content_type\"\nmessage: \"content type must be application/protobuf\""},
        {"operation without a key",
         "-H 'Content-Type: application/protobuf' --data-binary '' http://h/v1/op/get_session",
         "400 0 code: \"invalid_idempotency_key\"\nmessage: \"a bounded idempotency key is required\""},
        {"events without Accept", "'http://h/v1/events?after=0'",
         "406 0 code: \"invalid_content_type\"\nmessage: \"application/protobuf is required\""},
        {"events by POST", "-X POST -H 'Content-Length: 0' 'http://h/v1/events?after=0'",
         "405 0 code: \"method_not_allowed\"\nmessage: \"GET is required\""},
        {"events with two cursors", "-H 'Accept: application/protobuf' 'http://h/v1/events?after=0&after=1'",
         "400 0 code: \"invalid_cursor\"\nmessage: \"one bounded after cursor is required\""},
    };
    std::string script =
        "#!/bin/sh\nd=$(/bin/mktemp -d)\ni=0\nrun() {\n  i=$((i+1))\n"
        "  code=$(/usr/bin/curl -s --max-time 10 --unix-socket \"$VANTOR_PLAYER_HOST_SOCKET\" -o \"$d/$i\" -w "
        "'%{http_code}' \"$@\"); rc=$?\n"
        "  echo \"case=$i $code $rc $(/usr/bin/od -An -v -tx1 \"$d/$i\" 2>/dev/null | /usr/bin/tr -d ' \\n')\"\n}\n";
    for (const auto& c : cases) script += "run " + c.options + "\n";
    // Each case at once, then what came back before the close (12 bytes as hex, "ff" for none).
    script += R"PY(/usr/bin/python3 - <<'EOF'
import os, socket
fields = b"".join(b"x-%d: v\r\n" % i for i in range(65))
cases = [b"GET /v1/status HTTP/1.1\nHost: x\n\n", b"GET /" + b"a" * 16384, b"GET / HTTP/1.1\r\n" + fields + b"\r\n",
         b"GET / HTTP/1.1\r\nx: " + b"v" * 4097 + b"\r\n\r\n",
         b"POST /v1/op/send_message HTTP/1.1\r\nContent-Length: 65537\r\n\r\n" + b"b" * 65537,
         b"POST /v1/op/send_message HTTP/1.1\r\nContent-Length: 65536\r\n\r\n" + b"b" * 65536,
         b"POST /v1/op/x HTTP/1.1\r\nContent-Length: 1\r\n\r\nbb",
         b"PUT /x HTTP/1.1\r\nContent-Length: +12\r\n\r\n" + b"b" * 12, b"GET /v1/status HTTP/1.0\r\n\r\n"]
for data in cases:
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.settimeout(10)
    s.connect(os.environ["VANTOR_PLAYER_HOST_SOCKET"])
    try:
        s.sendall(data)
        s.shutdown(socket.SHUT_WR)
    except OSError:
        pass
    got = b""
    try:
        while chunk := s.recv(65536):
            got += chunk
    except OSError:
        pass
    s.close()
    print("raw=" + (got[:12].hex() if got else "ff"), flush=True)
EOF
)PY";
    script += "echo \"socket=$VANTOR_PLAYER_HOST_SOCKET\"\necho done\n/bin/rm -rf \"$d\"\nexec /bin/sleep 300\n";
    const std::string game = "game_curl";
    const std::string program = testing::base64(script);
    ASSERT_TRUE(json::parse_content(standin_.call("POST", "/store/release/script",
                                                  R"({"game":")" + game + R"(","kind":"program","origin":")" +
                                                      standin_.origin() + R"(","program_base64":")" + program +
                                                      R"(","files_base64":{"app/game.exe":")" + program + "\"}}")));
    ASSERT_EQ(
        problem_of(daemon().request(R"({"install":{"game_id":")" + game + R"(","title":"Curl","artwork":null}})")), "");
    auto installed = daemon().until_status(game, {"complete", "failed", "paused"});
    ASSERT_TRUE(installed);
    ASSERT_EQ(LiveDaemon::text_of(&*installed, "status"), "complete");
    ASSERT_EQ(problem_of(act(game, "play")), "");
    std::vector<std::string> lines, raw;
    std::string socket;
    for (int i = 0; i < 3000; ++i) {
        std::this_thread::sleep_for(10ms);
        const std::string log = testing::read_file(game_log(game));
        if (log.find("done\n") == std::string::npos) continue;
        std::istringstream in(log);
        for (std::string line; std::getline(in, line);) {
            if (line.starts_with("case=")) lines.push_back(line);
            if (line.starts_with("raw=")) raw.push_back(line.substr(4));
            if (line.starts_with("socket=")) socket = line.substr(7);
        }
        break;
    }
    ASSERT_EQ(lines.size(), cases.size());
    // LF-only, no head in 16,384 bytes, 65 fields, a 4,097-byte value, 65,537
    // bytes to send_message, a byte past the body and HTTP/1.0 are closed
    // unanswered; the largest send_message body and "+12" reach the router.
    EXPECT_EQ(raw, (std::vector<std::string>{"ff", "ff", "ff", "ff", "ff", testing::to_hex("HTTP/1.1 415"), "ff",
                                             testing::to_hex("HTTP/1.1 405"), "ff"}));
    ASSERT_FALSE(socket.empty());
    // Closed unanswered: nothing read, or a reset when the close found the request unread.
    const std::string stranger = testing::shell_output(
        "/usr/bin/python3 -c 'import socket, sys\ns = socket.socket(socket.AF_UNIX)\ns.settimeout(10)\n"
        "s.connect(sys.argv[1])\ntry:\n    s.sendall(b\"GET /v1/status HTTP/1.1\\r\\n\\r\\n\")\n"
        "    print(\"closed\" if s.recv(100) == b\"\" else \"answered\")\n"
        "except ConnectionError:\n    print(\"closed\")' " +
        testing::shell_quote(socket));
    EXPECT_EQ(stranger, "closed");
    const std::string protos = std::string(VANTOR_SOURCE_DIR) + "/daemon/src/platform_protocol";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        std::istringstream fields(lines[i]);
        std::string label, status, exit, hex;
        fields >> label >> status >> exit >> hex;
        EXPECT_EQ(label, "case=" + std::to_string(i + 1));
        std::string got = status + " " + exit;
        const fs::path body = data_ / "curl_body.bin";
        std::ofstream(body, std::ios::binary) << testing::from_hex(hex);
        if (status == "200") {
            EXPECT_NE(testing::shell_output("protoc --decode=vantor.platform.v1.HostStatusResponse --proto_path=" +
                                            protos + " host.proto < " + body.string()),
                      "");
        } else if (!hex.empty()) {
            got += " " + testing::shell_output("protoc --decode=vantor.platform.v1.HostProblem --proto_path=" + protos +
                                               " problem.proto < " + body.string());
        }
        EXPECT_EQ(got, cases[i].expected);
    }
}

// The matchmaking road of a hosted game through the real daemon: find,
// accept, join, leave and its status, each on the platform route the gate
// gives it (the game's identity on the game-scoped ones, If-Match from the
// proposal version), each answer read back by protoc.
TEST_F(HostedCalls, AHostedGameFindsAcceptsJoinsAndLeavesThroughTheDaemon) {
    const std::string game = "game_match";
    const auto script = [&](const std::string& body) { standin_.call("POST", "/player/script", body); };
    script(R"({"path": "/v1/games/game_match/tickets:matchmake", "request": "TicketCreateRequest",
        "answer": "TicketResponse", "json": {"ticketId": "t-1", "gameId": "game_match", "queue": "duo",
        "buildId": "build_1", "status": "SEARCHING", "estimatedWaitSeconds": 12}})");
    script(R"({"path": "/v1/matchmaking/tickets/t-1:accept", "request": "ProposalDecisionBody",
        "answer": "TicketResponse", "json": {"ticketId": "t-1", "gameId": "game_match", "queue": "duo",
        "status": "proposed", "proposalId": "p-1", "proposalVersion": "4",
        "acceptBy": "2030-01-02T03:04:05.123456Z"}})");
    script_join(game);
    script(R"({"path": "/v1/sessions/s-1:leave", "request": "LeaveBody", "answer": "SessionLeaveReceipt",
        "json": {"operationId": "op-1", "sessionId": "s-1", "connectionGeneration": "5",
        "acceptedAt": "2030-01-01T00:00:00Z"}})");
    script(R"({"path": "/v1/sessions/s-1:leave", "request": "LeaveBody", "answer": "SessionLeaveStatus",
        "json": {"receipt": {"operationId": "op-1", "sessionId": "s-1", "connectionGeneration": "5",
        "acceptedAt": "2030-01-01T00:00:00Z"}, "completedAt": "2030-01-01T00:00:01Z", "proof": "world_retired"}})");
    install_asker(game, {
                            operation_request("find_session", "FindSessionRequest",
                                              "queue: \"duo\" timeout_seconds: 30", "key-find"),
                            operation_request("accept_proposal", "ProposalDecisionRequest",
                                              "ticket_id: \"t-1\" proposal_id: \"p-1\" proposal_version: 3", "key-acc"),
                            operation_request("join_world", "JoinWorldRequest", "world_id: \"w-1\"", "key-join"),
                            operation_request("leave_session", "SessionLeaveRequest",
                                              "session_id: \"s-1\" connection_generation: 5", "key-leave"),
                            operation_request("get_leave_status", "SessionLeaveRequest",
                                              "session_id: \"s-1\" connection_generation: 5", "key-status"),
                        });
    const auto answers = play_for_answers(game, 5);
    ASSERT_EQ(answers.size(), 5u);
    for (const auto& answer : answers) ASSERT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer;
    const auto decoded = [&](std::size_t i, const std::string& message) {
        return decoded_body(data_ / "answer.bin", answers[i], message, "matchmaking.proto");
    };
    EXPECT_EQ(decoded(0, "MatchmakingTicket"), "ticket_id: \"t-1\"\nstatus: \"searching\"\nestimated_wait_seconds: 12");
    EXPECT_EQ(decoded(1, "MatchmakingTicket"),
              "ticket_id: \"t-1\"\nstatus: \"proposed\"\nproposal_id: \"p-1\"\nproposal_version: 4\n"
              "accept_by: \"2030-01-02T03:04:05.123Z\"");
    EXPECT_EQ(decoded(2, "MatchmakingTicket"),
              "ticket_id: \"t-1\"\nstatus: \"allocated\"\nallocation {\n  build_id: \"build_1\"\n"
              "  connection_generation: 5\n  session_id: \"s-1\"\n  world_id: \"w-1\"\n}");
    EXPECT_EQ(decoded(3, "SessionLeaveReceipt"),
              "operation_id: \"op-1\"\nsession_id: \"s-1\"\nconnection_generation: 5\n"
              "accepted_at: \"2030-01-01T00:00:00Z\"");
    EXPECT_EQ(decoded(4, "LeaveStatusResponse"),
              "receipt {\n  operation_id: \"op-1\"\n  session_id: \"s-1\"\n  connection_generation: 5\n"
              "  accepted_at: \"2030-01-01T00:00:00Z\"\n}\ncompleted_at: \"2030-01-01T00:00:01Z\"\n"
              "proof: \"world_retired\"");

    auto log = json::parse_content(standin_.call("GET", "/player/log", ""));
    ASSERT_TRUE(log);
    std::vector<std::string> sent;
    for (const auto& e : log->as_array()) {
        const auto text = [&](const char* name) {
            const json::Value* value = e.find(name);
            return value != nullptr && value->kind() == json::Kind::string ? value->as_string() : "<null>";
        };
        sent.push_back(text("method") + " " + text("raw_path") + " ?" + text("query") + " key=" + text("key") +
                       " if-match=" + text("if_match") + " id=" + text("identity") + " body=" + text("body"));
    }
    const std::string identity = " id=windows rel_1 build_1";
    EXPECT_EQ(sent,
              (std::vector<std::string>{
                  "POST /v1/games/game_match/tickets:matchmake ? key=key-find if-match=<null>" + identity +
                      " body=queue: \"duo\"\n",
                  "POST /v1/matchmaking/tickets/t-1:accept ? key=key-acc if-match=\"3\" id=<null> "
                  "body=proposal_id: \"p-1\"\n",
                  "POST /v1/games/game_match/worlds/w-1:join ? key=key-join if-match=<null>" + identity + " body=",
                  "POST /v1/sessions/s-1:leave ? key=key-leave if-match=<null> id=<null> "
                  "body=game_id: \"game_match\"\nconnection_generation: 5\n",
                  "GET /v1/sessions/s-1:leave ?connectionGeneration=5&gameId=game_match key=<null> "
                  "if-match=<null> id=<null> body=",
              }));
}

// A game that joins matchmaking, opens its events stream and quits at once
// has its ticket settled after it has gone: the stand-in sees the ticket
// read and, while it still searches, cancelled with the search's key. The
// test build's left search waits 20 us a unit: the first read 1.2 s on.
TEST_F(HostedCalls, AGameThatQuitsWhileSearchingHasItsTicketSettledAfterIt) {
    struct Unit {
        Unit() { ::setenv("VANTOR_TEST_LEFT_SEARCH_UNIT_US", "20", 1); }
        ~Unit() { ::unsetenv("VANTOR_TEST_LEFT_SEARCH_UNIT_US"); }
    } unit;
    const std::string game = "game_quit";
    standin_.call("POST", "/player/script", R"({"path": "/v1/games/game_quit/tickets:matchmake",
        "request": "TicketCreateRequest", "answer": "TicketResponse", "json": {"ticketId": "t-9",
        "gameId": "game_quit", "queue": "duo", "buildId": "build_1", "status": "SEARCHING"}})");
    // TicketResponse {ticket_id "t-9", status "searching"}, then "cancelled".
    standin_.call("POST", "/session/answer",
                  R"({"path": "/v1/matchmaking/tickets/t-9", "status": 200, "content_type": "application/protobuf",
                      "cache_control": "no-store", "body_hex": "0a03742d392209736561726368696e67"})");
    standin_.call("POST", "/session/answer",
                  R"({"path": "/v1/matchmaking/tickets/t-9:cancel", "status": 200,
                      "content_type": "application/protobuf", "cache_control": "no-store",
                      "body_hex": "0a03742d39220963616e63656c6c6564"})");
    const std::string find =
        operation_request("find_session", "FindSessionRequest", "queue: \"duo\" timeout_seconds: 30", "key-find");
    const std::string python =
        "#!/usr/bin/python3\nimport os, socket\npath = os.environ['VANTOR_PLAYER_HOST_SOCKET']\n"
        "s = socket.socket(socket.AF_UNIX)\ns.connect(path)\ns.sendall(bytes.fromhex('" +
        find +
        "'))\ngot = b''\nwhile chunk := s.recv(65536):\n    got += chunk\n"
        "print('answer=' + got.hex(), flush=True)\n"
        "e = socket.socket(socket.AF_UNIX)\ne.connect(path)\n"
        "e.sendall(b'GET /v1/events HTTP/1.1\\r\\nHost: game\\r\\nAccept: application/protobuf\\r\\n\\r\\n')\n"
        "e.recv(65536)\ne.close()\n";
    ASSERT_TRUE(json::parse_content(standin_.call(
        "POST", "/store/release/script",
        R"({"game":")" + game + R"(","kind":"program","origin":")" + standin_.origin() +
            R"(","files":{"app/quit.py":)" + json::to_text(json::Value(python)) + R"(},"executable":"app/quit.py"})")));
    ASSERT_EQ(
        problem_of(daemon().request(R"({"install":{"game_id":")" + game + R"(","title":"Quitter","artwork":null}})")),
        "");
    auto installed = daemon().until_status(game, {"complete", "failed", "paused"});
    ASSERT_TRUE(installed);
    ASSERT_EQ(LiveDaemon::text_of(&*installed, "status"), "complete");
    auto ended = play_to_end(game);
    ASSERT_TRUE(ended);
    const std::string log = testing::read_file(game_log(game));
    ASSERT_NE(log.find("answer=" + testing::to_hex("HTTP/1.1 200 OK")), std::string::npos) << log;
    std::vector<std::string> seen;
    for (int i = 0; i < 1000 && seen.size() < 2; ++i) {
        std::this_thread::sleep_for(10ms);
        auto taken = json::parse_content(standin_.call("POST", "/presence/take", "{}"));
        if (!taken) continue;
        for (const auto& entry : taken->as_array()) {
            const std::string path = LiveDaemon::text_of(&entry, "path");
            if (!path.starts_with("/v1/matchmaking/")) continue;
            seen.push_back(LiveDaemon::text_of(&entry, "method") + " " + path + " key=" +
                           (entry.find("key")->kind() == json::Kind::string ? entry.find("key")->as_string() : ""));
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"GET /v1/matchmaking/tickets/t-9 key=",
                                              "POST /v1/matchmaking/tickets/t-9:cancel key=key-find"}));
    const auto settled = [&] {
        std::vector<std::string> out;
        std::istringstream lines(diagnostics());
        for (std::string line; std::getline(lines, line);)
            if (line.find(" left_search_settled ") != std::string::npos) out.push_back(line);
        return out;
    };
    for (int i = 0; i < 1000 && settled().empty(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(settled().size(), 1u);
    EXPECT_NE(settled()[0].find("outcome=Cancelled"), std::string::npos) << settled()[0];
}

// A game allocated a world fetches its launch once: the same key again gets
// the same bytes without a second platform call, another key 409. The
// carrier is bound to the player, the release, the Build's client digest and
// the allocation the join installed.
TEST_F(HostedCalls, AnAllocatedGameFetchesItsLaunchOncePerKey) {
    const std::string game = "game_launch";
    script_join(game);
    const std::vector<std::string> requests = {
        operation_request("join_world", "JoinWorldRequest", "world_id: \"w-1\"", "key-join"),
        operation_request("get_launch_delivery", "TicketRequest", "ticket_id: \"t-1\"", "key-a"),
        operation_request("get_launch_delivery", "TicketRequest", "ticket_id: \"t-1\"", "key-a"),
        operation_request("get_launch_delivery", "TicketRequest", "ticket_id: \"t-1\"", "key-b"),
    };
    install_asker(game, requests);
    const std::string player = daemon().snapshots().back().find("playerId")->as_string();
    const long long now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    const std::string payload =
        R"({"v": 2, "type": "vantor.launch.v2", "aud": "lanternmoor-runtime", "receiptId": "rcpt-1",
        "principal": {"userId": ")" +
        player + R"("}, "game": {"gameId": ")" + game + R"(", "gameSlug": "game-launch"},
        "allocation": {"buildId": "build_1", "releaseId": "rel_1", "worldId": "w-1", "sessionId": "s-1",
        "connectionGeneration": 5, "endpoint": {"host": "play.example", "port": 7777,
        "webUrl": "wss://play.example/v1/worlds/w-1/c-1"}}, "joinGrant": {"ticket": "jt-secret"},
        "clientArtifact": {"uri": "https://cdn.example/builds/build_1.zip", "sha256": ")" +
        client_sha256_ + R"("},
        "issuedAt": )" +
        std::to_string(now - 5000) + R"(, "expiresAt": )" + std::to_string(now + 50000) + "}";
    standin_.call("POST", "/launch/script", R"({"session": "s-1", "payload": )" + payload + "}");

    const auto answers = play_for_answers(game, 4);
    ASSERT_EQ(answers.size(), 4u);
    ASSERT_TRUE(answers[1].starts_with("HTTP/1.1 200 OK\r\nContent-Type: application/protobuf\r\n")) << answers[1];
    const std::string launch = decoded_body(data_ / "launch.bin", answers[1], "LaunchPayload", "launch.proto");
    EXPECT_NE(launch.find("principal {\n  user_id: \"" + player + "\"\n}"), std::string::npos) << launch;
    EXPECT_NE(launch.find("join_grant {\n  ticket: \"jt-secret\"\n}"), std::string::npos) << launch;
    EXPECT_NE(launch.find("issued_at: " + std::to_string(now - 5000)), std::string::npos) << launch;
    EXPECT_EQ(answers[2], answers[1]);
    ASSERT_TRUE(answers[3].starts_with("HTTP/1.1 409 ")) << answers[3];
    EXPECT_EQ(decoded_body(data_ / "refused.bin", answers[3], "HostProblem", "problem.proto"),
              "code: \"launch_already_delivered\"\nmessage: \"one-shot launch carrier was already delivered\"");

    auto log = json::parse_content(standin_.call("GET", "/launch/log", ""));
    ASSERT_TRUE(log);
    ASSERT_EQ(log->as_array().size(), 1u);
    const json::Value& sent = log->as_array()[0];
    EXPECT_EQ(LiveDaemon::text_of(&sent, "session"), "s-1");
    EXPECT_EQ(LiveDaemon::text_of(&sent, "key"), "key-a");
    EXPECT_EQ(LiveDaemon::text_of(&sent, "client_ref"), "build_1");
    EXPECT_EQ(LiveDaemon::text_of(&sent, "carrier"), "jt-secret");
}

// A game reads its ratings and rankings through its host: each a GET on the
// game's own platform route, the answers checked and rebuilt in their
// messages; a queue that is not a slug is refused before any call.
TEST_F(HostedCalls, AGameReadsItsRatingsStandingsAndRankings) {
    const std::string game = "game_rank";
    const std::vector<std::string> requests = {
        operation_request("get_rating", "GetRatingRequest", "queue: \"duo\"", "k1"),
        operation_request("get_standing", "GetRatingRequest", "queue: \"duo\"", "k2"),
        operation_request("get_leaderboard", "GetRatingRequest", "queue: \"duo\"", "k3"),
        operation_request("get_ranking", "RankingRequest", "ranking_id: \"season-1\"", "k4"),
        operation_request("get_ranking_standing", "RankingRequest", "ranking_id: \"season-1\"", "k5"),
        operation_request("get_ranking_leaderboard", "RankingRequest", "ranking_id: \"season-1\"", "k6"),
        operation_request("get_rating", "GetRatingRequest", "queue: \"Duo\"", "k7"),
    };
    install_asker(game, requests);
    const std::string player = daemon().snapshots().back().find("playerId")->as_string();
    const std::string games = "/v1/games/" + game;
    const auto script = [&](const std::string& path, const std::string& answer, const std::string& json) {
        standin_.call("POST", "/player/script",
                      R"({"path": ")" + games + path + R"(", "answer": ")" + answer + R"(", "json": )" + json + "}");
    };
    const std::string rating = R"({"value": "-1500", "games": "12", "version": "3"})";
    script("/queues/duo/rating", "GetRatingResponse", rating);
    script("/queues/duo/standing", "StandingResponse",
           R"({"queue": "duo", "system": "elo", "value": "1500", "games": "12", "players": "100", "percentile": 12,
           "rank": "5"})");
    script("/queues/duo/leaderboard", "LeaderboardResponse",
           R"({"queue": "duo", "system": "elo", "entries": [{"rank": "1", "displayName": "Ann", "value": "1600",
           "games": "3"}, {"rank": "2", "displayName": "Me", "value": "1500", "games": "12", "you": true}]})");
    script("/rankings/season-1/rating", "RankingResponse",
           R"({"rankingId": "season-1", "playerId": ")" + player + R"(", "rating": )" + rating + "}");
    script("/rankings/season-1/standing", "RankingStandingResponse",
           R"({"rankingId": "season-1", "rating": )" + rating + R"(, "players": "40", "rank": "7"})");
    script("/rankings/season-1/leaderboard", "RankingLeaderboardResponse",
           R"({"rankingId": "season-1", "entries": [{"rank": "1", "displayName": "Me", "value": "0", "games": "0",
           "you": true}]})");

    const auto answers = play_for_answers(game, requests.size());
    ASSERT_EQ(answers.size(), requests.size());
    const auto decoded = [&](std::size_t i, const std::string& message) {
        EXPECT_TRUE(answers[i].starts_with("HTTP/1.1 200 OK\r\n")) << i << ": " << answers[i];
        return decoded_body(data_ / "rating.bin", answers[i], message, "ranking.proto");
    };
    const std::string rating_text = "value: -1500\ngames: 12\nversion: 3";
    EXPECT_EQ(decoded(0, "GetRatingResponse"), rating_text);
    EXPECT_EQ(decoded(1, "StandingResponse"),
              "queue: \"duo\"\nsystem: \"elo\"\nvalue: 1500\ngames: 12\nplayers: 100\npercentile: 12\nrank: 5");
    EXPECT_EQ(decoded(2, "LeaderboardResponse"),
              "queue: \"duo\"\nsystem: \"elo\"\nentries {\n  rank: 1\n  display_name: \"Ann\"\n  value: 1600\n  "
              "games: 3\n}\nentries {\n  rank: 2\n  display_name: \"Me\"\n  value: 1500\n  games: 12\n  you: true\n}");
    EXPECT_EQ(decoded(3, "RankingResponse"), "ranking_id: \"season-1\"\nplayer_id: \"" + player +
                                                 "\"\nrating {\n  value: -1500\n  games: 12\n  version: 3\n}");
    EXPECT_EQ(decoded(4, "RankingStandingResponse"),
              "ranking_id: \"season-1\"\nrating {\n  value: -1500\n  games: 12\n  version: 3\n}\nrank: 7\nplayers: 40");
    // Zero value and games are the fields' defaults: not written.
    EXPECT_EQ(decoded(5, "RankingLeaderboardResponse"),
              "ranking_id: \"season-1\"\nentries {\n  rank: 1\n  display_name: \"Me\"\n  you: true\n}");
    ASSERT_TRUE(answers[6].starts_with("HTTP/1.1 400 ")) << answers[6];
    EXPECT_EQ(decoded_body(data_ / "refused.bin", answers[6], "HostProblem", "problem.proto"),
              "code: \"scope_mismatch\"\nmessage: \"rating request is outside this host\"");

    auto log = json::parse_content(standin_.call("GET", "/player/log", ""));
    ASSERT_TRUE(log);
    std::vector<std::string> sent;
    for (const auto& entry : log->as_array())
        sent.push_back(LiveDaemon::text_of(&entry, "method") + " " + LiveDaemon::text_of(&entry, "raw_path") + " " +
                       LiveDaemon::text_of(&entry, "identity"));
    // The queue routes go without the identity headers, the rankings with them.
    const std::string identity = " windows rel_1 build_1";
    EXPECT_EQ(sent, (std::vector<std::string>{
                        "GET " + games + "/queues/duo/rating ",
                        "GET " + games + "/queues/duo/standing ",
                        "GET " + games + "/queues/duo/leaderboard ",
                        "GET " + games + "/rankings/season-1/rating" + identity,
                        "GET " + games + "/rankings/season-1/standing" + identity,
                        "GET " + games + "/rankings/season-1/leaderboard" + identity,
                    }));
}

// A game reads its player data: the record checked against its own length
// and digest (sha256sum's) and handed on re-encoded; a record whose digest
// does not match is refused.
TEST_F(HostedCalls, AGameReadsItsPlayerDataRecordAndInventory) {
    const std::string game = "game_data";
    const std::vector<std::string> requests = {
        operation_request("player_data_read", "TicketRequest", "", "k1"),
        operation_request("player_data_read", "TicketRequest", "", "k2"),
        operation_request("owner_inventory_page", "InventoryPageRequest", "limit: 5 cursor: \"c-1\"", "k3"),
    };
    install_asker(game, requests);
    standin_.call("POST", "/player/script",
                  R"({"path": "/v1/games/game_data/inventory", "answer": "InventoryPage", "json": {
        "schema": "vantor.items.inventory.v1", "gameId": "game_data", "items": [{"ownedItemId": "oi-1"}],
        "asOfEventSequence": "7"}})");
    const std::string document = R"({"level":3,"name":"Ann"})";
    const std::string digest =
        testing::shell_output("printf %s " + testing::shell_quote(document) + " | sha256sum | cut -d' ' -f1");
    const auto script = [&](const std::string& sha256) {
        standin_.call("POST", "/player/script",
                      R"({"path": "/v1/games/game_data/player-data", "answer": "PlayerDataRecord", "json": {
            "exists": true, "revision": "3", "dataJson": ")" +
                          testing::base64(document) + R"(", "bytes": ")" + std::to_string(document.size()) +
                          R"(", "sha256": ")" + sha256 + R"(", "updatedAt": "2030-01-01T00:00:00Z"}})");
    };
    script(digest);
    script(std::string(64, '0'));
    const auto answers = play_for_answers(game, requests.size());
    ASSERT_EQ(answers.size(), requests.size());
    ASSERT_TRUE(answers[0].starts_with("HTTP/1.1 200 OK\r\n")) << answers[0];
    EXPECT_EQ(decoded_body(data_ / "data.bin", answers[0], "PlayerDataRecord", "bodies.proto"),
              "exists: true\nrevision: \"3\"\ndata_json: \"{\\\"level\\\":3,\\\"name\\\":\\\"Ann\\\"}\"\nbytes: " +
                  std::to_string(document.size()) + "\nsha256: \"" + digest +
                  "\"\nupdated_at: \"2030-01-01T00:00:00Z\"");
    ASSERT_TRUE(answers[1].starts_with("HTTP/1.1 502 ")) << answers[1];
    EXPECT_EQ(decoded_body(data_ / "refused.bin", answers[1], "HostProblem", "problem.proto"),
              "code: \"upstream_invalid\"\nmessage: \"player data response was invalid\"");
    ASSERT_TRUE(answers[2].starts_with("HTTP/1.1 200 OK\r\n")) << answers[2];
    EXPECT_EQ(decoded_body(data_ / "page.bin", answers[2], "InventoryPage", "bodies.proto"),
              "schema: \"vantor.items.inventory.v1\"\ngame_id: \"game_data\"\nitems {\n  owned_item_id: \"oi-1\"\n}\n"
              "as_of_event_sequence: 7");
    auto log = json::parse_content(standin_.call("GET", "/player/log", ""));
    ASSERT_TRUE(log);
    ASSERT_EQ(log->as_array().size(), 3u);
    EXPECT_EQ(LiveDaemon::text_of(&log->as_array()[2], "raw_path"), "/v1/games/game_data/inventory");
    EXPECT_EQ(LiveDaemon::text_of(&log->as_array()[2], "query"), "cursor=c-1&limit=5");
}

// A game lists its store items: limit and cursor checked before the call,
// the page checked to be this game's and written as its message.
TEST_F(HostedCalls, AGameListsItsStoreItems) {
    const std::string game = "game_store";
    const std::vector<std::string> requests = {
        operation_request("store_items_page", "StorePageRequest", "limit: 10 cursor: \"x/y+z\"", "k1"),
        operation_request("store_items_page", "StorePageRequest", "limit: 101", "k2"),
        operation_request("store_items_page", "StorePageRequest", "limit: 10", "k3"),
    };
    install_asker(game, requests);
    const std::string item = R"({"itemId": "item_1", "gameId": ")" + game + R"(", "name": "Sword",
        "description": "Sharp", "tags": {"values": ["blade"]}, "media": [{"assetId": "a-1", "kind": "image",
        "url": "https://cdn.example/a.png", "expiresAt": "2030-01-01T00:00:00Z", "variants": ")" +
                             testing::base64("[1,2]") + R"("}], "price": {"sparksAmount": "100", "zoneId": "zone-1",
        "offerId": "offer-1"}})";
    const auto script = [&](const std::string& items) {
        standin_.call("POST", "/player/script",
                      R"({"path": "/v1/games/game_store/store/items", "answer": "StorePage", "json": {"items": [)" +
                          items + R"(], "nextCursor": "next-1"}})");
    };
    script(item);
    std::string other = item;
    other.replace(other.find(game), game.size(), "game_other");
    script(other);
    const auto answers = play_for_answers(game, requests.size());
    ASSERT_EQ(answers.size(), requests.size());
    ASSERT_TRUE(answers[0].starts_with("HTTP/1.1 200 OK\r\n")) << answers[0];
    const std::string page = decoded_body(data_ / "page.bin", answers[0], "StorePage", "store.proto");
    EXPECT_NE(page.find("item_id: \"item_1\""), std::string::npos) << page;
    EXPECT_NE(page.find("tags {\n    values: \"blade\"\n  }"), std::string::npos) << page;
    EXPECT_NE(page.find("variants: \"[1,2]\""), std::string::npos) << page;
    EXPECT_NE(page.find("next_cursor: \"next-1\""), std::string::npos) << page;
    ASSERT_TRUE(answers[1].starts_with("HTTP/1.1 400 ")) << answers[1];
    EXPECT_EQ(decoded_body(data_ / "refused.bin", answers[1], "HostProblem", "problem.proto"),
              "code: \"invalid_page\"\nmessage: \"store limit is invalid\"");
    ASSERT_TRUE(answers[2].starts_with("HTTP/1.1 502 ")) << answers[2];
    EXPECT_EQ(decoded_body(data_ / "refused2.bin", answers[2], "HostProblem", "problem.proto"),
              "code: \"upstream_invalid\"\nmessage: \"store page was invalid\"");
    auto log = json::parse_content(standin_.call("GET", "/player/log", ""));
    ASSERT_TRUE(log);
    ASSERT_EQ(log->as_array().size(), 2u);
    EXPECT_EQ(LiveDaemon::text_of(&log->as_array()[0], "raw_path"), "/v1/games/game_store/store/items");
    // The log's query as aiohttp decodes it: "%2F" read back, "%2B" kept.
    EXPECT_EQ(LiveDaemon::text_of(&log->as_array()[0], "query"), "cursor=x/y%2Bz&limit=10");
}

// A game reports analytics events through its host's lane: one batch each,
// with ids made from the request's key and the player (against sha256sum),
// the session id fixed by the first capture, and the acknowledgement read.
TEST_F(HostedCalls, AGameCapturesAnalyticsEvents) {
    const std::string game = "game_events";
    const std::string event =
        "name: \"level_up\" properties: \"{\\\"level\\\":2}\" occurred_at: "
        "\"2030-01-01T00:00:00Z\"";
    const std::vector<std::string> requests = {
        operation_request("capture_analytics", "CaptureAnalyticsRequest", event, "key-1"),
        operation_request("capture_analytics", "CaptureAnalyticsRequest", event, "key-2"),
        operation_request("capture_analytics", "CaptureAnalyticsRequest",
                          "name: \"x\" properties: \"[1]\" occurred_at: \"2030-01-01T00:00:00Z\"", "key-3"),
    };
    install_asker(game, requests);
    const std::string player = daemon().snapshots().back().find("playerId")->as_string();
    for (const std::string status : {"persisted", "discarded"}) {
        standin_.call("POST", "/player/script",
                      R"({"path": "/v1/games/game_events/analytics/events", "request": "AnalyticsBatchRequest",
            "answer": "AnalyticsIngestResponse", "json": {"status": ")" +
                          status + R"(", "accepted": )" + (status == "persisted" ? "1" : "0") + "}}");
    }
    const auto answers = play_for_answers(game, requests.size());
    ASSERT_EQ(answers.size(), requests.size());
    const auto status_of = [&](std::size_t i) {
        EXPECT_TRUE(answers[i].starts_with("HTTP/1.1 200 OK\r\n")) << answers[i];
        return decoded_body(data_ / "ack.bin", answers[i], "AnalyticsCaptureResult", "host.proto");
    };
    EXPECT_EQ(status_of(0), "status: \"persisted\"");
    EXPECT_EQ(status_of(1), "status: \"discarded\"");
    ASSERT_TRUE(answers[2].starts_with("HTTP/1.1 400 ")) << answers[2];
    EXPECT_EQ(decoded_body(data_ / "refused.bin", answers[2], "HostProblem", "problem.proto"),
              "code: \"invalid_argument\"\nmessage: \"analytics submission is invalid\"");

    const auto hex = [](const std::string& text) {
        return testing::shell_output("printf %s " + testing::shell_quote(text) + " | sha256sum | cut -d' ' -f1");
    };
    auto log = json::parse_content(standin_.call("GET", "/player/log", ""));
    ASSERT_TRUE(log);
    ASSERT_EQ(log->as_array().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const json::Value& sent = log->as_array()[i];
        const std::string key = "key-" + std::to_string(i + 1);
        EXPECT_EQ(LiveDaemon::text_of(&sent, "key"), key);
        const std::string body = LiveDaemon::text_of(&sent, "body");
        EXPECT_TRUE(body.starts_with("batch_id: \"event_" + hex(key) + "\"\nsent_at: \"2030-01-01T00:00:00Z\"\n"))
            << body;
        EXPECT_NE(body.find("distinct_id: \"player_" + hex(game + "\n" + player) + "\""), std::string::npos) << body;
        EXPECT_NE(body.find("analytics_session_id: \"as_" + hex("key-1") + "\""), std::string::npos) << body;
        EXPECT_NE(body.find("sdk_version: \"native\""), std::string::npos) << body;
        EXPECT_NE(body.find("app_version: \"build_1\""), std::string::npos) << body;
    }
}

// Eight games each ask for their launch from 16 connections at once while
// the stand-in holds every carrier for a second: one platform call per game,
// sixteen identical answers, each game only its own payload.
TEST_F(HostedCalls, EightGamesFetchTheirLaunchFromSixteenConnectionsEach) {
    std::vector<std::string> games;
    for (int g = 0; g < 8; ++g) games.push_back("game_burst_" + std::to_string(g));
    const std::string player_request =
        operation_request("get_launch_delivery", "TicketRequest", "ticket_id: \"t-1\"", "key-burst");
    std::map<std::string, std::string> digests;
    for (const auto& game : games) {
        const std::vector<std::string> requests = {
            operation_request("join_world", "JoinWorldRequest", "world_id: \"w-1\"", "key-join"), player_request};
        std::string list;
        for (const auto& request : requests) list += (list.empty() ? "\\\"" : ",\\\"") + request + "\\\"";
        const std::string binary =
            testing::base64(game_binary("ASKER", "-pthread -DBURST \"-DREQUESTS=" + list + "\""));
        auto script = json::parse_content(standin_.call("POST", "/store/release/script",
                                                        R"({"game":")" + game + R"(","kind":"program","origin":")" +
                                                            standin_.origin() + R"(","program_base64":")" + binary +
                                                            R"(","files_base64":{"app/game.exe":")" + binary + "\"}}"));
        ASSERT_TRUE(script);
        digests[game] = LiveDaemon::text_of(&*script, "hex");
        ASSERT_EQ(
            problem_of(daemon().request(R"({"install":{"game_id":")" + game + R"(","title":"Burst","artwork":null}})")),
            "");
        auto installed = daemon().until_status(game, {"complete", "failed", "paused"});
        ASSERT_TRUE(installed);
        ASSERT_EQ(LiveDaemon::text_of(&*installed, "status"), "complete");
    }
    const std::string player = daemon().snapshots().back().find("playerId")->as_string();
    const long long now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // The stand-in answers carriers by session: each game's join names a
    // session of its own.
    for (std::size_t g = 0; g < games.size(); ++g) {
        const std::string session = "s-" + std::to_string(g);
        standin_.call("POST", "/player/script",
                      R"({"path": "/v1/games/)" + games[g] + R"(/worlds/w-1:join", "request": "WorldJoinRequest",
            "answer": "TicketResponse", "json": {"ticketId": "t-1", "gameId": ")" +
                          games[g] + R"(", "queue": "duo",
            "status": "allocated", "buildId": "build_1", "worldId": "w-1", "sessionId": ")" +
                          session + R"(",
            "joinTicket": "jt-secret", "connectionGeneration": "5", "endpoint": {"host": "play.example", "port": 7777}}})");
        const std::string payload =
            R"({"v": 2, "type": "vantor.launch.v2", "aud": "lanternmoor-runtime", "receiptId": "rcpt-)" +
            std::to_string(g) + R"(", "principal": {"userId": ")" + player + R"("}, "game": {"gameId": ")" + games[g] +
            R"(", "gameSlug": "burst"}, "allocation": {"buildId": "build_1", "releaseId": "rel_1", "worldId": "w-1",
            "sessionId": ")" +
            session + R"(", "connectionGeneration": 5, "endpoint": {"host": "play.example", "port": 7777,
            "webUrl": "wss://play.example/v1/worlds/w-1/c-1"}}, "joinGrant": {"ticket": "jt-secret"},
            "clientArtifact": {"uri": "https://cdn.example/b.zip", "sha256": ")" +
            digests[games[g]] + R"("},
            "issuedAt": )" +
            std::to_string(now - 5000) + R"(, "expiresAt": )" + std::to_string(now + 55000) + "}";
        standin_.call("POST", "/launch/script",
                      R"({"session": ")" + session + R"(", "delay_ms": 1000, "payload": )" + payload + "}");
    }
    for (const auto& game : games) ASSERT_EQ(problem_of(act(game, "play")), "") << game;
    for (std::size_t g = 0; g < games.size(); ++g) {
        std::vector<std::string> burst;
        for (int i = 0; i < 3000 && burst.size() < 16; ++i) {
            std::this_thread::sleep_for(10ms);
            burst.clear();
            std::istringstream lines(testing::read_file(game_log(games[g])));
            for (std::string line; std::getline(lines, line);)
                if (line.starts_with("burst=")) burst.push_back(testing::from_hex(line.substr(6)));
        }
        ASSERT_EQ(burst.size(), 16u) << games[g];
        for (const auto& answer : burst) EXPECT_EQ(answer, burst[0]) << games[g];
        ASSERT_TRUE(burst[0].starts_with("HTTP/1.1 200 OK\r\n")) << burst[0];
        const std::string launch = decoded_body(data_ / "burst.bin", burst[0], "LaunchPayload", "launch.proto");
        EXPECT_NE(launch.find("game_id: \"" + games[g] + "\""), std::string::npos) << launch;
        EXPECT_NE(launch.find("receipt_id: \"rcpt-" + std::to_string(g) + "\""), std::string::npos) << launch;
    }
    auto log = json::parse_content(standin_.call("GET", "/launch/log", ""));
    ASSERT_TRUE(log);
    std::map<std::string, int> calls;
    for (const auto& entry : log->as_array()) ++calls[LiveDaemon::text_of(&entry, "session")];
    EXPECT_EQ(calls.size(), games.size());
    for (const auto& [session, count] : calls) EXPECT_EQ(count, 1) << session;
}

// The bootstrap answer leaves one line on the daemon's standard error with
// the body's length and every byte that reached the game.
TEST_F(Launch, TheBootstrapAnswerIsReportedOnStandardError) {
    const fs::path errors = home_.path() / "daemon.err";
    daemon_.emplace(standin_, data_);
    daemon_->send_stderr_to(errors);
    daemon_->seed_session();
    ASSERT_TRUE(daemon_->start_signed_in());
    daemon_->watch_library();
    const std::string program = testing::base64(game_binary("BOOTSTRAPPER"));
    standin_.call("POST", "/store/release/script",
                  R"({"game":"game_boot","kind":"program","origin":")" + standin_.origin() + R"(","program_base64":")" +
                      program + R"(","files_base64":{"app/game.exe":")" + program + "\"}}");
    ASSERT_EQ(problem_of(daemon().request(R"({"install":{"game_id":"game_boot","title":"Boot","artwork":null}})")), "");
    auto installed = daemon().until_status("game_boot", {"complete", "failed", "paused"});
    ASSERT_TRUE(installed);
    ASSERT_EQ(LiveDaemon::text_of(&*installed, "status"), "complete");
    ASSERT_EQ(problem_of(act("game_boot", "play")), "");
    std::string answer;
    for (int i = 0; i < 500 && answer.empty(); ++i) {
        std::this_thread::sleep_for(10ms);
        std::istringstream lines(testing::read_file(game_log("game_boot")));
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with("answer=")) answer = testing::from_hex(line.substr(7));
    }
    ASSERT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\nContent-Type: application/protobuf\r\n")) << answer;
    const std::string body = answer.substr(answer.find("\r\n\r\n") + 4);
    const fs::path file = data_ / "bootstrap.bin";
    std::ofstream(file, std::ios::binary) << body;
    const std::string decoded = testing::shell_output(
        "protoc --decode=vantor.platform.v1.HostBootstrapResponse --proto_path=" + std::string(VANTOR_SOURCE_DIR) +
        "/daemon/src/platform_protocol bootstrap.proto < " + file.string());
    // The host carries the launched game's identity.
    EXPECT_TRUE(decoded.starts_with("interface_version: 6\ngame_id: \"game_boot\"\nbuild_id: \"build_")) << decoded;

    std::vector<std::string> reported;
    for (int i = 0; i < 200 && reported.empty(); ++i) {
        std::this_thread::sleep_for(10ms);
        std::istringstream lines(testing::read_file(errors));
        for (std::string line; std::getline(lines, line);)
            if (line.find("bootstrap_response") != std::string::npos) reported.push_back(line);
    }
    ASSERT_EQ(reported.size(), 1u) << testing::read_file(errors);
    const std::string expected_start =
        "[VantorHost] bootstrap_response status=200 declared=" + std::to_string(body.size()) +
        " written=" + std::to_string(answer.size()) + " elapsed_ms=";
    ASSERT_TRUE(reported[0].starts_with(expected_start)) << reported[0];
    const std::string rest = reported[0].substr(expected_start.size());
    const auto space = rest.find(' ');
    ASSERT_NE(space, std::string::npos) << reported[0];
    const std::string elapsed = rest.substr(0, space);
    EXPECT_FALSE(elapsed.empty());
    EXPECT_TRUE(std::all_of(elapsed.begin(), elapsed.end(), [](char c) { return c >= '0' && c <= '9'; })) << elapsed;
    EXPECT_EQ(rest.substr(space), " delivery=complete");
}

// A pinned runtime game reads its whole hand-off from GET /v1/bootstrap: the
// receipt's texts, its title and pin beside the player and the capabilities;
// a pin that does not read right refuses the launch before any process.
TEST_F(Launch, AHostedGameReadsItsWholeHandOffAndAMalformedPinStartsNothing) {
    const std::string program = testing::base64(game_binary("BOOTSTRAPPER"));
    const std::string schema(64, 'e');
    struct Release {
        std::string game;
        std::string schema;
        std::string hex;  // the pack's digest
    };
    Release releases[] = {{"game_pinned", schema, ""}, {"game_mispinned", schema.substr(1), ""}};
    for (Release& release : releases) {
        auto scripted = json::parse_content(standin_.call(
            "POST", "/store/release/script",
            R"({"game":")" + release.game + R"(","kind":"acquired","origin":")" + standin_.origin() +
                R"(","program_base64":")" + program + R"(","native_host":{"compositionId":"cmp_7","schemaSha256":")" +
                release.schema + R"(","protocolVersion":"3.1"}})"));
        ASSERT_TRUE(scripted);
        release.hex = scripted->find("hex")->as_string();
        ASSERT_EQ(problem_of(daemon().request(R"({"install":{"game_id":")" + release.game +
                                              R"(","title":"Pinned Moor","artwork":null}})")),
                  "");
        auto installed = daemon().until_status(release.game, {"complete", "failed", "paused"});
        ASSERT_TRUE(installed);
        ASSERT_EQ(LiveDaemon::text_of(&*installed, "status"), "complete");
    }
    const std::string player = daemon().snapshots().back().find("playerId")->as_string();

    auto end = play_to_end("game_mispinned");
    ASSERT_TRUE(end);
    EXPECT_EQ(LiveDaemon::text_of(&*end, "problem"), "invalid_release");
    EXPECT_TRUE(events("game_started", "game_mispinned").empty());
    EXPECT_FALSE(fs::exists(game_log("game_mispinned")));

    ASSERT_EQ(problem_of(act("game_pinned", "play")), "");
    std::string answer;
    for (int i = 0; i < 500 && answer.empty(); ++i) {
        std::this_thread::sleep_for(10ms);
        std::istringstream lines(testing::read_file(game_log("game_pinned")));
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with("answer=")) answer = testing::from_hex(line.substr(7));
    }
    ASSERT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer;
    const std::string decoded =
        testing::decoded_body(data_ / "bootstrap.bin", answer, "HostBootstrapResponse", "bootstrap.proto");
    // Every member in field order; the capabilities follow the player.
    const std::string expected[] = {
        "interface_version: 6\n",
        "game_id: \"game_pinned\"\n",
        "build_id: \"build_1\"\n",
        "game_display_name: \"Pinned Moor\"\n",
        "artifact_sha256: \"" + releases[0].hex + "\"\n",
        "artifact_composition_id: \"cmp_7\"\n",
        "schema_hash: \"" + schema + "\"\n",
        "protocol_version: \"3.1\"\n",
        "user_id: \"" + player + "\"\n",
        "display_name: \"",
        "guest: false\n",
        "execution_mode: \"hosted\"\n",
        "release_id: \"rel_1\"\n",
        "capabilities: \"player.store.read\"\n",
    };
    std::size_t at = 0;
    for (const std::string& line : expected) {
        const auto found = decoded.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " in\n" << decoded;
        at = found + line.size();
    }
}

// A game asking its host in a loop: once the sign-out has been answered, no
// ask that begins gets the status; it gets 503 host_closed or a closed
// connection until the game is ended.
TEST_F(Launch, AfterSignOutAGameAskingInALoopIsAnsweredNothingButHostClosed) {
    const std::string program = testing::base64(game_binary("LOOPER"));
    standin_.call("POST", "/store/release/script",
                  R"({"game":"game_looper","kind":"program","origin":")" + standin_.origin() +
                      R"(","program_base64":")" + program + R"(","files_base64":{"app/game.exe":")" + program + "\"}}");
    ASSERT_EQ(problem_of(daemon().request(R"({"install":{"game_id":"game_looper","title":"Looper","artwork":null}})")),
              "");
    auto installed = daemon().until_status("game_looper", {"complete", "failed", "paused"});
    ASSERT_TRUE(installed);
    ASSERT_EQ(LiveDaemon::text_of(&*installed, "status"), "complete");
    ASSERT_EQ(problem_of(act("game_looper", "play")), "");
    struct Ask {
        long long at;
        std::string answer;
    };
    const auto asks = [&] {
        std::vector<Ask> out;
        std::istringstream lines(testing::read_file(game_log("game_looper")));
        for (std::string line; std::getline(lines, line);) {
            const auto space = line.find(" answer=");
            if (!line.starts_with("at=") || space == std::string::npos) continue;
            out.push_back({std::stoll(line.substr(3, space - 3)), testing::from_hex(line.substr(space + 8))});
        }
        return out;
    };
    for (int i = 0; i < 1000 && asks().size() < 5; ++i) std::this_thread::sleep_for(10ms);
    const auto before = asks();
    ASSERT_GE(before.size(), 5u);
    EXPECT_TRUE(before.back().answer.starts_with("HTTP/1.1 200 OK")) << before.back().answer;

    (void)daemon().request(R"("auth_logout")");
    const long long signed_out =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    for (int i = 0; i < 1000 && events("game_stopped", "game_looper").empty(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(events("game_stopped", "game_looper").size(), 1u);
    // Once one ask goes unanswered or is refused, none after it is answered,
    // and none that began after the sign-out was.
    std::size_t late = 0;
    bool refused = false;
    for (const auto& ask : asks()) {
        const bool answered = ask.answer.starts_with("HTTP/1.1 200");
        if (!answered && !refused) refused = true;
        if (!refused && ask.at <= signed_out) continue;
        ++late;
        EXPECT_FALSE(answered) << ask.at;
        if (!ask.answer.empty()) {
            EXPECT_TRUE(ask.answer.starts_with("HTTP/1.1 503 Service Unavailable\r\n")) << ask.answer;
            EXPECT_NE(ask.answer.find("host_closed"), std::string::npos) << ask.answer;
        }
    }
    std::printf("asks refused or unanswered after the sign-out: %zu\n", late);
}

// What the daemon holds: open descriptors (TCP sockets, the platform
// client's kept connections, apart), threads and resident KiB.
struct Held {
    std::size_t descriptors = 0;
    std::size_t tcp = 0;
    std::size_t threads = 0;
    std::size_t resident_kib = 0;
};
Held held_by(pid_t pid) {
    Held held;
    const fs::path proc = "/proc/" + std::to_string(pid);
    std::string tcp = testing::read_file(proc / "net" / "tcp") + testing::read_file(proc / "net" / "tcp6");
    for (const auto& entry : fs::directory_iterator(proc / "fd")) {
        // A descriptor closed since the listing is not held.
        std::error_code gone;
        const std::string target = fs::read_symlink(entry.path(), gone).string();
        if (gone) continue;
        const bool is_tcp = target.starts_with("socket:[") &&
                            tcp.find(" " + target.substr(8, target.size() - 9) + " ") != std::string::npos;
        ++(is_tcp ? held.tcp : held.descriptors);
    }
    std::istringstream status(testing::read_file(proc / "status"));
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("Threads:")) held.threads = std::stoul(line.substr(8));
        if (line.starts_with("VmRSS:")) held.resident_kib = std::stoul(line.substr(6));
    }
    return held;
}

// Eight hosted games at once, each with 16 connections: four slow (a head
// byte every 100 ms, the answer never read), four hostile (bytes that are no
// request), eight plain ones asking the status 40 times. The plain ones are
// all answered within the 15 s deadline, and once the games have ended the
// daemon holds the descriptors and threads it held before them.
TEST_F(Launch, EightLoadedGamesAreServedAndLeaveNothingBehind) {
    const std::string program = testing::base64(game_binary("LOADER", "-pthread"));
    std::vector<std::string> games;
    for (int i = 0; i < 9; ++i) {
        const std::string game = "game_load_" + std::to_string(i);
        standin_.call("POST", "/store/release/script",
                      R"({"game":")" + game + R"(","kind":"program","origin":")" + standin_.origin() +
                          R"(","program_base64":")" + program + R"(","files_base64":{"app/game.exe":")" + program +
                          "\"}}");
        ASSERT_EQ(
            problem_of(daemon().request(R"({"install":{"game_id":")" + game + R"(","title":"Load","artwork":null}})")),
            "");
        auto installed = daemon().until_status(game, {"complete", "failed", "paused"});
        ASSERT_TRUE(installed);
        ASSERT_EQ(LiveDaemon::text_of(&*installed, "status"), "complete");
        games.push_back(game);
    }
    const auto plain_line = [&](const std::string& game) {
        const std::string text = testing::read_file(game_log(game));
        const auto at = text.find("plain answered=");
        return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
    };
    const auto ended = [&](const std::string& game) { return !events("game_stopped", game).empty(); };
    // One game first, so that what the run time keeps after a launch is in the baseline.
    ASSERT_EQ(problem_of(act(games[0], "play")), "");
    for (int i = 0; i < 6000 && !ended(games[0]); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(ended(games[0]));
    std::this_thread::sleep_for(500ms);
    const Held start = held_by(daemon().pid());

    for (std::size_t g = 1; g < games.size(); ++g) ASSERT_EQ(problem_of(act(games[g], "play")), "") << games[g];
    for (std::size_t g = 1; g < games.size(); ++g) {
        for (int i = 0; i < 12000 && !ended(games[g]); ++i) std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(ended(games[g])) << games[g];
        const std::string line = plain_line(games[g]);
        // Every request is answered: 200, or 503 while the host holds its 16
        // connections, which a loaded machine may release late.
        int answered = 0, busy = 0, total = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "plain answered=%d busy=%d of %d", &answered, &busy, &total), 3) << line;
        EXPECT_EQ(total, 320) << line;
        EXPECT_EQ(answered + busy, total) << games[g] << ": " << line;
        EXPECT_GE(answered, total * 9 / 10) << games[g] << ": " << line;
        EXPECT_LT(std::stoll(line.substr(line.find("max_ms=") + 7)), 15000) << line;
        std::printf("%s %s\n", games[g].c_str(), line.c_str());
    }
    Held end = held_by(daemon().pid());
    for (int i = 0; i < 500 && (end.descriptors > start.descriptors || end.threads > start.threads); ++i) {
        std::this_thread::sleep_for(10ms);
        end = held_by(daemon().pid());
    }
    std::printf("descriptors %zu -> %zu (and TCP %zu -> %zu), threads %zu -> %zu, resident KiB %zu -> %zu\n",
                start.descriptors, end.descriptors, start.tcp, end.tcp, start.threads, end.threads, start.resident_kib,
                end.resident_kib);
    EXPECT_LE(end.descriptors, start.descriptors);
    EXPECT_LE(end.threads, start.threads);
    EXPECT_LT(end.resident_kib, start.resident_kib + 32 * 1024);
}

TEST_F(Launch, HostedGamesStartWithTheirSocketAndSandboxFileAndASignOutEndsBoth) {
    const std::string program = testing::base64(game_binary("HOSTED"));
    for (const std::string kind : {"acquired", "program"}) {
        SCOPED_TRACE(kind);
        const std::string game = "game_" + kind;
        standin_.call("POST", "/store/release/script",
                      R"({"game":")" + game + R"(","kind":")" + kind + R"(","origin":")" + standin_.origin() +
                          R"(","program_base64":")" + program + R"(","files_base64":{"app/game.exe":")" + program +
                          "\"}}");
        ASSERT_EQ(problem_of(
                      daemon().request(R"({"install":{"game_id":")" + game + R"(","title":"Hosted","artwork":null}})")),
                  "");
        auto installed = daemon().until_status(game, {"complete", "failed", "paused"});
        ASSERT_TRUE(installed);
        ASSERT_EQ(LiveDaemon::text_of(&*installed, "status"), "complete")
            << LiveDaemon::text_of(&*installed, "problem");
    }
    for (const std::string game : {"game_acquired", "game_program"}) {
        SCOPED_TRACE(game);
        ASSERT_EQ(problem_of(act(game, "play")), "");
        ASSERT_TRUE(daemon().until(
            game, [](const json::Value& item) { return LiveDaemon::text_of(&item, "launch") == "running"; }));
    }
    const std::string player = daemon().snapshots().back().find("playerId")->as_string();
    const fs::path sandbox = data_ / "games" / library::player_record_key(player, "game_acquired") / "sandbox.json";
    EXPECT_TRUE(fs::is_regular_file(sandbox));
    std::vector<fs::path> sockets;
    for (const std::string game : {"game_acquired", "game_program"}) {
        SCOPED_TRACE(game);
        std::string text;
        for (int i = 0; i < 300 && text.find('\n') == std::string::npos; ++i) {
            text = testing::read_file(game_log(game));
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_TRUE(text.starts_with("socket=")) << text;
        const fs::path socket = text.substr(7, text.find('\n') - 7);
        EXPECT_TRUE(socket.filename().string().starts_with("vantor-game-" + std::to_string(daemon().pid()) + "-"));
        EXPECT_TRUE(fs::is_socket(socket));
        sockets.push_back(socket);
        const std::string args = text.substr(text.find('\n') + 1);
        // The runtime game gets its sandbox file; the program release has none yet.
        if (game == "game_acquired") {
            EXPECT_EQ(args, "arg=--vantor-sandbox\narg=" + sandbox.string() + "\n");
        } else {
            EXPECT_EQ(args, "");
        }
        EXPECT_EQ(events("game_started", game).size(), 1u);
    }
    EXPECT_NE(sockets[0], sockets[1]);

    // The signed-out library shows no games: the diagnostics log tells their end.
    (void)daemon().request(R"("auth_logout")");
    for (const std::string game : {"game_acquired", "game_program"}) {
        SCOPED_TRACE(game);
        for (int i = 0; i < 1000 && events("game_stopped", game).empty(); ++i) std::this_thread::sleep_for(10ms);
        const auto stopped = events("game_stopped", game);
        ASSERT_EQ(stopped.size(), 1u);
        EXPECT_NE(stopped[0].find("result=255"), std::string::npos) << stopped[0];
    }
    for (const auto& socket : sockets) EXPECT_FALSE(fs::exists(fs::symlink_status(socket)));
}

// ---- A game that fights back ----

// Python that injects prctl(PR_SET_PDEATHSIG, 0) into the traced process
// `pid` at its system call (it waits in one), then lets it go: true once
// the call returned 0.
constexpr std::string_view kClearDeathSignal = R"(
def clear_death_signal(pid):
    import ctypes, os
    libc = ctypes.CDLL(None, use_errno=True)
    libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]
    libc.ptrace.restype = ctypes.c_long
    if libc.ptrace(16, pid, None, None) != 0:
        return 'attach=' + errno.errorcode.get(ctypes.get_errno(), '?')
    os.waitpid(pid, 0x40000000)
    Regs = ctypes.c_ulonglong * 27
    saved = Regs()
    libc.ptrace(12, pid, None, ctypes.byref(saved))
    regs = Regs(*saved)
    # rax, rsi, rdi, orig_rax, rip: prctl(PR_SET_PDEATHSIG, 0) at the syscall before rip.
    regs[10], regs[13], regs[14], regs[15], regs[16] = 157, 0, 1, 2**64 - 1, saved[16] - 2
    libc.ptrace(13, pid, None, ctypes.byref(regs))
    libc.ptrace(9, pid, None, None)
    os.waitpid(pid, 0x40000000)
    after = Regs()
    libc.ptrace(12, pid, None, ctypes.byref(after))
    libc.ptrace(13, pid, None, ctypes.byref(saved))
    libc.ptrace(17, pid, None, None)
    return 'attach=ok deathsig=' + ('cleared' if after[10] == 0 else str(after[10]))
)";

// The daemon, copied into `folder` with `init` as its game init (none when
// empty), for a test that replaces what a start runs.
fs::path daemon_with_init(const fs::path& folder, const std::optional<std::string>& init, fs::perms mode) {
    fs::create_directories(folder);
    const fs::path daemon = folder / "vantor-desktop-daemon";
    // Another build, where one is set beside this one.
    const char* other = std::getenv("VANTOR_TEST_DAEMON_BINARY");
    fs::copy_file(other && *other ? other : VANTOR_DAEMON_BINARY, daemon, fs::copy_options::overwrite_existing);
    if (init) {
        const fs::path path = folder / "vantor-desktop-game-init";
        testing::write_file(path, *init);
        fs::permissions(path, mode);
    }
    return daemon;
}

// The game opens its init's pipe to the daemon, traces its init and clears
// its death signal (what a root daemon's game may), leaves a child in a
// session of its own and knocks at the daemon's socket; the daemon is then
// killed. The daemon started next ends all of it at its start. An ordinary
// user's game can do neither: its init may not be traced nor its
// descriptors opened.
TEST_F(Launch, AGameThatTakesOverItsInitEndsWhenTheNextDaemonStarts) {
    daemon();
    const std::string marker = "takeover-marker-" + std::to_string(::getpid());
    // The knocks go on after the daemon's crash, which ends the game's output.
    const fs::path knocks = home_.path() / "knocks.log";
    const std::string python = "#!/usr/bin/python3\nimport errno, os, subprocess, sys, time\n" +
                               testing::knock_function() + std::string(kClearDeathSignal) +
                               "init = os.getppid()\n"
                               "try:\n"
                               "    held = os.open('/proc/%d/fd/4' % init, os.O_WRONLY)\n"
                               "    print('open=ok', flush=True)\n"
                               "except OSError as e:\n"
                               "    print('open=' + errno.errorcode[e.errno], flush=True)\n"
                               "print(clear_death_signal(init), flush=True)\n"
                               "subprocess.Popen([sys.executable, '-c', 'import time; time.sleep(300)', '" +
                               marker +
                               "-child'], start_new_session=True)\n"
                               "print('ready', flush=True)\n"
                               "sys.stdout = open(" +
                               json::to_text(json::Value(knocks.string())) +
                               ", 'a', buffering=1)\n"
                               "while True:\n"
                               "    " +
                               testing::knock_call(desktop_knock()) +
                               "\n"
                               "    time.sleep(0.2)\n";
    const std::string game = "game_takeover";
    const std::string script = marker + ".py";
    install_script(game, script, python);
    if (HasFatalFailure()) return;
    ASSERT_EQ(problem_of(act(game, "play")), "");
    // The knock and the game's "ready" come by two paths (the game's own
    // file, the daemon's copy of its output): each is waited for.
    std::vector<testing::Knock> knocked;
    std::string log;
    for (int i = 0; i < 3000 && (knocked.empty() || log.find("ready") == std::string::npos); ++i) {
        std::this_thread::sleep_for(10ms);
        knocked = testing::knocks_in(testing::read_file(knocks), "knock");
        log = testing::read_file(game_log(game));
    }
    ASSERT_NE(log.find("ready"), std::string::npos) << log;
    ASSERT_FALSE(knocked.empty()) << log;
    EXPECT_EQ(knocked[0].outcome, testing::KnockOutcome::refused) << knocked[0];
    const bool root = ::geteuid() == 0;
    if (root) {
        // The attack holds: the death signal and the pipe are no tie any more.
        EXPECT_NE(log.find("open=ok"), std::string::npos) << log;
        EXPECT_NE(log.find("attach=ok deathsig=cleared"), std::string::npos) << log;
    } else {
        EXPECT_NE(log.find("open=EACCES"), std::string::npos) << log;
        EXPECT_NE(log.find("attach=EPERM"), std::string::npos) << log;
    }
    EXPECT_NE(diagnostics().find("game_peer_refused"), std::string::npos) << diagnostics();
    const std::size_t before_crash = testing::knocks_in(testing::read_file(knocks), "knock").size();
    daemon().kill_now();
    // Where the attack held, only the next daemon ends the game: it knocks
    // on past the crash. Elsewhere the crash ends it.
    if (root) {
        EXPECT_TRUE(testing::eventually([&] {
            return testing::knocks_in(testing::read_file(knocks), "knock").size() >= before_crash + 2;
        })) << log;
        EXPECT_FALSE(processes_with(marker).empty()) << log;
    } else {
        EXPECT_TRUE(gone_within(marker, 5s)) << "after the crash";
    }
    ASSERT_TRUE(daemon().start_signed_in());
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < end &&
           !(processes_with(marker).empty() && processes_with(script).empty()))
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(processes_with(marker).empty());
    EXPECT_TRUE(processes_with(script).empty());
    // No knock, before the crash or after it, was answered.
    const auto all = testing::knocks_in(testing::read_file(knocks), "knock");
    // Where the attack held, it knocked on while no daemon or the next one ran.
    if (root) {
        EXPECT_GT(all.size(), knocked.size());
    }
    // (None connects while no daemon listens.)
    for (const auto& knock : all) EXPECT_NE(knock.outcome, testing::KnockOutcome::answered) << knock;
    if (root) {
        EXPECT_NE(diagnostics().find("left_games_ended count=1"), std::string::npos) << diagnostics();
    }
    for (const pid_t pid : processes_with(marker)) testing::signal_found(pid, SIGKILL, running_with(marker));
}

// The daemon's socket serves its own PID namespace only: a process of a
// namespace below it is refused though no game runs, while the same knock
// from here is answered.
TEST_F(Launch, AProcessOfANamespaceBelowTheDaemonsIsRefusedWithNoGameRunning) {
    daemon();
    const fs::path script = home_.path() / "knock.py";
    testing::write_file(script, testing::knock_program(desktop_knock()));
    const auto here = testing::knocks_in(run_text("/usr/bin/python3 " + script.string()));
    ASSERT_EQ(here.size(), 1u);
    EXPECT_EQ(here[0].outcome, testing::KnockOutcome::answered) << here[0];
    EXPECT_EQ(diagnostics().find("game_peer_refused"), std::string::npos);
    const std::string text =
        run_text("unshare --user --map-current-user --pid --fork /usr/bin/python3 " + script.string() + " 2>&1");
    const auto below = testing::knocks_in(text);
    ASSERT_EQ(below.size(), 1u) << text;
    EXPECT_EQ(below[0].outcome, testing::KnockOutcome::refused) << below[0];
    for (int i = 0; i < 200 && diagnostics().find("game_peer_refused") == std::string::npos; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_NE(diagnostics().find("game_peer_refused"), std::string::npos) << diagnostics();
    EXPECT_EQ(problem_of(daemon().request(R"("status")")), "");
}

// A start whose init never gives its word (one that sleeps, or execs the
// game itself) fails within its bound, and holds neither the player's
// account nor "Stop" meanwhile.
TEST_F(Launch, AStartThatNeverReportsFailsWithinItsBoundAndHoldsNothing) {
    const std::string game = "game_waiting";
    const std::string script = "waiting-" + std::to_string(::getpid()) + ".py";
    const std::string python = "#!/usr/bin/python3\nimport time\nprint('started', flush=True)\ntime.sleep(300)\n";
    const std::string sleeper = "waiting-init-" + std::to_string(::getpid());
    // `runs` marks what the start leaves running while it waits.
    struct Case {
        std::string name;
        std::string init;
        std::string runs;
    } cases[] = {
        {"sleeps", "#!/bin/sh\nexec /usr/bin/python3 -c 'import time; time.sleep(300)' " + sleeper + "\n", sleeper},
        {"execs the game", "#!/bin/sh\nshift\nexec \"$@\"\n", script},
    };
    const auto waits = [&](const Case& c) {
        return testing::eventually([&] { return !processes_with(c.runs).empty(); });
    };
    bool installed = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path daemon_binary =
            daemon_with_init(home_.path() / ("bin-" + std::to_string(&c - cases)), c.init, fs::perms::owner_all);
        daemon_.reset();
        start_from(daemon_binary);
        if (!installed) install_script(game, script, python);
        if (HasFatalFailure()) return;
        installed = true;
        const auto begun = std::chrono::steady_clock::now();
        auto answer = act(game, "play");
        ASSERT_EQ(problem_of(answer), "");
        // Answered at once while the start waits.
        EXPECT_TRUE(waits(c));
        const auto asked = std::chrono::steady_clock::now();
        auto account = daemon().request(R"("account_watch")");
        EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s);
        ASSERT_TRUE(account.kind() == json::Kind::object && account.find("account")) << json::to_text(account);
        auto end = daemon().until(
            game, [](const json::Value& item) { return LiveDaemon::text_of(&item, "launch") == "idle"; }, 15s,
            answer.find("library")->find("revision")->as_number().u);
        ASSERT_TRUE(end);
        const auto took = std::chrono::steady_clock::now() - begun;
        EXPECT_LT(took, 9s);
        EXPECT_GE(took, 4s);
        EXPECT_EQ(LiveDaemon::text_of(&*end, "problem"), "launch_failed");
        EXPECT_TRUE(gone_within(c.runs, 2s));

        // "Stop" and signing out are answered while a start waits.
        answer = act(game, "play");
        ASSERT_EQ(problem_of(answer), "");
        EXPECT_TRUE(waits(c));
        auto stopping = std::chrono::steady_clock::now();
        EXPECT_EQ(problem_of(act(game, "stop")), "");
        EXPECT_LT(std::chrono::steady_clock::now() - stopping, 2s);
        EXPECT_TRUE(daemon().until(
            game, [](const json::Value& item) { return LiveDaemon::text_of(&item, "launch") == "idle"; }, 3s,
            answer.find("library")->find("revision")->as_number().u));
        EXPECT_TRUE(gone_within(c.runs, 2s)) << "after the stop";
        answer = act(game, "play");
        ASSERT_EQ(problem_of(answer), "");
        EXPECT_TRUE(waits(c));
        stopping = std::chrono::steady_clock::now();
        auto out = daemon().request(R"("auth_logout")");
        EXPECT_LT(std::chrono::steady_clock::now() - stopping, 2s);
        EXPECT_TRUE(out.kind() == json::Kind::object) << json::to_text(out);
        EXPECT_TRUE(gone_within(c.runs, 7s));
        daemon_->stop();
        daemon_.reset();
    }
}

// A start whose init is missing, empty or not runnable names the init in
// the log and asks the player to update the program: repairing the game
// cannot bring its init back.
TEST_F(Launch, AMissingOrUnrunnableInitIsNamedAndAsksForAnUpdate) {
    const std::string game = "game_without_init";
    const std::string python = "#!/usr/bin/python3\nprint('started', flush=True)\n";
    struct Case {
        std::string name;
        std::optional<std::string> init;
        fs::perms mode;
        std::string code;
    } cases[] = {
        {"missing", std::nullopt, fs::perms::none, "code=2"},                            // ENOENT
        {"empty", std::string(), fs::perms::owner_all, "code=8"},                        // ENOEXEC
        {"not runnable", std::string("#!/bin/sh\n"), fs::perms::owner_read, "code=13"},  // EACCES
    };
    bool installed = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path daemon_binary =
            daemon_with_init(home_.path() / ("bin-" + std::to_string(&c - cases)), c.init, c.mode);
        daemon_.reset();
        start_from(daemon_binary);
        if (!installed) install_script(game, "plays.py", python);
        if (HasFatalFailure()) return;
        installed = true;
        auto end = play_to_end(game, 20s);
        ASSERT_TRUE(end);
        EXPECT_EQ(LiveDaemon::text_of(&*end, "problem"), "app_update_required");
        const std::string log = diagnostics();
        const auto line = log.find("game_init_unusable");
        ASSERT_NE(line, std::string::npos) << log;
        const std::string said = log.substr(line, log.find('\n', line) - line);
        EXPECT_NE(said.find("component=vantor-desktop-game-init"), std::string::npos) << said;
        EXPECT_NE(said.find(c.code), std::string::npos) << said;
        daemon_->stop();
        daemon_.reset();
        fs::remove(data_ / "diagnostics" / "helper.log");
    }
}

// One start that finds the user's namespaces used up (ENOSPC) falls back to
// a session; the next, once they are given again, runs in its own PID
// namespace. Each change is said once.
TEST_F(Launch, AfterOneRefusalOfTheNamespacesTheNextGameHasItsOwn) {
    const fs::path full = home_.path() / "namespaces-full";
    testing::write_file(full, "");
    ::setenv("VANTOR_TEST_NAMESPACES_FULL", full.c_str(), 1);
    {
        const testing::Preloaded preloaded(VANTOR_FULL_NAMESPACES);
        daemon();
    }
    const std::string game = "game_namespace";
    // Its pid in the namespace it sees: 2 under an init of its own.
    install_script(game, "where.py", "#!/usr/bin/python3\nimport os\nprint('pid=%d' % os.getpid(), flush=True)\n");
    if (HasFatalFailure()) return;
    std::vector<std::string> pids;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::ofstream(game_log(game), std::ios::trunc).close();
        ASSERT_TRUE(play_to_end(game));
        pids.push_back(testing::read_file(game_log(game)));
    }
    EXPECT_FALSE(fs::exists(full));
    EXPECT_NE(pids[0], "pid=2\n");
    EXPECT_EQ(pids[1], "pid=2\n");
    const std::string log = diagnostics();
    EXPECT_NE(log.find("game_namespaces_refused code=28"), std::string::npos) << log;
    EXPECT_NE(log.find("game_namespaces_given"), std::string::npos) << log;
}

}  // namespace
}  // namespace vantor
