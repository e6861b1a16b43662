// player_data_read of a 65,536-byte record on a game's socket: the host's
// reader, router and execution, the record parsed, digested and re-encoded
// for every request. Beside daemon_bench_echo's http mode giving the same
// answer bytes on the same kind of socket. Before the run: the answer is
// the record re-encoded, byte for byte.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/socket_io.h"
#include "host/channel/channel_host.h"
#include "host/core/launch_core.h"
#include "platform_protocol/bodies.pb.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace vantor;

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
    const std::string& bytes = record_bytes();
    return host::core::RawAnswer{200, std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
}

int listen_on(const fs::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0)
        std::abort();
    return fd;
}

int connect_to(const fs::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    for (int tries = 0; tries < 2000; ++tries) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return -1;
}

// The host on a thread, one connection at a time as the launch serves them.
class HostServer {
public:
    explicit HostServer(fs::path path) : path_(std::move(path)), listener_(listen_on(path_)) {
        const host::GameBinding binding{"game-1", "build-1", true, false};
        host::SessionGate gate("Player");
        host::core::MatchmakingServices services;
        services.read_raw = platform;
        host_ = host::channel::channel_player_host(gate, host::core::launch_core(gate, binding, services), binding);
        thread_ = std::thread([this] { serve(); });
    }
    ~HostServer() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
        fs::remove(path_);
    }

private:
    void serve() {
        while (!stop_) {
            pollfd ready{listener_, POLLIN, 0};
            if (::poll(&ready, 1, 20) <= 0) continue;
            platform::UniqueFd peer(::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC));
            if (!peer) continue;
            auto connection = game::transport::Connection::from_socket(std::move(peer));
            if (!connection) continue;
            if (auto request = host_->read_request(*connection, std::chrono::steady_clock::now())) {
                game::transport::CountingWriter writer(*connection);
                host_->handle_request(writer, *request);
            }
            game::transport::close(*connection);
        }
    }

    fs::path path_;
    int listener_;
    std::unique_ptr<host::PlayerHost> host_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

fs::path g_host_socket;
fs::path g_echo_socket;

const std::string kRead =
    "POST /v1/op/player_data_read HTTP/1.1\r\nHost: game\r\nContent-Type: application/protobuf\r\n"
    "idempotency-key: bench-key-0001\r\nContent-Length: 0\r\n\r\n";

std::string ask(const fs::path& socket, std::string_view request) {
    const int fd = connect_to(socket);
    if (fd < 0) return {};
    bench::write_all(fd, reinterpret_cast<const std::uint8_t*>(request.data()), request.size());
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return got;
}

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

pid_t start_echo(const fs::path& socket, const std::string& answer, int& input) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : answer) {
        hex.push_back(kHex[c >> 4]);
        hex.push_back(kHex[c & 0xF]);
    }
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], STDIN_FILENO);
    std::string binary = VANTOR_ECHO_BINARY;
    std::string mode = "http";
    std::string path = socket.string();
    // The answer is longer than one argument may be: its hex goes in a file.
    const fs::path hex_file = socket.parent_path() / "answer.hex";
    if (FILE* out = std::fopen(hex_file.c_str(), "wb")) {
        std::fwrite(hex.data(), 1, hex.size(), out);
        std::fclose(out);
    }
    std::string hex_argument = "@" + hex_file.string();
    char* argv[] = {binary.data(), mode.data(), path.data(), hex_argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv, environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[0]);
    input = pipe_fds[1];
    return pid;
}

}  // namespace

int main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    char pattern[] = "/tmp/player-data-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 1;
    const fs::path dir = pattern;
    g_host_socket = dir / "host.sock";
    g_echo_socket = dir / "echo.sock";
    int echo_input = -1;
    pid_t echo = 0;
    int status = 0;
    {
        HostServer server(g_host_socket);
        const std::string answer = ask(g_host_socket, kRead);
        const std::string& record = record_bytes();
        if (!answer.starts_with("HTTP/1.1 200 ") || answer.size() < record.size() ||
            answer.compare(answer.size() - record.size(), record.size(), record) != 0) {
            std::fprintf(stderr, "the answer is not the record re-encoded\n");
            status = 1;
        }
        if (status == 0) {
            echo = start_echo(g_echo_socket, answer, echo_input);
            benchmark::Initialize(&argc, argv);
            bench::RatioReporter reporter(benchmark::ConsoleReporter::OO_Defaults,
                                          {{"BM_HostPlayerData", "BM_EchoPlayerData"}});
            benchmark::RunSpecifiedBenchmarks(&reporter);
        }
    }
    if (echo_input >= 0) ::close(echo_input);
    if (echo > 0) ::waitpid(echo, nullptr, 0);
    fs::remove_all(dir);
    return status;
}
