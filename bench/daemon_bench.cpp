// The real daemon: time from spawn to its first `ready` answer, and the
// `status` round trip (connect, write, read, close) through the client
// library and through plain socket calls with the same bytes. The anchor is
// a bare echo server on another Unix socket in this process that answers
// the daemon's own answer bytes in the same connection pattern; the ratios
// are daemon / echo.
//
// A timing loop of its own rather than Google Benchmark: the figures are
// medians and 99th percentiles of single exchanges and single starts, and
// the three round-trip variants run in alternating rounds so that drift of
// the machine falls on all of them alike; Google Benchmark reports means of
// batches and runs each case to its end before the next.
//
// daemon_bench [--starts N] [--exchanges N]; --benchmark_* flags are ignored.

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "client/exchange.h"
#include "desktop_dir/desktop_dir.h"
#include "platform/local_socket.h"
#include "protocol/frame.h"
#include "protocol/message.h"

namespace bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using vantor::protocol::Command;
using vantor::protocol::CommandKind;

constexpr int kRounds = 20;
constexpr int kWarmup = 500;
constexpr auto kReadyLimit = std::chrono::seconds(10);

fs::path g_base;  // removed on every way out

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "daemon_bench: %s\n", what.c_str());
    std::error_code ignored;
    if (!g_base.empty()) fs::remove_all(g_base, ignored);
    // Our end of each daemon's input closes with the process, which stops it.
    std::exit(1);
}

[[noreturn]] void die_errno(const std::string& what) { die(what + ": " + std::strerror(errno)); }

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }
double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Stats {
    double median = 0;
    double p99 = 0;
    double min = 0;
    double max = 0;
};

Stats summarize(std::vector<double> samples) {
    if (samples.empty()) die("no samples");
    std::sort(samples.begin(), samples.end());
    std::size_t n = samples.size();
    Stats s;
    s.median = n % 2 == 1 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
    // Nearest rank.
    auto rank = static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(n)));
    s.p99 = samples[std::max<std::size_t>(rank, 1) - 1];
    s.min = samples.front();
    s.max = samples.back();
    return s;
}

sockaddr_un socket_address(const fs::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    if (text.size() >= sizeof address.sun_path) die("socket path too long: " + text);
    std::memcpy(address.sun_path, text.data(), text.size());
    return address;
}

bool write_all(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool read_exact(int fd, std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::recv(fd, data, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Reads one frame (length and body) into `frame`.
bool read_frame(int fd, std::vector<std::uint8_t>& frame) {
    frame.resize(4);
    if (!read_exact(fd, frame.data(), 4)) return false;
    std::uint32_t length = vantor::protocol::decode_frame_length({frame[0], frame[1], frame[2], frame[3]});
    if (length == 0 || length > vantor::protocol::kResponseCap) return false;
    frame.resize(4 + std::size_t{length});
    return read_exact(fd, frame.data() + 4, length);
}

// Plain socket calls: connect, one write of the request frame, read the
// answer frame, close. Blocking, no checks beyond the frame's length.
bool raw_exchange(const sockaddr_un& address, std::span<const std::uint8_t> request,
                  std::vector<std::uint8_t>& answer) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
              write_all(fd, request.data(), request.size()) && read_frame(fd, answer);
    ::close(fd);
    return ok;
}

// The anchor: accepts, reads one request frame, writes the fixed answer,
// closes; one connection at a time on its own thread.
class EchoServer {
public:
    EchoServer(const fs::path& path, std::vector<std::uint8_t> answer)
        : address_(socket_address(path)), answer_(std::move(answer)) {
        listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listen_fd_ < 0) die_errno("echo socket");
        if (::bind(listen_fd_, reinterpret_cast<const sockaddr*>(&address_), sizeof address_) != 0)
            die_errno("echo bind");
        if (::listen(listen_fd_, 64) != 0) die_errno("echo listen");
        thread_ = std::thread([this] { serve(); });
    }
    ~EchoServer() {
        stop_.store(true);
        // A connection of our own wakes the blocked accept.
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0) {
            ::connect(fd, reinterpret_cast<const sockaddr*>(&address_), sizeof address_);
            ::close(fd);
        }
        thread_.join();
        ::close(listen_fd_);
        ::unlink(address_.sun_path);
    }
    EchoServer(const EchoServer&) = delete;
    EchoServer& operator=(const EchoServer&) = delete;

    const sockaddr_un& address() const { return address_; }

private:
    void serve() {
        std::vector<std::uint8_t> request;
        while (!stop_.load()) {
            int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                return;
            }
            if (!stop_.load() && read_frame(fd, request)) write_all(fd, answer_.data(), answer_.size());
            ::close(fd);
        }
    }

    sockaddr_un address_;
    std::vector<std::uint8_t> answer_;
    int listen_fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A running daemon whose standard input is a pipe we hold; closing it is
