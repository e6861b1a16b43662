// The public catalogue, three ways, each beside an anchor in the same run:
// - `catalog` through the real daemon and control tool beside curl of the
//   same stand-in page (development builds: a release daemon cannot be
//   pointed at the stand-in);
// - a 1 MiB page of 50 games read and converted beside python3's json.loads
//   of the same bytes (timed inside Python, per call);
// - a 100 MB answer that the 1 MiB cap stops early beside a whole 1 MiB
//   answer, with the growth of our peak resident size;
// - a game's page with every answer of the stand-in 200 ms late: the
//   `game_detail` read (the store record, then five parts at once, the
//   updates' release notes after their page) beside a sequential loop of
//   curl over the same eleven requests, one process each.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/game_model.h"
#include "json/value.h"
#include "ratio_reporter.h"
#include "tests/support/platform_standin.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace bench {

namespace asio = boost::asio;

// Points at a local object of main, so it must not be used after main sets it back to null.
vantor::testing::PlatformStandIn* standin = nullptr;
std::string data_dir;
std::string page_file;
// The same bytes that page_file holds on disk, so that both parsers read identical input.
std::string page_bytes;
double python_seconds_per_load = 0;

// VmHWM is the highest resident size the process has reached, so it does not fall when memory is
// freed. The number starts after the six characters of the label; stol skips the blanks and stops
// before the unit. A missing line gives 0.
long peak_resident_kib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// Runs a program to its end with its output thrown away; its exit status.
int run_quietly(std::vector<std::string> args) {
    // The pointers refer to the function's own copy of the strings, which stays unchanged until
    // the child has been spawned. The list must end with a null pointer.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output is discarded; error messages still reach the caller's terminal.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    // Starting at -1 makes a failed spawn report -1: its low seven bits are all set, which
    // WIFEXITED does not take for a normal exit. A child killed by a signal also gives -1, so any
    // value but 0 means failure.
    int status = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) ::waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Each iteration starts the control tool anew, so process start is part of the time here just as
// it is for curl.
void catalog_through_daemon(benchmark::State& state) {
    for (auto _ : state) {
        if (run_quietly({VANTOR_CONTROL_BINARY, "catalog", "--data-dir", data_dir}) != 0) {
            // A release daemon reads only its environment's addresses.
            state.SkipWithError("catalog failed: the daemon needs the platform override to reach the stand-in");
            break;
        }
    }
}

void anchor_curl_page(benchmark::State& state) {
    const std::string url = standin->origin() + "/v1/store/games?limit=50&includeImageVariants=true";
    for (auto _ : state) {
        // With -f, curl turns an HTTP error status into a failing exit code, so an error page
        // cannot pass as a quick success.
        if (run_quietly({"curl", "-s", "-f", "--cacert", standin->ca_bundle(), url}) != 0) {
            state.SkipWithError("curl failed");
            break;
        }
    }
}

// 50 games with 8 screenshots each, their descriptions padded to 1 MiB.
std::string big_page() {
    // The page is first built with a short marker in place of each description, because the
    // padding can be worked out only once the size of the rest is known.
    std::string items;
    for (int i = 0; i < 50; ++i) {
        const std::string id = "game_" + std::to_string(i);
        std::string media;
        for (int s = 0; s < 8; ++s) {
            const std::string base =
                "https://cdn.test/v1/store/games/" + id + "/publications/p/images/s" + std::to_string(s) + "/variants/";
            media += std::string(s ? "," : "") + R"({"assetId":"s)" + std::to_string(s) +
                     R"(","kind":"IMAGE","url":"","variants":[{"size":512,"url":")" + base +
                     R"(512"},{"size":1920,"url":")" + base + R"(1920"}]})";
        }
        items +=
            std::string(i ? "," : "") + R"({"gameId":")" + id + R"(","name":"Game )" + std::to_string(i) +
            R"(","subtitle":"s","description":"@DESC@","tags":["a","b"],"supportedPlatforms":["windows-amd64"],"accessModel":"free","media":[)" +
            media + R"(],"slug":"game-)" + std::to_string(i) +
            R"(","languages":["en","de"],"price":{"currency":"EUR","baseMinor":999,"finalMinor":499,"discountPercent":50,"purchasable":true}})";
    }
    std::string page = R"({"items":[)" + items + R"(],"nextCursor":"next"})";
    // Removes the 50 six-character markers from the size and shares the remaining room among the
    // games. A marked page of 100,300 bytes has 100,000 without markers, which leaves 948,576, or
    // 18,971 per game, and a final page of 1,048,550 bytes. Rounding down keeps the page within 1
    // MiB and less than 50 bytes short of it. The unpadded page must be smaller than 1 MiB, as the
    // subtraction is unsigned.
    const std::size_t pad = (1'048'576 - (page.size() - 50 * 6)) / 50;
    const std::string description(pad, 'd');
    // Ends because the padding consists of the letter d alone and so brings in no new marker.
    for (std::size_t at; (at = page.find("@DESC@")) != std::string::npos;) page.replace(at, 6, description);
    return page;
}

