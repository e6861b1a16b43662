// The CPU that the real daemon spends while it has nothing to do but watch,
// and how often it wakes for it: no game, then one idle plain game (a store
// download) and one idle hosted game (a program release, with its Player
// Host and socket), each in namespaces and again without them (the daemon
// started where the kernel refuses new user and PID namespaces, as on a
// system whose rules forbid them). Both games are one test program compiled
// here that sleeps until it is stopped. Each case runs with the machine at
// its own process count and again with 1,000 more sleeping processes beside
// it, children of this program, since a look that scales with the machine
// shows only there. The figures are the daemon's CPU time (utime + stime of
// all its threads) over the window, per 10 s, and its wake-ups per second:
// the context switches of its threads (voluntary and not) over the window;
// each case's figure is the median of the rounds, and the ratios are of
// those medians.
//
// Built only in a test build, whose daemon may talk to the stand-in:
//   build/debug/bench/idle_game_cpu_bench [--daemon PATH] [--rounds N] [--seconds S]
// --daemon runs another build of the daemon (its game init beside it): an
// optimised test build gives the figures that count, a tree configured with
// CMAKE_BUILD_TYPE=Debug, CMAKE_CXX_FLAGS_DEBUG="-O2 -g1" and
// VANTOR_PLATFORM_OVERRIDE=ON.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/base64.h"
#include "tests/support/files.h"
#include "tests/support/live_daemon.h"
#include "tests/support/platform_standin.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace vantor;
using testing::LiveDaemon;

constexpr int kMoreProcesses = 1000;
// What the daemon does just after its start or a game's launch is not idle.
constexpr auto kSettle = std::chrono::seconds(1);
const std::string kPlainGame = "game_bench";
const std::string kHostedGame = "game_bench_hosted";

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::vector<std::string> stat_fields(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name may hold spaces and parentheses: the fields start
    // after its last ')', with the state (the third field).
    const auto close = text.rfind(')');
    if (close == std::string::npos) return {};
    std::istringstream rest(text.substr(close + 1));
    std::vector<std::string> fields;
    for (std::string field; rest >> field;) fields.push_back(field);
    return fields;
}

