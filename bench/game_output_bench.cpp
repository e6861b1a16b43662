// 1 GiB of `yes` through a game's output capture: a child
// `yes | head -c 1073741824` whose standard output and error are the
// capture's pipes, its first mebibyte going to a log file, timed from the
// spawn to the finish. Beside it in the same run, the same child writing to
// /dev/null (the floor: no pipe to us at all), and writing through one more
// pipe into `cat >/dev/null` (the cost of a plain relay).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "game/output.h"
#include "ratio_reporter.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using vantor::platform::UniqueFd;

constexpr const char* kYes = "yes | head -c 1073741824";
// What the log file holds after 1 GiB: its first MiB, the not-saved line and
// the last 4096 bytes.
constexpr std::uintmax_t kLogSize = 1'048'576 + sizeof("\n[1072689152 bytes not saved]\n") - 1 + 4096;

fs::path temp_dir() {
    std::string pattern = (fs::temp_directory_path() / "game-output-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
}

// `sh -c command`, its standard output and error the given descriptors when
// valid; its process id, -1 when the spawn failed.
pid_t spawn(const std::string& command, int out, int err) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, 1);
    if (err >= 0) posix_spawn_file_actions_adddup2(&actions, err, 2);
    std::string words[] = {"/bin/sh", "-c", command};
    char* argv[] = {words[0].data(), words[1].data(), words[2].data(), nullptr};
    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

int wait_for(pid_t pid) {
    int status = -1;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

void run_shell(benchmark::State& state, const std::string& command) {
    const pid_t pid = spawn(command, -1, -1);
    if (pid < 0 || wait_for(pid) != 0) state.SkipWithError("the anchor failed");
}

void BM_CaptureYes(benchmark::State& state) {
    const fs::path dir = temp_dir();
    const fs::path log = dir / "game.log";
    for (auto _ : state) {
        int out[2], err[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) std::abort();
        UniqueFd out_read(out[0]), out_write(out[1]), err_read(err[0]), err_write(err[1]);
        const auto started = std::chrono::steady_clock::now();
        const pid_t pid = spawn(kYes, out_write.get(), err_write.get());
        if (pid < 0) std::abort();
        out_write.reset();
        err_write.reset();
        auto capture = vantor::game::output::start(std::move(out_read), std::move(err_read), log, started);
        const int status = wait_for(pid);
        const auto crash = vantor::game::output::finish(capture, status, std::chrono::steady_clock::now());
        std::error_code error;
        if (crash || fs::file_size(log, error) != kLogSize) state.SkipWithError("the output did not all pass");
    }
    fs::remove_all(dir);
}

void BM_YesToDevNull(benchmark::State& state) {
    for (auto _ : state) run_shell(state, std::string(kYes) + " >/dev/null");
}

void BM_YesThroughCat(benchmark::State& state) {
    for (auto _ : state) run_shell(state, std::string(kYes) + " | cat >/dev/null");
}

BENCHMARK(BM_CaptureYes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)->Repetitions(5);
BENCHMARK(BM_YesToDevNull)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)->Repetitions(5);
BENCHMARK(BM_YesThroughCat)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    return bench::run_registered_with_ratios(
        {{"BM_CaptureYes", "BM_YesToDevNull"}, {"BM_CaptureYes", "BM_YesThroughCat"}});
}