// Reads from memory, so the catalogue is made without a client. It is static and built outside the
// loop, which keeps its setup out of the measured time.
void read_and_convert_page(benchmark::State& state) {
    static const auto catalog = *vantor::catalog::PublicCatalog::for_bases("https://api.test/", "https://cdn.test/",
                                                                           "https://m.test/", nullptr);
    for (auto _ : state) {
        auto page = vantor::catalog::read_store_page(catalog, page_bytes);
        // Checking for all 50 games keeps a refused or shortened page from counting as a fast
        // read.
        if (!page || page->items.size() != 50) state.SkipWithError("page refused");
        benchmark::DoNotOptimize(page);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page_bytes.size()));
}

// Seconds per json.loads of the page's bytes, timed inside Python.
double python_loads_seconds() {
    // One load runs before the clock starts, as a warm-up; the printed figure is the mean of the
    // 60 that follow.
    const std::string script =
        "import json,sys,time\n"
        "b=open(sys.argv[1],'rb').read()\n"
        "json.loads(b)\n"
        "n=60\n"
        "t=time.perf_counter()\n"
        "for _ in range(n): json.loads(b)\n"
        "print((time.perf_counter()-t)/n)\n";
    // The quoted EOF stops the shell from expanding anything in the script. Python reads the
    // script from standard input, so the page's path is its first argument.
    FILE* out = ::popen(("/usr/bin/python3 - " + page_file + " <<'EOF'\n" + script + "EOF\n").c_str(), "r");
    char line[64] = {};
    // A result of 0 stands for a failed start or no output.
    if (!out || !std::fgets(line, sizeof line, out)) return 0;
    ::pclose(out);
    return std::atof(line);
}

void anchor_python_loads(benchmark::State& state) {
    // Hands the library the one mean measured earlier; no Python runs inside this loop.
    for (auto _ : state) state.SetIterationTime(python_seconds_per_load);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page_bytes.size()));
}

std::size_t fetch_once(asio::io_context& io, const vantor::catalog::PublicCatalog& catalog, const std::string& url,
                       bool& refused) {
    // An io_context that ran out of work stays stopped, and run_one would then return at once
    // without advancing the coroutine. Restarting it lets one context serve many iterations.
    io.restart();
    // The coroutine holds references to this function's arguments. That works because the function
    // does not return before the future is ready.
    auto future = asio::co_spawn(
        io,
        [&]() -> asio::awaitable<std::size_t> {
            // The size limit is passed to the fetch itself, so an oversized body can be given up
            // while it is being read. A refusal sets the flag and counts as 0 bytes.
            auto fetched = co_await catalog.fetch_resource(url, vantor::catalog::kJsonBodyLimit, false);
            refused = !fetched;
            co_return fetched ? fetched->body.size() : 0;
        },
        asio::use_future);
    while (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) io.run_one();
    return future.get();
}