// how the daemon is told to stop.
class Daemon {
public:
    Daemon(const fs::path& data_dir, const std::vector<std::string>& environment) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) die_errno("pipe");
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
        ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

        std::string binary = VANTOR_DAEMON_BINARY;
        std::string flag = "--data-dir";
        std::string dir = data_dir.string();
        std::vector<char*> argv{binary.data(), flag.data(), dir.data(), nullptr};
        std::vector<std::string> env_copy = environment;
        std::vector<char*> envp;
        for (auto& entry : env_copy) envp.push_back(entry.data());
        envp.push_back(nullptr);

        int failed = ::posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), envp.data());
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(fds[0]);
        if (failed != 0) {
            errno = failed;
            die_errno("spawn " + binary);
        }
        stdin_fd_ = fds[1];
    }
    ~Daemon() {
        if (pid_ > 0) stop();
    }
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;

    // True while the process has not ended.
    bool alive() {
        int status = 0;
        return ::waitpid(pid_, &status, WNOHANG) == 0;
    }

    // Closes its input and reaps it; its exit status must be 0.
    void stop() {
        ::close(stdin_fd_);
        int status = 0;
        pid_t pid = std::exchange(pid_, -1);
        while (::waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR) die_errno("waitpid");
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) die("daemon ended with status " + std::to_string(status));
    }

private:
    pid_t pid_ = -1;
    int stdin_fd_ = -1;
};

const Command kStatus{vantor::protocol::command::Status{}};

