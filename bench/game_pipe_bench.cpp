// 6 MiB through a game's connection: game::transport::write_all (pieces of
// at most 512 bytes, each polled with its deadline) beside socat moving the
// same file into the same kind of socket (a local stream socket), and beside
// one plain blocking send loop. Then the CPU that an idle hosted game costs
// the daemon: the accept thread and the launch's 20 ms request waits over a
// span, beside the plain launch's 50 ms supervision of the same idle game.

#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/socket_io.h"
#include "game/endpoint.h"
#include "game/process.h"
#include "game/transport.h"
#include "platform/local_socket.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
constexpr std::size_t kBytes = 6 * 1024 * 1024;

std::vector<std::uint8_t> payload() {
    std::vector<std::uint8_t> data(kBytes);
    // The cast keeps the low 8 bits. i * 31 alone would repeat every 256 bytes; i / 4099 shifts
    // the pattern by one every 4099 bytes. At i = 4099 the sum is 127069 + 1 = 127070, which is
    // stored as 94.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 31 + i / 4099);
    return data;
}

// Reads exactly size bytes and reports through ok, because a std::thread discards its function's
// return value. Only the count is checked, not the content. When this runs on a thread, the caller
// may read ok only after the join.
void drain(int fd, std::size_t size, bool& ok) {
    std::vector<std::uint8_t> buffer(size);
    ok = bench::read_exact(fd, buffer.data(), buffer.size());
}