void capped_answer(benchmark::State& state, const char* path, bool expect_refusal) {
    asio::io_context io;
    auto catalog = *vantor::catalog::PublicCatalog::for_bases(
        standin->origin() + "/", standin->origin() + "/", standin->origin() + "/",
        vantor::catalog::PublicCatalog::make_client(standin->ca_bundle()));
    // Taken after the client is built, so its setup does not count as growth.
    const long before = peak_resident_kib();
    for (auto _ : state) {
        bool refused = false;
        fetch_once(io, catalog, standin->origin() + path, refused);
        // The outcome is part of the test: the large answer must be refused and the small one
        // accepted, or the comparison is void.
        if (refused != expect_refusal) state.SkipWithError("unexpected outcome");
    }
    // The peak belongs to the whole process, so the growth depends on what ran before. A peak of
    // 40,000 KiB raised to 41,024 reports 1,024; a later benchmark that stays below 41,024 reports
    // 0. Registration order therefore matters when reading this counter.
    state.counters["peak_growth_kib"] = static_cast<double>(peak_resident_kib() - before);
}

vantor::catalog::PublicCatalog stand_in_catalog() {
    return *vantor::catalog::PublicCatalog::for_bases(
        standin->origin() + "/", standin->origin() + "/", standin->origin() + "/",
        vantor::catalog::PublicCatalog::make_client(standin->ca_bundle()));
}

// What one game detail asks for, in the order the stand-in logged it.
std::vector<std::string> detail_urls;

// Counts as complete only with four updates and the comments present. A detail that lost one of
// these parts would finish sooner and flatter the result.
bool detail_once(asio::io_context& io, const vantor::catalog::PublicCatalog& catalog) {
    io.restart();
    auto future = asio::co_spawn(
        io,
        [&]() -> asio::awaitable<bool> {
            auto detail = co_await catalog.game_detail("game_sample");
            co_return detail && detail->updates.size() == 4 && detail->comments.has_value();
        },
        asio::use_future);
    while (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) io.run_one();
    return future.get();
}

void record_detail_urls() {
    asio::io_context io;
    // Empties the log first, so that it holds nothing but the requests of the one detail read that
    // follows.
    standin->reset();
    detail_once(io, stand_in_catalog());
    const auto log = vantor::json::parse_tree(standin->log());
    for (const auto& entry : log->as_array()) {
        std::string url = standin->origin() + entry.find("path")->as_string();
        // The path and the query are logged apart. A path /a with the query limit=5 becomes
        // /a?limit=5, and an empty query adds no question mark.
        const std::string& query = entry.find("raw_query")->as_string();
        if (!query.empty()) url += "?" + query;
        // Appends to the global list, so a second recording would double the anchor's requests.
        detail_urls.push_back(std::move(url));
    }
}

// Every answer of the stand-in 200 ms late while the benchmark runs.
struct DelayedAnswers {
    DelayedAnswers() { standin->call("POST", "/delay", R"({"ms":200})"); }
    ~DelayedAnswers() { standin->call("POST", "/delay", R"({"ms":0})"); }
};

void game_detail_delayed(benchmark::State& state) {
    asio::io_context io;
    const auto catalog = stand_in_catalog();
    // Set before the loop, so the call that switches the delay on is not timed.
    DelayedAnswers delayed;
    for (auto _ : state) {
        if (!detail_once(io, catalog)) {
            state.SkipWithError("the detail was incomplete");
            break;
        }
    }
    // The length of the recorded list, not a live count of the requests made in this run.
    state.counters["requests"] = static_cast<double>(detail_urls.size());
}

