// What reading a /proc file to its end costs the daemon's reader: each
// one-record file it reads (a process's stat, opened anew for every look as
// the peer check and the game's tree walk do; the held status and
// /proc/loadavg of a game's polls, alone and as one second of a game
// without namespaces polls them, 10 and 4 times) against an anchor that
// reads the same file the same way but stops at its first short read, one
// read fewer. A children list of 2,000 (several reads whatever the end
// rule) is timed as it is.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/proc_stat.h"
#include "platform/unique_fd.h"
#include "ratio_reporter.h"

namespace bench {
namespace {

using vantor::platform::UniqueFd;

// The reader as it was: a read that fills less than it was given ends it.
std::optional<std::string> read_to_first_short_read(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(text.size()));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        text.append(buffer, static_cast<std::size_t>(got));
        if (static_cast<std::size_t>(got) < sizeof buffer) return text;
        if (text.size() > 65536) return std::nullopt;
    }
}

const std::string& own_stat() {
    static const std::string path = "/proc/" + std::to_string(::getpid()) + "/stat";
    return path;
}

void stat_to_end(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(vantor::game::read_proc_file(own_stat()));
}

void anchor_stat(benchmark::State& state) {
    for (auto _ : state) {
        UniqueFd fd(::open(own_stat().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        benchmark::DoNotOptimize(read_to_first_short_read(fd.get()));
    }
}

void held_to_end(benchmark::State& state, const char* path) {
    const vantor::game::ProcFile file(path);
    for (auto _ : state) benchmark::DoNotOptimize(file.read());
}

void anchor_held(benchmark::State& state, const char* path) {
    const UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    for (auto _ : state) benchmark::DoNotOptimize(read_to_first_short_read(fd.get()));
}

// What a game without namespaces reads of /proc in one second while no
// process is made: /proc/loadavg every 100 ms, its first process's status
// every 250 ms.
void polls_to_end(benchmark::State& state) {
    const vantor::game::ProcFile loadavg("/proc/loadavg");
    const vantor::game::ProcFile status("/proc/self/status");
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i) benchmark::DoNotOptimize(loadavg.read());
        for (int i = 0; i < 4; ++i) benchmark::DoNotOptimize(status.read());
    }
}

void anchor_polls(benchmark::State& state) {
    const UniqueFd loadavg(::open("/proc/loadavg", O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    const UniqueFd status(::open("/proc/self/status", O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i) benchmark::DoNotOptimize(read_to_first_short_read(loadavg.get()));
        for (int i = 0; i < 4; ++i) benchmark::DoNotOptimize(read_to_first_short_read(status.get()));
    }
}

// This process with `count` children that wait to be killed.
class Brood {
public:
    explicit Brood(int count) {
        for (int i = 0; i < count; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::pause();
                ::_exit(0);
            }
            if (pid > 0) pids_.push_back(pid);
        }
    }
    ~Brood() {
        for (const pid_t pid : pids_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    Brood(const Brood&) = delete;
    Brood& operator=(const Brood&) = delete;
    std::size_t size() const { return pids_.size(); }

private:
    std::vector<pid_t> pids_;
};

void children_2000(benchmark::State& state) {
    const Brood brood(2000);
    std::size_t listed = 0;
    for (auto _ : state) listed = vantor::game::children_of_first_thread(::getpid()).size();
    if (listed != brood.size()) state.SkipWithError("the list was not read whole");
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RegisterBenchmark("stat_to_end", bench::stat_to_end);
    benchmark::RegisterBenchmark("anchor_stat", bench::anchor_stat);
    benchmark::RegisterBenchmark("status_held_to_end", bench::held_to_end, "/proc/self/status");
    benchmark::RegisterBenchmark("anchor_status_held", bench::anchor_held, "/proc/self/status");
    benchmark::RegisterBenchmark("loadavg_held_to_end", bench::held_to_end, "/proc/loadavg");
    benchmark::RegisterBenchmark("anchor_loadavg_held", bench::anchor_held, "/proc/loadavg");
    benchmark::RegisterBenchmark("polls_of_a_second_to_end", bench::polls_to_end);
    benchmark::RegisterBenchmark("anchor_polls_of_a_second", bench::anchor_polls);
    benchmark::RegisterBenchmark("children_2000", bench::children_2000)->Unit(benchmark::kMicrosecond);
    bench::RatioReporter reporter(
        isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular : benchmark::ConsoleReporter::OO_Tabular,
        {{"stat_to_end", "anchor_stat"},
         {"status_held_to_end", "anchor_status_held"},
         {"loadavg_held_to_end", "anchor_loadavg_held"},
         {"polls_of_a_second_to_end", "anchor_polls_of_a_second"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
