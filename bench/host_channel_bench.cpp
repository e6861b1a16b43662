// Requests per second on a game's socket: GET "/v1/status" and a POST the
// host refuses (no content length) through the host's reader and router,
// served one at a time as the launch serves them, beside daemon_bench_echo's
// http mode giving an answer of the same size on the same kind of socket.
// 1 and 16 clients in flight.
//
// The host side runs on a thread of this process; the anchor is a process of
// its own.

#include <benchmark/benchmark.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/echo_process.h"
#include "bench/p99_run.h"
#include "bench/ratio_reporter.h"
#include "host/channel/channel_host.h"
#include "host/http/reader.h"
#include "tests/support/host_socket.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace vantor;

class StatusCore final : public host::channel::Core {
public:
    std::expected<json::Value, host::HostProblem> capabilities() override { return json::Value(json::Object{}); }
    std::expected<std::vector<std::uint8_t>, host::HostProblem> status_body() override {
        return std::vector<std::uint8_t>(24, 0x08);
    }
    std::expected<std::vector<std::uint8_t>, host::HostProblem> contract_body() override { return {}; }
    std::expected<std::vector<std::uint8_t>, host::HostProblem> bootstrap_body(const json::Value&) override {
        return {};
    }
    std::expected<json::Value, host::HostProblem> decode_operation(std::string_view,
                                                                   std::span<const std::uint8_t>) override {
        return json::Value(json::Object{});
    }
    std::expected<host::channel::OperationAnswer, host::HostProblem> execute_operation(std::string_view, json::Value,
                                                                                       std::string_view) override {
        return host::channel::OperationAnswer{};
    }
};

fs::path g_host_socket;
fs::path g_echo_socket;
fs::path g_echo_refusal_socket;

constexpr std::string_view kStatus = "GET /v1/status HTTP/1.1\r\nHost: game\r\n\r\n";
constexpr std::string_view kRefused = "POST /v1/op/get_session HTTP/1.1\r\nHost: game\r\n\r\n";

void run(benchmark::State& state, const fs::path& socket, std::string_view request) {
    bench::run_with_p99(
        state, "no answer", [&] { return request; },
        [&](std::string_view made) { return !testing::ask(socket, made).empty(); });
}

void BM_HostStatus(benchmark::State& state) { run(state, g_host_socket, kStatus); }
void BM_EchoStatus(benchmark::State& state) { run(state, g_echo_socket, kStatus); }
void BM_HostRefusal(benchmark::State& state) { run(state, g_host_socket, kRefused); }
void BM_EchoRefusal(benchmark::State& state) { run(state, g_echo_refusal_socket, kRefused); }

BENCHMARK(BM_HostStatus)->Threads(1)->Threads(16)->UseRealTime();
BENCHMARK(BM_EchoStatus)->Threads(1)->Threads(16)->UseRealTime();
BENCHMARK(BM_HostRefusal)->Threads(1)->Threads(16)->UseRealTime();
BENCHMARK(BM_EchoRefusal)->Threads(1)->Threads(16)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    testing::TempDir dir;
    g_host_socket = dir.path() / "host.sock";
    g_echo_socket = dir.path() / "echo.sock";
    g_echo_refusal_socket = dir.path() / "echo-refusal.sock";
    testing::HostSocket server(
        g_host_socket, host::channel::channel_player_host(host::SessionGate("Player"), std::make_shared<StatusCore>(),
                                                          host::GameBinding{}));
    bench::EchoAnchor status_echo(g_echo_socket, testing::ask(g_host_socket, kStatus));
    bench::EchoAnchor refusal_echo(g_echo_refusal_socket, testing::ask(g_host_socket, kRefused));
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter(benchmark::ConsoleReporter::OO_Defaults,
                                  {{"BM_HostStatus", "BM_EchoStatus"}, {"BM_HostRefusal", "BM_EchoRefusal"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}
