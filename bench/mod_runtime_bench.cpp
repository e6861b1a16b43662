// The mods installer's runtime set-up: a 58 MB, 320-file runtime ZIP
// fetched from the stand-in, checked and unpacked through a staging folder
// (download_release_file + install_runtime) beside `curl -o` + `unzip -q` +
// `sha256sum` of every file; and inspect_runtime of the installed tree
// beside `sha256sum` of the same files.

#include <benchmark/benchmark.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "mods/download.h"
#include "mods/files.h"
#include "mods/install.h"
#include "ratio_reporter.h"
#include "tests/support/files.h"
#include "tests/support/platform_standin.h"

namespace fs = std::filesystem;

namespace bench {
namespace {

// Borrowed from main, which sets it before the benchmarks run and clears it before its local
// object goes away.
vantor::testing::PlatformStandIn* standin = nullptr;
fs::path work;
// Filled by make_archive with the archive's size and digest and the digest of each file; the
// download, the install and the inspection are all given these values.
vantor::mods::Runtime runtime;
std::string archive_url;

// 320 files, half of each pseudo-random and half repeated text, so that
// the archive deflates about as a Java runtime does.
void make_archive(const fs::path& path) {
    // The fixed seed makes the sizes and bytes repeatable. A size of 120,000 gives 60,000 random
    // bytes, then the 23-byte text repeated 2,609 times (60,007 bytes) and cut to 60,000.
    const std::string script = R"(
import random, sys, zipfile
rng = random.Random(7)
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for i in range(320):
        size = 120000 + rng.randrange(480000)
        data = rng.randbytes(size // 2) + (b"class java/lang/Object " * (size // 46 + 1))[: size - size // 2]
        z.writestr(f"jdk-25.0.4.1+1-jre/lib/part{i:03}.bin", data)
)";
    const std::string command = "/usr/bin/python3 -c " + vantor::testing::shell_quote(script) + " " +
                                vantor::testing::shell_quote(path.string());
    if (std::system(command.c_str()) != 0) std::abort();
    // The pinned list, as the archive holds it.
    const std::string list = vantor::testing::shell_output(
        "/usr/bin/python3 -c " +
        vantor::testing::shell_quote("import hashlib, sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\nfor n in "
                                     "z.namelist(): print(n, hashlib.sha256(z.read(n)).hexdigest())") +
        " " + vantor::testing::shell_quote(path.string()));
    // Each line is a name, a space and a digest, split at the first space, so names must not
    // contain one. A last line without a newline is still taken: `end` becomes the list's size and
    // the next start lies past it.
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t end = list.find('\n', start);
        if (end == std::string::npos) end = list.size();
        const std::string line = list.substr(start, end - start);
        runtime.files.push_back({line.substr(0, line.find(' ')), line.substr(line.find(' ') + 1)});
        start = end + 1;
    }
    const std::string bytes = vantor::testing::read_file(path);
    runtime.size = bytes.size();
    runtime.sha256 = vantor::mods::sha256_hex(bytes);
}

// Clearing the previous install is kept out of the time. The tree of the last iteration stays in
// place, and both inspection benchmarks read it.
void ours_install(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(work / "ours");
        fs::create_directories(work / "ours");
        state.ResumeTiming();
        // A context that has run out of work is stopped, so each iteration makes a new one. run()
        // drives the download to its end on this thread, and the future is ready when get() is
        // called.
        boost::asio::io_context io;
        auto future =
            boost::asio::co_spawn(io,
                                  vantor::mods::download_release_file(
                                      {work / "ours", archive_url, runtime.sha256, runtime.size, standin->ca_bundle()}),
                                  boost::asio::use_future);
        io.run();
        auto bytes = future.get();
        if (!bytes) {
            state.SkipWithError(bytes.error().c_str());
            return;
        }
        auto installed = vantor::mods::install_runtime(*bytes, work / "ours/runtimes/java", runtime);
        if (!installed) {
            state.SkipWithError(installed.error().c_str());
            return;
        }
    }
}

// The steps are joined with &&, so a failed download or unpack stops the chain and shows in the
// exit status.
void anchor_install(benchmark::State& state) {
    const std::string w = vantor::testing::shell_quote((work / "anchor").string());
    const std::string command = "rm -rf " + w + " && mkdir -p " + w + " && curl -s --cacert " +
                                vantor::testing::shell_quote(standin->ca_bundle()) + " -o " + w + "/r.zip " +
                                vantor::testing::shell_quote(archive_url) + " && unzip -q " + w + "/r.zip -d " + w +
                                "/java && cd " + w + "/java && find . -type f -print0 | xargs -0 sha256sum >/dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("anchor failed");
            return;
        }
    }
}

// Needs the tree left by ours_install, so that benchmark has to run before this one.
void ours_inspect(benchmark::State& state) {
    for (auto _ : state) {
        auto inspected = vantor::mods::inspect_runtime(work / "ours/runtimes/java", runtime);
        if (!inspected) {
            state.SkipWithError(inspected.error().c_str());
            return;
        }
    }
}

void anchor_sha256sum(benchmark::State& state) {
    // The same installed tree as ours_inspect reads. Names are passed with zero bytes between
    // them, so no character in a name can split it.
    const std::string command = "cd " + vantor::testing::shell_quote((work / "ours/runtimes/java").string()) +
                                " && find . -type f -print0 | xargs -0 sha256sum >/dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) std::abort();
    }
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    vantor::testing::PlatformStandIn standin;
    bench::standin = &standin;
    // The process id keeps two runs at the same time out of each other's folder.
    bench::work = fs::temp_directory_path() / ("mod-runtime-bench-" + std::to_string(::getpid()));
    fs::create_directories(bench::work);
    bench::make_archive(bench::work / "java.zip");
    standin.call("POST", "/files", R"({"name":"java.zip","path":")" + (bench::work / "java.zip").string() + "\"}");
    bench::archive_url = standin.origin() + "/files/java.zip";
    // Registration order is also the running order, which puts the install ahead of the
    // inspections that depend on it. The fixed iteration counts keep these long operations to a
    // few rounds.
    benchmark::RegisterBenchmark("ours_runtime_install", bench::ours_install)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("anchor_curl_unzip_sha256sum", bench::anchor_install)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("ours_inspect_runtime", bench::ours_inspect)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RegisterBenchmark("anchor_sha256sum", bench::anchor_sha256sum)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    const int code = bench::run_registered_with_ratios(
        {{"ours_runtime_install", "anchor_curl_unzip_sha256sum"}, {"ours_inspect_runtime", "anchor_sha256sum"}});
    // Removed only after every benchmark has run, since the archive being served and the installed
    // tree both live here.
    fs::remove_all(bench::work);
    bench::standin = nullptr;
    return code;
}
