// A 4 MiB answer over loopback TLS from the platform stand-in: our sender
// (pooled connection, and a fresh client per answer) beside curl -o /dev/null
// on the same stand-in, in the same run. Counters: how far our peak resident
// size grew since before the first answer, and curl's peak resident size.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <fstream>
#include <memory>
#include <string>

#include "auth/sign_in_config.h"
#include "provider/provider.h"
#include "ratio_reporter.h"
#include "tests/support/platform_standin.h"

extern char** environ;

namespace bench {

namespace asio = boost::asio;

constexpr std::size_t kAnswerBytes = 4 * 1024 * 1024;
vantor::testing::PlatformStandIn* standin = nullptr;
// The process's peak resident size before the first answer.
long baseline_kib = 0;

long peak_resident_kib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

std::shared_ptr<vantor::http::Client> new_client() {
    return vantor::http::Client::create(vantor::auth::platform_client_settings(standin->ca_bundle()));
}

std::size_t fetch(asio::io_context& io, vantor::http::Client& client, const vantor::http::Request& request) {
    // Only the size leaves the run time: a future would hold a copy of the answer.
    io.restart();
    auto future = asio::co_spawn(
        io,
        [&]() -> asio::awaitable<std::size_t> {
            auto answer = co_await vantor::provider::send_request(request, client, kAnswerBytes);
            co_return answer ? answer->body.size() : 0;
        },
        asio::use_future);
    while (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) io.run_one();
    return future.get();
}

void ours(benchmark::State& state, bool fresh_client, const char* path, std::size_t expected) {
    asio::io_context io;
    auto request = *vantor::http::RequestBuilder("GET", standin->origin() + path).build();
    auto client = new_client();
    for (auto _ : state) {
        if (fresh_client) client = new_client();
        if (fetch(io, *client, request) != expected) state.SkipWithError("short answer");
    }
    state.counters["peak_growth_kib"] = static_cast<double>(peak_resident_kib() - baseline_kib);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * expected));
}

void anchor_curl(benchmark::State& state) {
    std::string url = standin->origin() + "/v1/blob";
    std::string ca = standin->ca_bundle();
    const char* argv[] = {"curl", "-s", "-o", "/dev/null", "--cacert", ca.c_str(), url.c_str(), nullptr};
    for (auto _ : state) {
        pid_t pid;
        if (posix_spawnp(&pid, "curl", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
            state.SkipWithError("no curl");
            break;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("curl failed");
    }
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    state.counters["curl_peak_kib"] = static_cast<double>(usage.ru_maxrss);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kAnswerBytes));
}

}  // namespace bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    vantor::testing::PlatformStandIn standin;
    bench::standin = &standin;
    bench::baseline_kib = bench::peak_resident_kib();
    standin.script(R"({"path": "/v1/blob", "body_size": 4194304, "chunk_size": 65536, "times": 1000000})");

    standin.script(R"({"path": "/v1/small", "body_size": 1024, "times": 1000000})");

    // First: what the client, TLS and the run time cost without a large body.
    benchmark::RegisterBenchmark("send_request_1k_pooled", bench::ours, false, "/v1/small", 1024)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("send_request_4m_pooled", bench::ours, false, "/v1/blob", bench::kAnswerBytes)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("send_request_4m_fresh_client", bench::ours, true, "/v1/blob", bench::kAnswerBytes)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("anchor_curl_4m", bench::anchor_curl)->Unit(benchmark::kMillisecond);
    bench::RatioReporter reporter(
        isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular : benchmark::ConsoleReporter::OO_Tabular,
        {{"send_request_4m_pooled", "anchor_curl_4m"}, {"send_request_4m_fresh_client", "anchor_curl_4m"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    bench::standin = nullptr;
    return 0;
}