// The process's CPU clock: utime + stime of all its threads, ended ones
// too, as /proc/<pid>/stat sums them, but in nanoseconds rather than clock
// ticks (10 ms), which an idle daemon's figure would be a few of.
double cpu_seconds(pid_t pid) {
    clockid_t clock{};
    timespec now{};
    if (::clock_getcpuclockid(pid, &clock) != 0 || ::clock_gettime(clock, &now) != 0)
        throw std::runtime_error("cannot read the daemon's CPU clock");
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The context switches of all the process's threads now: each is a wake-up,
// whether the thread slept or was put aside.
double context_switches(pid_t pid) {
    double total = 0;
    std::error_code error;
    const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (fs::directory_iterator entry(tasks, error), end; !error && entry != end; entry.increment(error)) {
        std::ifstream in(entry->path() / "status");
        for (std::string line; std::getline(in, line);) {
            if (line.starts_with("voluntary_ctxt_switches:") || line.starts_with("nonvoluntary_ctxt_switches:"))
                total += std::stod(line.substr(line.find(':') + 1));
        }
    }
    if (error) throw std::runtime_error("cannot read the daemon's threads");
    return total;
}

std::vector<pid_t> all_pids() {
    std::vector<pid_t> pids;
    std::error_code error;
    for (fs::directory_iterator entry("/proc", error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (!name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            pids.push_back(std::stoi(name));
    }
    return pids;
}

std::string pid_namespace(pid_t pid) {
    std::error_code error;
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/ns/pid", error).string();
}

// Whether anything below the daemon runs in a PID namespace other than
// ours: the proof that a game is contained, or (none) that it is not.
bool contained_below(pid_t daemon) {
    std::map<pid_t, pid_t> parent;
    for (pid_t pid : all_pids()) {
        const auto fields = stat_fields(pid);
        if (fields.size() > 1) parent[pid] = std::stoi(fields[1]);
    }
    const std::string ours = pid_namespace(::getpid());
    for (const auto& [pid, up] : parent) {
        pid_t at = up;
        for (int hops = 0; at > 1 && at != daemon && hops < 4096; ++hops) {
            auto next = parent.find(at);
            at = next == parent.end() ? 0 : next->second;
        }
        if (at != daemon) continue;
        const std::string theirs = pid_namespace(pid);
        if (!theirs.empty() && theirs != ours) return true;
    }
    return false;
}

// Processes that sleep beside the daemon until this ends them; each dies
// with this program too.
class Sleepers {
public:
    explicit Sleepers(int count) {
        const pid_t self = ::getpid();
        for (int i = 0; i < count; ++i) {
            const pid_t pid = ::fork();
            if (pid < 0) {
                end();
                throw std::runtime_error("fork of a sleeping process failed");
            }
            if (pid == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (::getppid() != self) ::_exit(0);
                // Nothing of ours stays open in them: the daemon's and the
                // stand-in's pipes end when we close them.
                ::syscall(SYS_close_range, 3U, ~0U, 0U);
                for (;;) ::pause();
            }
            pids_.push_back(pid);
        }
    }
    ~Sleepers() { end(); }
    Sleepers(const Sleepers&) = delete;
    Sleepers& operator=(const Sleepers&) = delete;

private:
    void end() {
        for (pid_t pid : pids_) ::kill(pid, SIGKILL);
        for (pid_t pid : pids_) ::waitpid(pid, nullptr, 0);
        pids_.clear();
    }
    std::vector<pid_t> pids_;
};

std::string launch_of(LiveDaemon& daemon, const std::string& game) {
    auto snapshots = daemon.snapshots();
    if (snapshots.empty()) return "";
    return LiveDaemon::text_of(LiveDaemon::item_of(snapshots.back(), game), "launch");
}

void until_launch(LiveDaemon& daemon, const std::string& game, const std::string& state) {
    const auto start = Clock::now();
    while (launch_of(daemon, game) != state) {
        if (Clock::now() - start > std::chrono::seconds(30)) throw std::runtime_error("the game did not show " + state);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

struct Window {
    double cpu_per_10s = 0;  // seconds of the daemon's CPU
    double wakeups_per_s = 0;
    std::size_t processes = 0;
};

Window measure(pid_t daemon, double seconds) {
    Window window;
    window.processes = all_pids().size();
    const double switched = context_switches(daemon);
    const double before = cpu_seconds(daemon);
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double after = cpu_seconds(daemon);
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    window.wakeups_per_s = (context_switches(daemon) - switched) / took;
    window.cpu_per_10s = (after - before) * 10.0 / took;
    return window;
}

void start_daemon(LiveDaemon& daemon, bool fallback) {
    if (fallback)
        ::setenv("VANTOR_TEST_DAEMON_THROUGH", VANTOR_NO_NAMESPACES, 1);
    else
        ::unsetenv("VANTOR_TEST_DAEMON_THROUGH");
    const bool started = daemon.start_signed_in();
    ::unsetenv("VANTOR_TEST_DAEMON_THROUGH");
    if (!started) throw std::runtime_error("the daemon did not start signed in");
    daemon.watch_library();
}

// One idle game's window: played, running for the settle time, measured,
// stopped. The daemon's mode is proved by what runs below it.
Window idle_game(LiveDaemon& daemon, const std::string& game, bool fallback, double seconds) {
    daemon.request(R"({"download":{"game_id":")" + game + R"(","action":"play"}})");
    until_launch(daemon, game, "running");
    std::this_thread::sleep_for(kSettle);
    if (contained_below(daemon.pid()) == fallback)
        throw std::runtime_error(fallback ? "the game runs in a namespace where namespaces are refused"
                                          : "the game runs without namespaces: does this system refuse them?");
    const Window window = measure(daemon.pid(), seconds);
    daemon.request(R"({"download":{"game_id":")" + game + R"(","action":"stop"}})");
    until_launch(daemon, game, "idle");
    return window;
}

enum Case { no_game, plain_namespaced, hosted_namespaced, plain_fallback, hosted_fallback, kCases };
const char* const kCaseNames[kCases] = {"no game", "idle plain, namespaced", "idle hosted, namespaced",
                                        "idle plain, fallback", "idle hosted, fallback"};

void install(LiveDaemon& daemon, const std::string& game) {
    daemon.request(R"({"install":{"game_id":")" + game + R"(","title":"Bench","artwork":null}})");
    if (!daemon.until_status(game, {"complete"})) throw std::runtime_error("install of " + game + " did not complete");
}

int measure_all(LiveDaemon& daemon, testing::PlatformStandIn& standin, const fs::path& binary, int rounds,
                double seconds) {
    daemon.seed_session();
    start_daemon(daemon, false);
    const std::string program = testing::base64(testing::read_file(binary));
    // A store download is started plain; a program release hosted.
    standin.call("POST", "/store/release/script",
                 R"({"game":")" + kPlainGame + R"(","kind":"offered","origin":")" + standin.origin() +
                     R"(","files":{},"files_base64":{"Game.exe":")" + program + "\"}}");
    standin.call("POST", "/store/release/script",
                 R"({"game":")" + kHostedGame + R"(","kind":"program","origin":")" + standin.origin() +
                     R"(","files":{},"files_base64":{"app/game.exe":")" + program + "\"}}");
    install(daemon, kPlainGame);
    install(daemon, kHostedGame);
    daemon.stop();

    // [case][0: own count, 1: with more processes]
    std::vector<double> cpu[kCases][2];
    std::vector<double> wakeups[kCases][2];
    std::vector<double> counts[2];
    for (int round = 1; round <= rounds; ++round) {
        for (int more = 0; more < 2; ++more) {
            Sleepers sleepers(more ? kMoreProcesses : 0);
            Window windows[kCases];
            start_daemon(daemon, false);
            std::this_thread::sleep_for(kSettle);
            windows[no_game] = measure(daemon.pid(), seconds);
            // Each kind goes first in every other round: what the machine
            // does meanwhile falls on both alike.
            const bool hosted_first = round % 2 == 0;
            const auto both = [&](bool fallback, Case plain, Case hosted) {
                for (const bool is_hosted : {hosted_first, !hosted_first})
                    windows[is_hosted ? hosted : plain] =
                        idle_game(daemon, is_hosted ? kHostedGame : kPlainGame, fallback, seconds);
            };
            both(false, plain_namespaced, hosted_namespaced);
            daemon.stop();
            start_daemon(daemon, true);
            both(true, plain_fallback, hosted_fallback);
            daemon.stop();
            std::printf("round %d, %zu processes:\n", round, windows[no_game].processes);
            for (int c = 0; c < kCases; ++c) {
                cpu[c][more].push_back(windows[c].cpu_per_10s);
                wakeups[c][more].push_back(windows[c].wakeups_per_s);
                std::printf("  %-24s %.2f ms CPU per 10 s, %.1f wake-ups/s\n", kCaseNames[c],
                            windows[c].cpu_per_10s * 1000, windows[c].wakeups_per_s);
            }
            std::fflush(stdout);
            counts[more].push_back(static_cast<double>(windows[no_game].processes));
        }
    }

    double figure[kCases][2];
    double woken[kCases][2];
    for (int c = 0; c < kCases; ++c)
        for (int more = 0; more < 2; ++more) {
            figure[c][more] = median(cpu[c][more]);
            woken[c][more] = median(wakeups[c][more]);
        }
    std::printf("\ndaemon CPU per 10 s and wake-ups per second, median of %d rounds of %.0f s:\n", rounds, seconds);
    std::printf("  %-24s %12s %12s %14s %14s\n", "", "CPU, own", "CPU, +1000", "wake-ups, own", "wake-ups, +1000");
    std::printf("  %-24s %12.0f %12.0f\n", "processes", median(counts[0]), median(counts[1]));
    for (int c = 0; c < kCases; ++c)
        std::printf("  %-24s %9.2f ms %9.2f ms %12.1f/s %12.1f/s\n", kCaseNames[c], figure[c][0] * 1000,
                    figure[c][1] * 1000, woken[c][0], woken[c][1]);
    auto ratio = [](const char* what, double over, double under) {
        if (under > 0)
            std::printf("ratio %s: %.2f\n", what, over / under);
        else
            std::printf("ratio %s: none (the denominator took no CPU time)\n", what);
    };
    ratio("idle hosted / idle plain CPU, namespaced, own count", figure[hosted_namespaced][0],
          figure[plain_namespaced][0]);
    ratio("idle hosted / idle plain CPU, namespaced, +1000", figure[hosted_namespaced][1], figure[plain_namespaced][1]);
    ratio("idle hosted / idle plain CPU, fallback, own count", figure[hosted_fallback][0], figure[plain_fallback][0]);
    ratio("idle hosted / idle plain CPU, fallback, +1000", figure[hosted_fallback][1], figure[plain_fallback][1]);
    ratio("idle plain fallback / namespaced CPU, own count", figure[plain_fallback][0], figure[plain_namespaced][0]);
    ratio("idle plain fallback / namespaced CPU, +1000", figure[plain_fallback][1], figure[plain_namespaced][1]);
    ratio("idle plain fallback CPU, +1000 / own count", figure[plain_fallback][1], figure[plain_fallback][0]);
    return 0;
}

int run(const std::string& daemon_binary, int rounds, double seconds) {
    if (::access(daemon_binary.c_str(), X_OK) != 0) throw std::runtime_error("no daemon at " + daemon_binary);
    if (::access((fs::path(daemon_binary).parent_path() / "vantor-desktop-game-init").c_str(), X_OK) != 0)
        throw std::runtime_error("no vantor-desktop-game-init beside " + daemon_binary);
    ::setenv("VANTOR_TEST_DAEMON_BINARY", daemon_binary.c_str(), 1);
    std::printf("daemon: %s\n", daemon_binary.c_str());

    testing::TempDir home;
    const auto source = home.path() / "game.c";
    std::ofstream(source) << "#include <unistd.h>\nint main(void) { for (;;) pause(); }\n";
    const auto binary = home.path() / "Game.exe";
    if (std::system(("cc -O1 -o " + binary.string() + " " + source.string()).c_str()) != 0)
        throw std::runtime_error("cc failed");

    testing::PlatformStandIn standin;
    LiveDaemon daemon(standin, home.path() / "data");
    // Its log would bury the figures; it is shown when something fails.
    const auto log = home.path() / "daemon.log";
    daemon.send_stderr_to(log);
    try {
        return measure_all(daemon, standin, binary, rounds, seconds);
    } catch (const std::exception&) {
        const std::string text = testing::read_file(log);
        std::fprintf(stderr, "%s", text.substr(text.size() > 4000 ? text.size() - 4000 : 0).c_str());
        throw;
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string daemon = VANTOR_DAEMON_BINARY;
    int rounds = 3;
    double seconds = 10;
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 < argc && std::strcmp(argv[i], "--daemon") == 0) {
            daemon = argv[i + 1];
        } else if (i + 1 < argc && std::strcmp(argv[i], "--rounds") == 0) {
            rounds = std::max(1, std::atoi(argv[i + 1]));
        } else if (i + 1 < argc && std::strcmp(argv[i], "--seconds") == 0) {
            seconds = std::max(1.0, std::atof(argv[i + 1]));
        } else {
            std::fprintf(stderr, "usage: idle_game_cpu_bench [--daemon PATH] [--rounds N] [--seconds S]\n");
            return 2;
        }
    }
    try {
        return run(daemon, rounds, seconds);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "idle_game_cpu_bench: %s\n", error.what());
        return 1;
    }
}
