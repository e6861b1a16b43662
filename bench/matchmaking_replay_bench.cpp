// Replays per second of a repeated find_session on a game's socket: 16
// clients send the same request (key and body) at once, over and over,
// through the host's reader, router, execution and the matchmaking family;
// the platform is called once and every answer is the first one, byte for
// byte. Beside daemon_bench_echo's http mode giving an answer of the same
// size on the same kind of socket. Before the run: one platform call, all
// answers identical, and a changed body under the key answered 409.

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
#include <mutex>
#include <set>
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
        services.execute = platform;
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

}  // namespace

int main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    char pattern[] = "/tmp/matchmaking-replay-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 1;
    const fs::path dir = pattern;
    g_host_socket = dir / "host.sock";
    g_echo_socket = dir / "echo.sock";
    int echo_input = -1;
    pid_t echo = 0;
    int status = 0;
    {
        HostServer server(g_host_socket);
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
        if (status == 0) {
            echo = start_echo(g_echo_socket, answer, echo_input);
            benchmark::Initialize(&argc, argv);
            bench::RatioReporter reporter(benchmark::ConsoleReporter::OO_Defaults,
                                          {{"BM_HostReplay", "BM_EchoReplay"}});
            benchmark::RunSpecifiedBenchmarks(&reporter);
            if (g_ticket_calls != 1) {
                std::fprintf(stderr, "the platform was called again: %d calls\n", g_ticket_calls.load());
                status = 1;
            }
        }
    }
    if (echo_input >= 0) ::close(echo_input);
    if (echo > 0) ::waitpid(echo, nullptr, 0);
    fs::remove_all(dir);
    return status;
}
