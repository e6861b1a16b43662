// send_channel_message calls per second on a game's socket, and each
// client's 99th percentile: every call a new key, through the host's reader,
// router, execution, the channel registry's admission on both sides of the
// platform call and the receipt's checks, beside daemon_bench_echo's http
// mode giving an answer of the same size on the same kind of socket. 1 and
// 16 clients in flight; and the core's own share, run without the socket.
// Before the run the game joins a world and opens its channel.

#include <benchmark/benchmark.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/echo_process.h"
#include "bench/p99_run.h"
#include "bench/ratio_reporter.h"
#include "host/channel/channel_host.h"
#include "host/core/launch_core.h"
#include "tests/support/host_socket.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace vantor;
using testing::ask;

// The platform: the world join allocates, the channel's state, and the
// player's own receipt for every message.
std::expected<host::UpstreamAnswer, host::core::UpstreamFailure> platform(model::UpstreamRequest request,
                                                                          std::uint32_t) {
    const char* answer = nullptr;
    if (request.path.ends_with(":join"))
        answer = R"({"ticketId":"t-1","gameId":"game-1","buildId":"build-1","queue":"duo","status":"allocated",)"
                 R"("endpoint":{"host":"h.example","port":7777},"joinTicket":"jt-1","sessionId":"s-1",)"
                 R"("worldId":"w-1","connectionGeneration":4})";
    else if (request.path.ends_with("/state"))
        answer = R"({"revision":1,"cursor":"c1"})";
    else if (request.method == "POST" && request.path.ends_with("/messages"))
        answer = R"({"id":"m-1","conversationId":"c-1","sequence":7,"authorKind":"player","playerId":"usr_bench",)"
                 R"("createdAt":"2030-01-01T00:00:00Z","expiresAt":"2030-01-02T00:00:00Z"})";
    if (answer == nullptr) return std::unexpected(host::core::UpstreamFailure{});
    return host::UpstreamAnswer{200, *json::parse_tree(answer)};
}

fs::path g_host_socket;
fs::path g_echo_socket;
std::atomic<std::uint64_t> g_key{0};

std::string operation(std::string_view name, std::string_view body, std::string_view key) {
    return "POST /v1/op/" + std::string(name) +
           " HTTP/1.1\r\nHost: game\r\nContent-Type: application/protobuf\r\nidempotency-key: " + std::string(key) +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

// JoinWorldRequest {world_id "w-1"}, ChannelOpenRequest {channel_key
// "lobby"}, ChannelSendRequest {handle_id "channel_1", text "gg"}.
const std::string kJoin = std::string("\x0a\x03w-1", 5);
const std::string kOpen = std::string("\x0a\x05lobby", 7);
const std::string kSend = std::string(
    "\x0a\x09"
    "channel_1"
    "\x12\x02gg",
    15);

std::string send_request() { return operation("send_channel_message", kSend, "send-" + std::to_string(++g_key)); }

void run(benchmark::State& state, const fs::path& socket) {
    bench::run_with_p99(state, "no receipt", send_request,
                        [&](const std::string& request) { return ask(socket, request).starts_with("HTTP/1.1 200 "); });
}

host::channel::Core* g_core = nullptr;

// The core's own share: the operation run and encoded without the socket.
void BM_CoreChannelSend(benchmark::State& state) {
    for (auto _ : state) {
        auto request = *json::parse_tree(R"({"handleId":"channel_1","text":"gg"})");
        auto answer =
            g_core->execute_operation("send_channel_message", std::move(request), "core-" + std::to_string(++g_key));
        if (!answer) {
            state.SkipWithError("no receipt");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CoreChannelSend);

void BM_HostChannelSend(benchmark::State& state) { run(state, g_host_socket); }
void BM_EchoChannelSend(benchmark::State& state) { run(state, g_echo_socket); }

BENCHMARK(BM_HostChannelSend)->Threads(1)->Threads(16)->UseRealTime();
BENCHMARK(BM_EchoChannelSend)->Threads(1)->Threads(16)->UseRealTime();

// The launch's host for the game, its core kept for BM_CoreChannelSend.
std::unique_ptr<host::PlayerHost> player_host(std::shared_ptr<host::channel::Core>& core) {
    const host::GameBinding binding{"game-1", "build-1", true, false};
    auto gate = host::SessionGate::for_player("usr_bench", "Player");
    if (!gate) std::abort();
    host::core::MatchmakingServices services;
    services.execute = platform;
    core = host::core::launch_core(*gate, binding, services);
    return host::channel::channel_player_host(*gate, core, binding);
}

}  // namespace

int main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    testing::TempDir dir;
    g_host_socket = dir.path() / "host.sock";
    g_echo_socket = dir.path() / "echo.sock";
    std::shared_ptr<host::channel::Core> core;
    testing::HostSocket server(g_host_socket, player_host(core));
    g_core = core.get();
    const std::string joined = ask(g_host_socket, operation("join_world", kJoin, "join-1"));
    const std::string opened = ask(g_host_socket, operation("open_world_channel", kOpen, "open-1"));
    const std::string sent = ask(g_host_socket, send_request());
    if (!joined.starts_with("HTTP/1.1 200 ") || !opened.starts_with("HTTP/1.1 200 ") ||
        !sent.starts_with("HTTP/1.1 200 ")) {
        std::fprintf(stderr, "the game did not join, open and send:\n%s\n%s\n%s\n", joined.c_str(), opened.c_str(),
                     sent.c_str());
        return 1;
    }
    bench::EchoAnchor echo(g_echo_socket, sent);
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter(benchmark::ConsoleReporter::OO_Defaults,
                                  {{"BM_HostChannelSend", "BM_EchoChannelSend"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}
