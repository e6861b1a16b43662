// Replays per second of a repeated find_session on a game's socket: 16
// clients send the same request (key and body) at once, over and over,
// through the host's reader, router, execution and the matchmaking family;
// the platform is called once and every answer is the first one, byte for
// byte. Beside daemon_bench_echo's http mode giving an answer of the same
// size on the same kind of socket. Before the run: one platform call, all
// answers identical, and a changed body under the key answered 409.

#include <benchmark/benchmark.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/echo_process.h"
#include "bench/ratio_reporter.h"
#include "host/channel/channel_host.h"
#include "host/core/launch_core.h"
#include "tests/support/host_socket.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace vantor;
using testing::ask;

std::atomic<int> g_ticket_calls{0};

// The platform: the regional catalog is away (the search goes on without
// it), and a ticket is created for every ticket call.
std::expected<host::UpstreamAnswer, host::core::UpstreamFailure> platform(model::UpstreamRequest request,
                                                                          std::uint32_t) {
    if (request.path != "/v1/matchmaking/tickets") return std::unexpected(host::core::UpstreamFailure{});
    ++g_ticket_calls;
    return host::UpstreamAnswer{
        200, *json::parse_tree(R"({"ticketId":"t-1","gameId":"game-1","buildId":"build-1","queue":"duo",)"
                               R"("status":"searching","estimatedWaitSeconds":12})")};
}

fs::path g_host_socket;
fs::path g_echo_socket;

// FindSessionRequest {queue "duo", timeout_seconds 30}, and one with 31.
std::string find_request(char timeout) {
    const std::string body = std::string(
                                 "\x0a\x03"
                                 "duo"
                                 "\x18",
                                 6) +
                             timeout;
    return "POST /v1/op/find_session HTTP/1.1\r\nHost: game\r\nContent-Type: application/protobuf\r\n"
           "idempotency-key: bench-key-0001\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}
const std::string kFind = find_request(30);

void run(benchmark::State& state, const fs::path& socket) {
    for (auto _ : state) {
        if (ask(socket, kFind).empty()) {
            state.SkipWithError("no answer");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_HostReplay(benchmark::State& state) { run(state, g_host_socket); }
void BM_EchoReplay(benchmark::State& state) { run(state, g_echo_socket); }

BENCHMARK(BM_HostReplay)->Threads(16)->UseRealTime();
BENCHMARK(BM_EchoReplay)->Threads(16)->UseRealTime();

// 16 clients at once, the same request: one platform call, one answer.
bool first_burst_is_one_call(std::string& answer) {
    std::mutex lock;
    std::set<std::string> answers;
    std::vector<std::thread> clients;
    for (int i = 0; i < 16; ++i)
        clients.emplace_back([&] {
            auto got = ask(g_host_socket, kFind);
            std::lock_guard guard(lock);
            answers.insert(std::move(got));
        });
    for (auto& client : clients) client.join();
    if (answers.size() != 1 || g_ticket_calls != 1 || !answers.begin()->starts_with("HTTP/1.1 200 ")) return false;
    answer = *answers.begin();
    return true;
}

// The launch's host for the game.
std::unique_ptr<host::PlayerHost> player_host() {
    const host::GameBinding binding{"game-1", "build-1", true, false};
    host::SessionGate gate("Player");
    host::core::MatchmakingServices services;
    services.execute = platform;
    return host::channel::channel_player_host(gate, host::core::launch_core(gate, binding, services), binding);
}

}  // namespace

int main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    testing::TempDir dir;
    g_host_socket = dir.path() / "host.sock";
    g_echo_socket = dir.path() / "echo.sock";
    testing::HostSocket server(g_host_socket, player_host());
    int status = 0;
    std::string answer;
    if (!first_burst_is_one_call(answer)) {
        std::fprintf(stderr, "16 identical requests did not make one platform call and one answer\n");
        status = 1;
    }
    const std::string changed = ask(g_host_socket, find_request(31));
    if (!changed.starts_with("HTTP/1.1 409 ")) {
        std::fprintf(stderr, "a changed body under the key was not refused with 409\n");
        status = 1;
    }
    if (status != 0) return status;
    bench::EchoAnchor echo(g_echo_socket, answer);
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter(benchmark::ConsoleReporter::OO_Defaults, {{"BM_HostReplay", "BM_EchoReplay"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (g_ticket_calls != 1) {
        std::fprintf(stderr, "the platform was called again: %d calls\n", g_ticket_calls.load());
        return 1;
    }
    return 0;
}
