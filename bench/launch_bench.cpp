// "play" to a running game through the real daemon, signed in on the
// platform stand-in, beside the anchor: posix_spawn of /bin/true and its
// wait. The game is a test program compiled here that sleeps until it is
// stopped; each round plays it, waits for the library to show it running,
// then stops it.
//
// The launch includes the release check that the daemon asks the stand-in
// for before every start, so the ratio is an upper bound of the start's own
// cost.
//
// With --against OTHER, the rounds alternate between this build's daemon and
// the daemon OTHER (another build of it), each started afresh on the same
// data, and each times "play" to the sample game's first line in its log;
// the figure is the median of the rounds' ratios, this build / OTHER. The
// game's end ("stop" to the library showing it idle) is paired the same way.
// With VANTOR_TEST_DAEMON_THROUGH naming tests/vantor-test-no-namespaces,
// both daemons run their games without namespaces, as where the system
// refuses them.
//
// Built only in a test build (the debug preset), whose daemon may talk to
// the stand-in: build/debug/bench/launch_bench [--rounds N] [--against OTHER].

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/base64.h"
#include "tests/support/files.h"
#include "tests/support/live_daemon.h"
#include "tests/support/platform_standin.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace vantor;
using testing::LiveDaemon;

[[noreturn]] void die(const std::string& why) {
    std::fprintf(stderr, "launch_bench: %s\n", why.c_str());
    std::exit(1);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One start and wait of /bin/true, in microseconds.
double spawn_true() {
    char program[] = "/bin/true";
    char* argv[] = {program, nullptr};
    const auto start = Clock::now();
    pid_t pid = -1;
    if (::posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) die("posix_spawn /bin/true");
    int status = 0;
    ::waitpid(pid, &status, 0);
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

std::string launch_of(LiveDaemon& daemon, const std::string& game) {
    auto snapshots = daemon.snapshots();
    if (snapshots.empty()) return "";
    return LiveDaemon::text_of(LiveDaemon::item_of(snapshots.back(), game), "launch");
}

void install(LiveDaemon& daemon, testing::PlatformStandIn& standin, const std::string& game,
             const std::filesystem::path& binary) {
    standin.call("POST", "/store/release/script",
                 R"({"game":")" + game + R"(","kind":"offered","origin":")" + standin.origin() +
                     R"(","files":{},"files_base64":{"Game.exe":")" + testing::base64(testing::read_file(binary)) +
                     "\"}}");
    daemon.request(R"({"install":{"game_id":")" + game + R"(","title":"Bench","artwork":null}})");
    if (!daemon.until_status(game, {"complete"})) die("install did not complete");
}

// The one game log of the data directory, once there is one.
std::string game_log_text(const std::filesystem::path& data) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(data / "logs", error))
        if (entry.path().extension() == ".log") return testing::read_file(entry.path());
    return "";
}

