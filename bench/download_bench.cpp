// A large content download from the platform stand-in: ranged_download
// (hashing as it writes) beside `curl -o` of the same file, in the same run,
// with the CPU time of each and the growth of our peak resident size; and
// download::hash_file beside sha256sum on one file.
//
// The size is 2 GiB unless VANTOR_DOWNLOAD_BENCH_MIB says otherwise.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <cstdlib>
#include <fstream>
#include <string>

#include "download/content_client.h"
#include "download/hash.h"
#include "download/ranged.h"
#include "json/date_time.h"
#include "json/value.h"
#include "library/progress.h"
#include "ratio_reporter.h"
#include "runtime/watch.h"
#include "tests/support/platform_standin.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace bench {

namespace fs = std::filesystem;
namespace asio = boost::asio;

// Borrowed from a local of main: set before the benchmarks run and cleared before that object is
// destroyed.
vantor::testing::PlatformStandIn* standin = nullptr;
fs::path folder;
std::string digest;
// Size of the served file in bytes, not MiB.
std::uint64_t size = 0;
// Peak resident size just before the first benchmark, which ours subtracts from its own reading.
long baseline_kib = 0;

// Finds the VmHWM line, the kernel's high-water mark for this process. stol skips the blanks and
// stops at the unit, so "VmHWM:   5120 kB" gives 5120. Without such a line the result is 0.
long peak_resident_kib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// User and system time together. Seconds and microseconds are summed apart, then joined: 1 s
// 700000 us user with 0 s 600000 us system gives 1 + 1.3 = 2.3.
double cpu_seconds(const rusage& usage) {
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Drives one download coroutine per iteration on the calling thread. RUSAGE_SELF counts the CPU
// time of all threads in this process, not just this one.
void ours(benchmark::State& state) {
    // Before the client, which must not outlive its run time.
    asio::io_context io;
    vantor::library::GameContents store;
    store.path = folder;
    store.client = vantor::download::content_client(standin->ca_bundle());
    vantor::runtime::Watch<bool> stop(false);
    vantor::library::ProgressTarget progress(nullptr, "");
    vantor::library::Delivery delivery{standin->origin() + "/files/big", vantor::json::DateTime(4'000'000'000, 0)};
    double cpu = 0;
    for (auto _ : state) {
        rusage before{}, after{};
        ::getrusage(RUSAGE_SELF, &before);
        // io.run() leaves the context stopped when its work is done. Without a restart the second
        // run() would return at once and done.get() would wait forever.
        io.restart();
        auto done =
            asio::co_spawn(io, vantor::download::ranged_download(digest, "pck", size, store, delivery, stop, progress),
                           asio::use_future);
        io.run();
        // No other thread runs io, so get() must come after run(). It also rethrows whatever the
        // coroutine threw.
        auto result = done.get();
        ::getrusage(RUSAGE_SELF, &after);
        cpu += cpu_seconds(after) - cpu_seconds(before);
        if (!result) state.SkipWithError("download failed");
        state.PauseTiming();
        // Removed outside the timing, so that each iteration starts without a finished file. A
        // missing file is no error here, as after a failed download, because SkipWithError does
        // not leave the loop body.
        fs::remove(folder / (digest + ".pck"));
        state.ResumeTiming();
    }
    state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
    // The high-water mark does not fall when memory is freed, so this benchmark is registered
    // first: a later place would count the growth of those before it.
    state.counters["peak_growth_kib"] = static_cast<double>(peak_resident_kib() - baseline_kib);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// Runs a program to its end: its CPU seconds and peak resident size.
bool run_program(const std::vector<std::string>& args, double& cpu, long& peak_kib) {
    // The pointers lead into the strings of args, which must outlive the spawn. The list ends in a
    // null pointer, as exec requires.
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Looks the program up in PATH. On failure there is no child to wait for, and cpu and peak_kib
    // stay as they were.
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    // The usage covers the child and the descendants it waited for, so a program started through
    // sh is counted too. CPU time adds up over calls, while the peak keeps the largest.
    cpu += cpu_seconds(usage);
    peak_kib = std::max(peak_kib, usage.ru_maxrss);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void anchor_curl(benchmark::State& state) {
    const fs::path out = folder / "curl.out";
    double cpu = 0;
    long peak = 0;
    for (auto _ : state) {
        if (!run_program(
                {"curl", "-s", "--cacert", standin->ca_bundle(), "-o", out.string(), standin->origin() + "/files/big"},
                cpu, peak))
            state.SkipWithError("curl failed");
        state.PauseTiming();
        fs::remove(out);
        state.ResumeTiming();
    }
    state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
    state.counters["curl_peak_kib"] = static_cast<double>(peak);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// Written by main and read by both hash benchmarks. The path goes into shell commands in single
// quotes, so it must not contain one.
fs::path hashed_file() { return folder / "hashed"; }

void hash_file(benchmark::State& state) {
    vantor::download::StopFlag stop{false};
    for (auto _ : state) {
        // Opened anew each time, so that hashing starts at offset 0.
        int fd = ::open(hashed_file().c_str(), O_RDONLY | O_CLOEXEC);
        auto digest_of = vantor::download::hash_file(fd, ~std::uint64_t{0}, stop);
        ::close(fd);
        if (!digest_of) state.SkipWithError("hash failed");
        benchmark::DoNotOptimize(digest_of);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(hashed_file())));
}

// The shell is there for the redirection, and its start is part of the measured time. cpu and peak
// satisfy run_program and are not reported.
void anchor_sha256sum(benchmark::State& state) {
    double cpu = 0;
    long peak = 0;
    for (auto _ : state) {
        if (!run_program({"sh", "-c", "sha256sum '" + hashed_file().string() + "' > /dev/null"}, cpu, peak))
            state.SkipWithError("sha256sum failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(hashed_file())));
}

}  // namespace bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const char* mib = std::getenv("VANTOR_DOWNLOAD_BENCH_MIB");
    // In bytes: the default is 2048 * 1024 * 1024 = 2147483648. Text that is not a number makes
    // stoull throw, which ends the program.
    bench::size = (mib ? std::stoull(mib) : 2048) * 1024 * 1024;
    vantor::testing::PlatformStandIn standin;
    vantor::testing::TempDir dir;
    bench::standin = &standin;
    bench::folder = dir.path();
    auto answer = vantor::json::parse_tree(
        standin.call("POST", "/files", R"({"name":"big","seed":3,"size":)" + std::to_string(bench::size) + "}"));
    bench::digest = answer->find("sha256")->as_string();
    std::system(
        ("head -c " + std::to_string(bench::size / 2) + " /dev/urandom > '" + bench::hashed_file().string() + "'")
            .c_str());
    std::printf("download_bench: %llu MiB over loopback TLS; hashing %llu MiB\n",
                static_cast<unsigned long long>(bench::size >> 20), static_cast<unsigned long long>(bench::size >> 21));
    // Taken after the set-up, so that memory used by it does not count as the download's growth.
    bench::baseline_kib = bench::peak_resident_kib();

    // Fixed iteration counts keep the library from choosing its own number of multi-gigabyte runs.
    benchmark::RegisterBenchmark("ranged_download", bench::ours)->Unit(benchmark::kMillisecond)->Iterations(2);
    benchmark::RegisterBenchmark("anchor_curl_o", bench::anchor_curl)->Unit(benchmark::kMillisecond)->Iterations(2);
    benchmark::RegisterBenchmark("hash_file", bench::hash_file)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("anchor_sha256sum", bench::anchor_sha256sum)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    int code =
        bench::run_registered_with_ratios({{"ranged_download", "anchor_curl_o"}, {"hash_file", "anchor_sha256sum"}});
    bench::standin = nullptr;
    return code;
}
