// player_data_read of a 65,536-byte record on a game's socket: the host's
// reader, router and execution, the record parsed, digested and re-encoded
// for every request. Beside daemon_bench_echo's http mode giving the same
// answer bytes on the same kind of socket. Before the run: the answer is
// the record re-encoded, byte for byte.

#include <benchmark/benchmark.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/echo_process.h"
#include "bench/ratio_reporter.h"
#include "host/channel/channel_host.h"
#include "host/core/launch_core.h"
#include "platform_protocol/bodies.pb.h"
#include "tests/support/host_socket.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace vantor;
using testing::ask;

// The record: a document of exactly 65,536 bytes, its length and digest.
const std::string& record_bytes() {
    static const std::string bytes = [] {
        const std::string data = R"({"a":")" + std::string(65536 - 8, 'x') + "\"}";
        platform::v1::PlayerDataRecord record;
        record.set_exists(true);
        record.set_revision("7");
        record.set_data_json(data);
        record.set_bytes(data.size());
        record.set_sha256(host::core::sha256_hex(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()), data.size())));
        record.set_updated_at("2030-01-01T00:00:00Z");
        return record.SerializeAsString();
    }();
    return bytes;
}

std::expected<host::core::RawAnswer, host::core::UpstreamFailure> platform(model::UpstreamRequest request,
                                                                           std::uint32_t) {
    if (request.path != "/v1/player-data") return std::unexpected(host::core::UpstreamFailure{});
    // A copy of bytes made once: the platform's own cost is not the host's.
    static const std::vector<std::uint8_t> bytes(record_bytes().begin(), record_bytes().end());
    return host::core::RawAnswer{200, bytes};
}

fs::path g_host_socket;
fs::path g_echo_socket;

const std::string kRead =
    "POST /v1/op/player_data_read HTTP/1.1\r\nHost: game\r\nContent-Type: application/protobuf\r\n"
    "idempotency-key: bench-key-0001\r\nContent-Length: 0\r\n\r\n";

void run(benchmark::State& state, const fs::path& socket) {
    for (auto _ : state) {
        if (ask(socket, kRead).empty()) {
            state.SkipWithError("no answer");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_HostPlayerData(benchmark::State& state) { run(state, g_host_socket); }
void BM_EchoPlayerData(benchmark::State& state) { run(state, g_echo_socket); }

BENCHMARK(BM_HostPlayerData)->UseRealTime();
BENCHMARK(BM_EchoPlayerData)->UseRealTime();

// The launch's host for the game.
std::unique_ptr<host::PlayerHost> player_host() {
    const host::GameBinding binding{"game-1", "build-1", true, false};
    host::SessionGate gate("Player");
    host::core::MatchmakingServices services;
    services.read_raw = platform;
    return host::channel::channel_player_host(gate, host::core::launch_core(gate, binding, services), binding);
}

}  // namespace

int main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    testing::TempDir dir;
    g_host_socket = dir.path() / "host.sock";
    g_echo_socket = dir.path() / "echo.sock";
    testing::HostSocket server(g_host_socket, player_host());
    const std::string answer = ask(g_host_socket, kRead);
    const std::string& record = record_bytes();
    if (!answer.starts_with("HTTP/1.1 200 ") || answer.size() < record.size() ||
        answer.compare(answer.size() - record.size(), record.size(), record) != 0) {
        std::fprintf(stderr, "the answer is not the record re-encoded\n");
        return 1;
    }
    bench::EchoAnchor echo(g_echo_socket, answer);
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter(benchmark::ConsoleReporter::OO_Defaults,
                                  {{"BM_HostPlayerData", "BM_EchoPlayerData"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}