int pair(const std::string& other, int rounds) {
    testing::TempDir home;
    testing::PlatformStandIn standin;
    const auto data = home.path() / "data";
    LiveDaemon daemon(standin, data);
    daemon.seed_session();
    if (!daemon.start_signed_in()) die("daemon did not start signed in");
    daemon.watch_library();
    const std::string game = "game_bench";
    install(daemon, standin, game, VANTOR_SAMPLE_GAME);
    daemon.stop();

    const std::string ours = VANTOR_DAEMON_BINARY;
    const std::string line = "Sample Game is running";
    std::vector<double> times[2];
    std::vector<double> ends[2];
    std::vector<double> ratios;
    std::vector<double> end_ratios;
    // A pair of rounds to warm up, then pairs in alternating order.
    for (int round = -2; round < 2 * rounds; ++round) {
        const int which = (round & 1) ^ ((round >> 1) & 1);  // ours first, then other first
        ::setenv("VANTOR_TEST_DAEMON_BINARY", which == 0 ? ours.c_str() : other.c_str(), 1);
        if (!daemon.start_signed_in()) die("a daemon did not start signed in");
        daemon.watch_library();
        // Each launch writes its log anew.
        std::error_code error;
        std::filesystem::remove_all(data / "logs", error);
        const auto start = Clock::now();
        daemon.request(R"({"download":{"game_id":")" + game + R"(","action":"play"}})");
        while (game_log_text(data).find(line) == std::string::npos) {
            if (Clock::now() - start > std::chrono::seconds(30)) die("the game said nothing");
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        const double took = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        // The game runs; its end is timed from the stop.
        while (launch_of(daemon, game) != "running") {
            if (Clock::now() - start > std::chrono::seconds(30)) die("the game did not show running");
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        const auto stopping = Clock::now();
        daemon.request(R"({"download":{"game_id":")" + game + R"(","action":"stop"}})");
        while (launch_of(daemon, game) != "idle") {
            if (Clock::now() - stopping > std::chrono::seconds(30)) die("the game did not stop");
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        const double ended = std::chrono::duration<double, std::micro>(Clock::now() - stopping).count();
        daemon.stop();
        if (round < 0) continue;
        times[which].push_back(took);
        ends[which].push_back(ended);
        if (times[0].size() == times[1].size()) {
            ratios.push_back(times[0].back() / times[1].back());
            end_ratios.push_back(ends[0].back() / ends[1].back());
        }
    }
    ::unsetenv("VANTOR_TEST_DAEMON_BINARY");
    std::printf("play to the first line, this build (median of %d): %.0f us\n", rounds, median(times[0]));
    std::printf("play to the first line, %s (median of %d): %.0f us\n", other.c_str(), rounds, median(times[1]));
    std::printf("ratio this / other (median of %zu pairs): %.2f\n", ratios.size(), median(ratios));
    std::printf("stop to idle, this build (median of %d): %.0f us\n", rounds, median(ends[0]));
    std::printf("stop to idle, %s (median of %d): %.0f us\n", other.c_str(), rounds, median(ends[1]));
    std::printf("ratio this / other (median of %zu pairs): %.2f\n", end_ratios.size(), median(end_ratios));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 20;
    std::string against;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--against") == 0) against = argv[i + 1];
    }
    if (!against.empty()) return pair(against, rounds);

    testing::TempDir home;
    const auto source = home.path() / "game.c";
    std::ofstream(source) << "#include <unistd.h>\nint main(void) { for (;;) pause(); }\n";
    const auto binary = home.path() / "Game.exe";
    if (std::system(("cc -O1 -o " + binary.string() + " " + source.string()).c_str()) != 0) die("cc failed");

    testing::PlatformStandIn standin;
    LiveDaemon daemon(standin, home.path() / "data");
    daemon.seed_session();
    if (!daemon.start_signed_in()) die("daemon did not start signed in");
    daemon.watch_library();
    const std::string game = "game_bench";
    install(daemon, standin, game, binary);

    std::vector<double> plays;
    std::vector<double> spawns;
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < 10; ++i) spawns.push_back(spawn_true());
        const auto start = Clock::now();
        daemon.request(R"({"download":{"game_id":")" + game + R"(","action":"play"}})");
        while (launch_of(daemon, game) != "running") {
            if (Clock::now() - start > std::chrono::seconds(30)) die("the game did not start");
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        plays.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        daemon.request(R"({"download":{"game_id":")" + game + R"(","action":"stop"}})");
        if (!daemon.until(game, [](const json::Value& item) { return LiveDaemon::text_of(&item, "launch") == "idle"; }))
            die("the game did not stop");
    }
    const double play = median(plays);
    const double anchor = median(spawns);
    std::printf("play to running (median of %d): %.0f us\n", rounds, play);
    std::printf("posix_spawn /bin/true + wait (median of %zu): %.0f us\n", spawns.size(), anchor);
    std::printf("ratio: %.1f\n", play / anchor);
    return 0;
}
