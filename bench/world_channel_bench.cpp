// send_channel_message calls per second on a game's socket, and each
// client's 99th percentile: every call a new key, through the host's reader,
// router, execution, the channel registry's admission on both sides of the
// platform call and the receipt's checks, beside daemon_bench_echo's http
// mode giving an answer of the same size on the same kind of socket. 1 and
// 16 clients in flight; and the core's own share, run without the socket.
// Before the run the game joins a world and opens its channel.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace vantor;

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
        auto gate = host::SessionGate::for_player("usr_bench", "Player");
        if (!gate) std::abort();
        host::core::MatchmakingServices services;
        services.execute = platform;
        core_ = host::core::launch_core(*gate, binding, services);
        host_ = host::channel::channel_player_host(*gate, core_, binding);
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

public:
    std::shared_ptr<host::channel::Core> core_;

private:
    fs::path path_;
    int listener_;
    std::unique_ptr<host::PlayerHost> host_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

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

// Each client's 99th percentile of its calls, averaged over the clients.
void run(benchmark::State& state, const fs::path& socket) {
    std::vector<double> micros;
    micros.reserve(1 << 16);
    for (auto _ : state) {
        const std::string request = send_request();
        const auto started = std::chrono::steady_clock::now();
        if (!ask(socket, request).starts_with("HTTP/1.1 200 ")) {
            state.SkipWithError("no receipt");
            return;
        }
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started).count());
    }
    state.SetItemsProcessed(state.iterations());
    if (micros.empty()) return;
    const auto at = micros.begin() + static_cast<std::ptrdiff_t>((micros.size() - 1) * 99 / 100);
    std::nth_element(micros.begin(), at, micros.end());
    state.counters["p99_us"] = benchmark::Counter(*at, benchmark::Counter::kAvgThreads);
}

HostServer* g_server = nullptr;

// The core's own share: the operation run and encoded without the socket.
void BM_CoreChannelSend(benchmark::State& state) {
    for (auto _ : state) {
        auto request = *json::parse_tree(R"({"handleId":"channel_1","text":"gg"})");
        auto answer = g_server->core_->execute_operation("send_channel_message", std::move(request),
                                                         "core-" + std::to_string(++g_key));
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
    char* argv[] = {binary.data(), mode.data(), path.data(), hex.data(), nullptr};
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
    char pattern[] = "/tmp/world-channel-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 1;
    const fs::path dir = pattern;
    g_host_socket = dir / "host.sock";
    g_echo_socket = dir / "echo.sock";
    int echo_input = -1;
    pid_t echo = 0;
    int status = 0;
    {
        HostServer server(g_host_socket);
        g_server = &server;
        const std::string joined = ask(g_host_socket, operation("join_world", kJoin, "join-1"));
        const std::string opened = ask(g_host_socket, operation("open_world_channel", kOpen, "open-1"));
        const std::string sent = ask(g_host_socket, send_request());
        if (!joined.starts_with("HTTP/1.1 200 ") || !opened.starts_with("HTTP/1.1 200 ") ||
            !sent.starts_with("HTTP/1.1 200 ")) {
            std::fprintf(stderr, "the game did not join, open and send:\n%s\n%s\n%s\n", joined.c_str(), opened.c_str(),
                         sent.c_str());
            status = 1;
        } else {
            echo = start_echo(g_echo_socket, sent, echo_input);
            benchmark::Initialize(&argc, argv);
            bench::RatioReporter reporter(benchmark::ConsoleReporter::OO_Defaults,
                                          {{"BM_HostChannelSend", "BM_EchoChannelSend"}});
            benchmark::RunSpecifiedBenchmarks(&reporter);
        }
    }
    if (echo_input >= 0) ::close(echo_input);
    if (echo > 0) ::waitpid(echo, nullptr, 0);
    fs::remove_all(dir);
    return status;
}