void BM_TransportWriteAll(benchmark::State& state) {
    const auto data = payload();
    for (auto _ : state) {
        int fds[2];
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
        // The UniqueFd takes over fds[0], so this function closes only fds[1] itself.
        auto connection = vantor::game::transport::Connection::from_socket(vantor::platform::UniqueFd(fds[0]));
        bool ok = false;
        // The reader has to run during the write: a socket buffer normally holds far less than 6
        // MiB, so a writer with nobody reading would stall once it filled.
        std::thread reader(drain, fds[1], kBytes, std::ref(ok));
        const bool written = vantor::game::transport::write_all(*connection, data).has_value();
        reader.join();
        ::close(fds[1]);
        if (!written || !ok) state.SkipWithError("the bytes did not all pass");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}

// Same socket pair and same reader thread as the transport benchmark, but the bytes go straight to
// the raw blocking descriptor. No Connection owns fds[0] here, so both ends are closed by hand.
void BM_PlainSendLoop(benchmark::State& state) {
    const auto data = payload();
    for (auto _ : state) {
        int fds[2];
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
        bool ok = false;
        std::thread reader(drain, fds[1], kBytes, std::ref(ok));
        const bool written = bench::write_all(fds[0], data.data(), data.size());
        reader.join();
        ::close(fds[0]);
        ::close(fds[1]);
        if (!written || !ok) state.SkipWithError("the bytes did not all pass");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}

void BM_SocatIntoSocket(benchmark::State& state) {
    const fs::path dir = fs::temp_directory_path() / ("vantor-pipe-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "data";
    const auto data = payload();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before socat opens it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
    const fs::path socket_path = dir / "s";
    for (auto _ : state) {
        // The socket listens before socat is spawned, so its connect finds a listener. Each
        // iteration binds the path anew and unlinks it at the end.
        auto listener = vantor::platform::listen_owner_only(socket_path, 4);
        if (!listener) {
            state.SkipWithError("no listener");
            break;
        }
        const std::string from = "FILE:" + file.string();
        const std::string to = "UNIX-CONNECT:" + socket_path.string();
        // With -u socat copies one way only, from the file to the socket. The array points into
        // from and to, which must outlive the spawn call.
        const char* argv[] = {"socat", "-u", from.c_str(), to.c_str(), nullptr};
        pid_t pid = 0;
        if (::posix_spawnp(&pid, "socat", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
            state.SkipWithError("socat did not start");
            break;
        }
        const int fd = ::accept4(listener->get(), nullptr, nullptr, SOCK_CLOEXEC);
        bool ok = false;
        // The sender is a separate process, so this thread can do the reading itself. The measured
        // time therefore includes starting socat and its connect.
        drain(fd, kBytes, ok);
        ::close(fd);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::unlink(socket_path.c_str());
        if (!ok) state.SkipWithError("the bytes did not all pass");
    }
    fs::remove_all(dir);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}

// RUSAGE_SELF adds up the threads of this process, so the endpoint's accept thread is counted
// while the sleeping child is not. User and system time are summed: 1 s + 600000 us and 0 s +
// 700000 us give 2.3.
double cpu_seconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The child sleeps for 600 s, well past the 60 s span the idle benchmarks are registered with, so
// it stays alive while they measure.
vantor::game::Process idle_game() {
    vantor::game::ProcessCommand command{
        .program = "/bin/sleep", .arguments = {"600"}, .environment = {}, .working_dir = "/"};
    return std::move(*vantor::game::start_process(command));
}

// CPU seconds per minute of the daemon's side of an idle hosted game: the
// accept thread polling every 5 ms and the launch waiting 20 ms a pass.
void BM_IdleHostedGameCpu(benchmark::State& state) {
    const auto span = std::chrono::seconds(state.range(0));
    for (auto _ : state) {
        auto process = idle_game();
        auto pipe = vantor::game::create_game_pipe();
        auto endpoint = vantor::game::endpoint::start(std::move(*pipe), process.pid(), nullptr);
        // Taken once the game and the endpoint are up, so their start-up is not charged to the
        // idle span.
        const double before = cpu_seconds();
        const auto until = std::chrono::steady_clock::now() + span;
        // The process poll has a zero timeout, so the waiting happens in next_request. At 20 ms a
        // pass, 60 s comes to about 3000 passes.
        while (std::chrono::steady_clock::now() < until) {
            (void)process.poll(0ms);
            (void)endpoint->next_request(20ms);
        }
        // Read before stop(), which keeps the shutdown out of the figure. It is scaled to a
        // minute: 0.03 CPU seconds over a 30 s span would give 0.03 * 60 / 30 = 0.06.
        state.counters["cpu_s_per_min"] = (cpu_seconds() - before) * 60.0 / static_cast<double>(span.count());
        endpoint->stop();
    }
}

// The plain launch's supervision of the same idle game.
void BM_IdlePlainGameCpu(benchmark::State& state) {
    // Here the wait is in poll itself, so a 60 s span takes about 1200 passes, and no endpoint or
    // accept thread exists.
    const auto span = std::chrono::seconds(state.range(0));
    for (auto _ : state) {
        auto process = idle_game();
        const double before = cpu_seconds();
        const auto until = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < until) (void)process.poll(50ms);
        state.counters["cpu_s_per_min"] = (cpu_seconds() - before) * 60.0 / static_cast<double>(span.count());
    }
}

// Much of the work happens in other threads or in socat, so wall time is the measure; the main
// thread's CPU time would miss it.
BENCHMARK(BM_TransportWriteAll)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Repetitions(5);
BENCHMARK(BM_PlainSendLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Repetitions(5);
BENCHMARK(BM_SocatIntoSocket)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Repetitions(5);
// One iteration already lasts the whole 60 s of its argument, so a single one is run. The result
// to read is the cpu_s_per_min counter, since the elapsed time is just the span.
BENCHMARK(BM_IdleHostedGameCpu)->Arg(60)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_IdlePlainGameCpu)->Arg(60)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

// With SIGPIPE ignored, writing to a socket whose peer has closed fails with EPIPE instead of
// ending the whole process.
int main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    benchmark::Initialize(&argc, argv);
    return bench::run_registered_with_ratios(
        {{"BM_TransportWriteAll", "BM_SocatIntoSocket"}, {"BM_TransportWriteAll", "BM_PlainSendLoop"}});
}