// Polls `status` every millisecond until the answer is `ready`.
void wait_ready(Daemon& daemon, const fs::path& data_dir, Clock::time_point started) {
    for (;;) {
        auto answer = vantor::client::client_exchange(data_dir, kStatus, Clock::now() + std::chrono::seconds(1));
        if (answer && answer->state == "ready") return;
        if (!daemon.alive()) die("daemon ended before it was ready");
        if (Clock::now() - started > kReadyLimit) die("daemon not ready within 10 s");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

struct Startup {
    Stats ready_ms;
    Stats stop_ms;
};

Startup measure_startup(const fs::path& data_dir, const std::vector<std::string>& environment, int starts) {
    // The first start creates the data directory's files; later ones find them.
    {
        Daemon daemon(data_dir, environment);
        wait_ready(daemon, data_dir, Clock::now());
    }
    std::vector<double> ready, stop;
    for (int i = 0; i < starts; ++i) {
        auto started = Clock::now();
        Daemon daemon(data_dir, environment);
        wait_ready(daemon, data_dir, started);
        ready.push_back(millis(Clock::now() - started));
        auto stopping = Clock::now();
        daemon.stop();
        stop.push_back(millis(Clock::now() - stopping));
    }
    return {summarize(ready), summarize(stop)};
}

struct RoundTrips {
    Stats client_us;
    Stats raw_us;
    Stats echo_us;
    std::size_t request_bytes = 0;
    std::size_t answer_bytes = 0;
};

RoundTrips measure_round_trips(const fs::path& data_dir, const fs::path& runtime,
                               const std::vector<std::string>& environment, int exchanges) {
    Daemon daemon(data_dir, environment);
    wait_ready(daemon, data_dir, Clock::now());

    auto name = vantor::desktop_dir::desktop_pipe_name(data_dir);
    if (!name) die("pipe name: " + name.error().to_string());
    auto path = vantor::platform::local_socket_path(*name);
    if (!path) die("socket path: " + path.error().to_string());
    sockaddr_un daemon_address = socket_address(*path);

    // The client library's own bytes, sent as one write by the raw client.
    std::string body = vantor::protocol::request_serialize(vantor::protocol::kProtocolVersion, kStatus);
    auto header = vantor::protocol::encode_frame_length(static_cast<std::uint32_t>(body.size()));
    std::vector<std::uint8_t> request(header.begin(), header.end());
    request.insert(request.end(), body.begin(), body.end());

    // The echo answers the daemon's own `ready` frame, byte for byte.
    std::vector<std::uint8_t> ready_frame;
    if (!raw_exchange(daemon_address, request, ready_frame)) die("raw status exchange failed");
    const std::string_view ready_head = R"({"state":"ready")";
    if (ready_frame.size() < 4 + ready_head.size() ||
        std::memcmp(ready_frame.data() + 4, ready_head.data(), ready_head.size()) != 0) {
        die("raw status answer is not ready");
    }
    EchoServer echo(runtime / "echo.sock", ready_frame);

    std::vector<std::uint8_t> answer;
    answer.reserve(ready_frame.size());
    auto client_once = [&] {
        auto started = Clock::now();
        auto response = vantor::client::client_exchange(data_dir, kStatus);
        auto took = Clock::now() - started;
        if (!response || response->state != "ready") die("status exchange failed");
        return micros(took);
    };
    auto raw_once = [&](const sockaddr_un& address) {
        auto started = Clock::now();
        bool ok = raw_exchange(address, request, answer);
        auto took = Clock::now() - started;
        if (!ok || answer.size() != ready_frame.size()) die("raw exchange failed");
        return micros(took);
    };

    for (int i = 0; i < kWarmup; ++i) {
        client_once();
        raw_once(daemon_address);
        raw_once(echo.address());
    }
    std::vector<double> client, raw, anchor;
    client.reserve(static_cast<std::size_t>(exchanges));
    raw.reserve(static_cast<std::size_t>(exchanges));
    anchor.reserve(static_cast<std::size_t>(exchanges));
    for (int round = 0; round < kRounds; ++round) {
        int count = exchanges / kRounds + (round < exchanges % kRounds ? 1 : 0);
        for (int i = 0; i < count; ++i) client.push_back(client_once());
        for (int i = 0; i < count; ++i) raw.push_back(raw_once(daemon_address));
        for (int i = 0; i < count; ++i) anchor.push_back(raw_once(echo.address()));
    }
    daemon.stop();
    return {summarize(client), summarize(raw), summarize(anchor), request.size(), ready_frame.size()};
}

void print_row(const char* name, const Stats& s, const char* unit) {
    std::printf("  %-34s median %9.2f  p99 %9.2f  min %9.2f  max %9.2f  %s\n", name, s.median, s.p99, s.min, s.max,
                unit);
}

void print_ratio(const char* ours, const Stats& a, const char* anchor, const Stats& b) {
    std::printf("ratio %s / %s: median %.2f (%.1f/%.1f µs), p99 %.2f (%.1f/%.1f µs)\n", ours, anchor,
                a.median / b.median, a.median, b.median, a.p99 / b.p99, a.p99, b.p99);
}

int parse_count(const char* text) {
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 1 || value > 10'000'000) die(std::string("bad count: ") + text);
    return static_cast<int>(value);
}

int run(int argc, char** argv) {
    int starts = 20;
    int exchanges = 10'000;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--starts" && i + 1 < argc) {
            starts = parse_count(argv[++i]);
        } else if (arg == "--exchanges" && i + 1 < argc) {
            exchanges = parse_count(argv[++i]);
        } else if (arg.starts_with("--benchmark_")) {
            // scripts/bench passes Google Benchmark's flags to every program.
        } else {
            die("usage: daemon_bench [--starts N] [--exchanges N]");
        }
    }

    // A short fixed prefix: the socket's name is 79 characters and a socket
    // path must fit in 108.
    char pattern[] = "/tmp/vdb-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) die_errno("mkdtemp");
    g_base = fs::canonical(pattern);
    const fs::path runtime = g_base / "run";
    const fs::path home = g_base / "home";
    const fs::path data_dir = g_base / "data";
    for (const auto& dir : {runtime, home, data_dir}) {
        if (::mkdir(dir.c_str(), 0700) != 0) die_errno("mkdir " + dir.string());
    }
    // Both ends find the socket through the runtime directory.
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    const std::vector<std::string> environment{"XDG_RUNTIME_DIR=" + runtime.string(), "HOME=" + home.string(),
                                               "PATH=/usr/bin:/bin"};

    std::printf("daemon: %s\n", VANTOR_DAEMON_BINARY);
    std::printf("%d starts; %d exchanges per variant in %d alternating rounds after %d warm-up each\n\n", starts,
                exchanges, kRounds, kWarmup);

    Startup startup = measure_startup(data_dir, environment, starts);
    RoundTrips trips = measure_round_trips(data_dir, runtime, environment, exchanges);

    std::printf("request frame %zu bytes, answer frame %zu bytes\n", trips.request_bytes, trips.answer_bytes);
    print_row("startup to ready (poll 1 ms)", startup.ready_ms, "ms");
    print_row("stop (input closed to reaped)", startup.stop_ms, "ms");
    print_row("status, client_exchange", trips.client_us, "us");
    print_row("status, raw socket calls", trips.raw_us, "us");
    print_row("echo anchor, raw socket calls", trips.echo_us, "us");

    std::printf("\nstartup to ready: median %.2f ms\n", startup.ready_ms.median);
    std::printf("status round trip: median %.1f µs, p99 %.1f µs\n", trips.client_us.median, trips.client_us.p99);
    std::printf("raw status round trip: median %.1f µs, p99 %.1f µs\n", trips.raw_us.median, trips.raw_us.p99);
    std::printf("echo anchor: median %.1f µs, p99 %.1f µs\n", trips.echo_us.median, trips.echo_us.p99);
    print_ratio("status", trips.client_us, "echo", trips.echo_us);
    print_ratio("raw status", trips.raw_us, "echo", trips.echo_us);

    std::error_code ignored;
    fs::remove_all(g_base, ignored);
    return 0;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) { return bench::run(argc, argv); }
