// Requests per second on a game's socket: GET "/v1/status" and a POST the
// host refuses (no content length) through the host's reader and router,
// served one at a time as the launch serves them, beside daemon_bench_echo's
// http mode giving an answer of the same size on the same kind of socket.
// 1 and 16 clients in flight.
//
// The host side runs on a thread of this process; the anchor is a process of
// its own.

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
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/socket_io.h"
#include "host/channel/channel_host.h"
#include "host/http/reader.h"

extern char** environ;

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

// The host on a thread: accept, read, route, close, one connection at a time.
class HostServer {
public:
    explicit HostServer(fs::path path) : path_(std::move(path)), listener_(listen_on(path_)) {
        host_ = host::channel::channel_player_host(host::SessionGate("Player"), std::make_shared<StatusCore>(),
                                                   host::GameBinding{});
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

fs::path g_dir;
fs::path g_host_socket;
fs::path g_echo_socket;
fs::path g_echo_refusal_socket;

constexpr std::string_view kStatus = "GET /v1/status HTTP/1.1\r\nHost: game\r\n\r\n";
constexpr std::string_view kRefused = "POST /v1/op/get_session HTTP/1.1\r\nHost: game\r\n\r\n";

bool exchange(const fs::path& socket, std::string_view request) {
    const int fd = connect_to(socket);
    if (fd < 0) return false;
    bool ok = bench::write_all(fd, reinterpret_cast<const std::uint8_t*>(request.data()), request.size());
    char buffer[4096];
    std::size_t got = 0;
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) got += static_cast<std::size_t>(n);
    ::close(fd);
    return ok && got > 0;
}

// Each client's 99th percentile of its exchanges, averaged over the clients.
void run(benchmark::State& state, const fs::path& socket, std::string_view request) {
    std::vector<double> micros;
    micros.reserve(1 << 16);
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        if (!exchange(socket, request)) {
            state.SkipWithError("no answer");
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

void BM_HostStatus(benchmark::State& state) { run(state, g_host_socket, kStatus); }
void BM_EchoStatus(benchmark::State& state) { run(state, g_echo_socket, kStatus); }
void BM_HostRefusal(benchmark::State& state) { run(state, g_host_socket, kRefused); }
void BM_EchoRefusal(benchmark::State& state) { run(state, g_echo_refusal_socket, kRefused); }

BENCHMARK(BM_HostStatus)->Threads(1)->Threads(16)->UseRealTime();
BENCHMARK(BM_EchoStatus)->Threads(1)->Threads(16)->UseRealTime();
BENCHMARK(BM_HostRefusal)->Threads(1)->Threads(16)->UseRealTime();
BENCHMARK(BM_EchoRefusal)->Threads(1)->Threads(16)->UseRealTime();

// The answer the host gives to `request`, read once.
std::string answer_of(std::string_view request) {
    const int fd = connect_to(g_host_socket);
    bench::write_all(fd, reinterpret_cast<const std::uint8_t*>(request.data()), request.size());
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return got;
}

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
    char pattern[] = "/tmp/host-channel-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 1;
    g_dir = pattern;
    g_host_socket = g_dir / "host.sock";
    g_echo_socket = g_dir / "echo.sock";
    g_echo_refusal_socket = g_dir / "echo-refusal.sock";
    int status_input = -1;
    int refusal_input = -1;
    pid_t status_echo = 0;
    pid_t refusal_echo = 0;
    {
        HostServer server(g_host_socket);
        status_echo = start_echo(g_echo_socket, answer_of(kStatus), status_input);
        refusal_echo = start_echo(g_echo_refusal_socket, answer_of(kRefused), refusal_input);
        benchmark::Initialize(&argc, argv);
        bench::RatioReporter reporter(benchmark::ConsoleReporter::OO_Defaults,
                                      {{"BM_HostStatus", "BM_EchoStatus"}, {"BM_HostRefusal", "BM_EchoRefusal"}});
        benchmark::RunSpecifiedBenchmarks(&reporter);
    }
    ::close(status_input);
    ::close(refusal_input);
    ::waitpid(status_echo, nullptr, 0);
    ::waitpid(refusal_echo, nullptr, 0);
    fs::remove_all(g_dir);
    return 0;
}