void anchor_curl_detail_loop(benchmark::State& state) {
    DelayedAnswers delayed;
    for (auto _ : state) {
        // One request after another: eleven addresses at 200 ms each take at least 2.2 seconds a
        // round, plus eleven process starts.
        for (const auto& url : detail_urls) {
            if (run_quietly({"curl", "-s", "-f", "--cacert", standin->ca_bundle(), url}) != 0) {
                state.SkipWithError("curl failed");
                // Leaves both loops at once; the destructor still resets the delay.
                return;
            }
        }
    }
    state.counters["requests"] = static_cast<double>(detail_urls.size());
}

}  // namespace bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    vantor::testing::PlatformStandIn standin;
    bench::standin = &standin;

    // The daemon on a data directory of its own, reading the stand-in.
    vantor::testing::TempDir home;
    ::setenv("XDG_RUNTIME_DIR", home.path().c_str(), 1);
    ::setenv("VANTOR_PLATFORM_ENDPOINTS", standin.endpoints_file().c_str(), 1);
    ::chmod(home.path().c_str(), 0700);
    bench::data_dir = (home.path() / "data").string();
    int in[2];
    // The daemon reads from this pipe and the write end stays open here for the whole run.
    // Close-on-exec keeps that end out of the daemon and out of the curl and control processes, so
    // closing it in main is enough to end the daemon's input.
    if (::pipe2(in, O_CLOEXEC) != 0) return 1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string binary = VANTOR_DAEMON_BINARY, flag = "--data-dir";
    char* daemon_argv[] = {binary.data(), flag.data(), bench::data_dir.data(), nullptr};
    pid_t daemon = -1;
    // The environment variables above must be set by now, because the child gets its copy of
    // environ at this call.
    if (::posix_spawn(&daemon, daemon_argv[0], &actions, nullptr, daemon_argv, environ) != 0) return 1;
    ::close(in[0]);
    // Repeats until the control tool exits with 0, at most 500 times with 10 ms between tries, so
    // the first benchmark does not meet a daemon that is still starting.
    for (int i = 0; i < 500 && bench::run_quietly({VANTOR_CONTROL_BINARY, "status", "--data-dir", bench::data_dir});
         ++i)
        ::usleep(10'000);

    bench::page_bytes = bench::big_page();
    bench::page_file = (home.path() / "page.json").string();
    // The temporary stream is flushed and closed at the end of this statement, so Python finds the
    // complete file on the next line.
    std::ofstream(bench::page_file, std::ios::binary) << bench::page_bytes;
    bench::python_seconds_per_load = bench::python_loads_seconds();
    std::cout << "catalog_bench: a page of 50 games, " << bench::page_bytes.size() << " bytes\n";

    // Before the scripts below: recording starts from a clean log.
    bench::record_detail_urls();
    // A chunked answer does not announce its length, so the client can learn that 100,000,000
    // bytes are too many only while reading.
    standin.script(R"({"path":"/v1/huge","headers":[["Content-Type","application/json"]],"body_size":100000000,)"
                   R"("chunked":true,"chunk_size":65536,"times":1000000})");
    // Exactly 1,048,576 bytes, expected to be accepted, which puts it right at the edge of the
    // limit.
    standin.script(R"({"path":"/v1/mib","headers":[["Content-Type","application/json"]],"body_size":1048576,)"
                   R"("chunk_size":65536,"times":1000000})");

    benchmark::RegisterBenchmark("catalog_through_daemon", bench::catalog_through_daemon)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("anchor_curl_page", bench::anchor_curl_page)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("read_and_convert_page", bench::read_and_convert_page)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("anchor_python_loads", bench::anchor_python_loads)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("capped_100mb_answer", bench::capped_answer, "/v1/huge", true)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("whole_1mib_answer", bench::capped_answer, "/v1/mib", false)
        ->Unit(benchmark::kMillisecond);
    // Fixed, small iteration counts keep the delayed pair short: three rounds of the curl loop
    // already take at least 6.6 seconds.
    benchmark::RegisterBenchmark("game_detail_delayed", bench::game_detail_delayed)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RegisterBenchmark("anchor_curl_detail_loop", bench::anchor_curl_detail_loop)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    // The names must match the registrations above; each pair gives the measured benchmark first
    // and its anchor second.
    bench::RatioReporter reporter(
        isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular : benchmark::ConsoleReporter::OO_Tabular,
        {{"catalog_through_daemon", "anchor_curl_page"},
         {"read_and_convert_page", "anchor_python_loads"},
         {"capped_100mb_answer", "whole_1mib_answer"},
         {"game_detail_delayed", "anchor_curl_detail_loop"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    ::close(in[1]);
    // Closing the write end gives the daemon end of file on its standard input. No other stop
    // request is sent, so this wait depends on the daemon leaving at that point.
    int status = 0;
    ::waitpid(daemon, &status, 0);
    bench::standin = nullptr;
    return 0;
}
