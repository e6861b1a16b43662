// What the desktop socket's check of every peer costs, as a client several
// processes deep sees it: the daemon of this build (and, with --against
// OTHER, a second daemon binary, such as the tree before a change) beside
// the epoll echo of daemon_bench, each a process of its own. The client has
// DEPTH processes above it (6 unless --depth; at least one fork below this
// program, whose ancestors count too), forked after the servers started, so
// that each of its ancestors up to this program is younger than the
// daemons; it opens a fresh connection for every `status`, as the
// window's and the control tool's requests come. Measured, the servers
// alternating in rounds so that drift of the machine falls on all alike:
//   - the `status` round trip with plain socket calls (median, p99);
//   - the server's CPU time per request, from its threads' schedstat;
//   - requests per second from 16 clients at once.
// Every ratio is daemon / echo; the goals are a round trip of at most 1.5,
// CPU per request of at most 2 and throughput of at least 0.7 of the echo's.
//
// peer_check_bench [--against OTHER] [--depth N] [--exchanges N]
//                  [--seconds S]; --benchmark_* flags are ignored.

#include <fcntl.h>
#include <spawn.h>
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
#include <fstream>
#include <latch>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "child_process.h"
#include "client/exchange.h"
#include "desktop_dir/desktop_dir.h"
#include "desktop_exchange.h"
#include "platform/local_socket.h"
#include "protocol/frame.h"
#include "protocol/request_writer.h"
#include "protocol/response.h"
#include "socket_io.h"

namespace bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 20;
constexpr int kWarmup = 300;
constexpr int kClients = 16;
constexpr auto kReadyLimit = std::chrono::seconds(10);
// Lets a server finish the tail of its last request before its CPU time is read.
constexpr auto kSettle = std::chrono::milliseconds(5);

fs::path g_base;  // removed on every way out of the top process

}  // namespace

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "peer_check_bench: %s\n", what.c_str());
    std::error_code ignored;
    if (!g_base.empty()) fs::remove_all(g_base, ignored);
    std::exit(1);
}

namespace {

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

struct Stats {
    double median = 0;
    double p99 = 0;
};

Stats summarize(std::vector<double> samples) {
    if (samples.empty()) die("no samples");
    std::sort(samples.begin(), samples.end());
    const std::size_t n = samples.size();
    Stats s;
    s.median = n % 2 == 1 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
    const auto rank = static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(n)));
    s.p99 = samples[std::max<std::size_t>(rank, 1) - 1];
    return s;
}

bool is_ready(const std::vector<std::uint8_t>& frame) {
    constexpr std::string_view kHead = R"({"state":"ready")";
    return frame.size() >= 4 + kHead.size() && std::memcmp(frame.data() + 4, kHead.data(), kHead.size()) == 0;
}

void wait_answering(Child& child, const sockaddr_un& address, std::span<const std::uint8_t> request) {
    const auto started = Clock::now();
    std::vector<std::uint8_t> answer;
    for (;;) {
        if (raw_exchange(address, request, answer) && is_ready(answer)) return;
        if (!child.alive()) die(child.name() + " ended before it answered");
        if (Clock::now() - started > kReadyLimit) die(child.name() + " not answering within 10 s");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

struct Target {
    std::string name;
    pid_t pid = 0;
    sockaddr_un address{};
};

struct Figures {
    std::vector<double> trips;  // µs each
    std::uint64_t cpu_ns = 0;
    std::uint64_t requests = 0;
    std::uint64_t done = 0;
    std::uint64_t failed = 0;
    Clock::duration loaded{};
};

// kClients threads doing exchanges one after another until the time is up.
void load(const Target& target, std::span<const std::uint8_t> request, Clock::duration length, Figures& into) {
    std::atomic<std::uint64_t> done{0};
    std::atomic<std::uint64_t> failed{0};
    std::latch go(1);
    Clock::time_point deadline;
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&] {
            std::vector<std::uint8_t> answer;
            std::uint64_t mine = 0;
            std::uint64_t lost = 0;
            go.wait();
            while (Clock::now() < deadline) {
                if (raw_exchange(target.address, request, answer) && is_ready(answer))
                    ++mine;
                else
                    ++lost;
            }
            done += mine;
            failed += lost;
        });
    }
    const auto started = Clock::now();
    deadline = started + length;
    go.count_down();
    for (auto& client : clients) client.join();
    into.loaded += Clock::now() - started;
    into.done += done;
    into.failed += failed;
}

// How many processes stand above this one, up to the first.
int ancestors() {
    int count = 0;
    pid_t pid = ::getppid();
    while (pid > 0 && count < 4096) {
        ++count;
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto close = text.rfind(')');
        if (close == std::string::npos) break;
        char state = 0;
        int parent = 0;
        if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) != 2) break;
        pid = parent;
    }
    return count;
}

// The measuring client, at the bottom of the chain of forks.
void measure(const std::vector<Target>& targets, std::span<const std::uint8_t> request, int exchanges,
             Clock::duration load_length) {
    std::vector<Figures> figures(targets.size());
    std::vector<std::uint8_t> answer;
    auto once = [&](const Target& target) {
        const auto started = Clock::now();
        const bool ok = raw_exchange(target.address, request, answer);
        const auto took = Clock::now() - started;
        if (!ok || !is_ready(answer)) die("status exchange with " + target.name + " failed (refused?)");
        return micros(took);
    };
    for (int i = 0; i < kWarmup; ++i)
        for (const auto& target : targets) once(target);
    for (int round = 0; round < kRounds; ++round) {
        const int count = exchanges / kRounds + (round < exchanges % kRounds ? 1 : 0);
        for (std::size_t t = 0; t < targets.size(); ++t) {
            const std::uint64_t before = process_cpu_ns(targets[t].pid);
            for (int i = 0; i < count; ++i) figures[t].trips.push_back(once(targets[t]));
            std::this_thread::sleep_for(kSettle);
            figures[t].cpu_ns += process_cpu_ns(targets[t].pid) - before;
            figures[t].requests += static_cast<std::uint64_t>(count);
        }
    }
    for (int half = 0; half < 2; ++half)
        for (std::size_t t = 0; t < targets.size(); ++t) load(targets[t], request, load_length / 2, figures[t]);

    std::printf("client: %d processes above it\n", ancestors());
    const std::size_t echo = targets.size() - 1;
    std::vector<Stats> trips;
    for (auto& f : figures) trips.push_back(summarize(std::move(f.trips)));
    auto cpu = [&](std::size_t t) {
        return static_cast<double>(figures[t].cpu_ns) / static_cast<double>(figures[t].requests);
    };
    auto rate = [&](std::size_t t) {
        return static_cast<double>(figures[t].done) / std::chrono::duration<double>(figures[t].loaded).count();
    };
    for (std::size_t t = 0; t < targets.size(); ++t) {
        std::printf(
            "  %-28s round trip median %7.1f µs, p99 %7.1f µs; CPU %7.0f ns/request; %8.0f requests/s "
            "(%llu failed)\n",
            targets[t].name.c_str(), trips[t].median, trips[t].p99, cpu(t), rate(t),
            static_cast<unsigned long long>(figures[t].failed));
    }
    for (std::size_t t = 0; t < echo; ++t) {
        const char* name = targets[t].name.c_str();
        std::printf("ratio status round trip %s / epoll echo: median %.2f, p99 %.2f (goal at most 1.5)\n", name,
                    trips[t].median / trips[echo].median, trips[t].p99 / trips[echo].p99);
        std::printf("ratio server CPU per request %s / epoll echo: %.2f (goal at most 2)\n", name, cpu(t) / cpu(echo));
        std::printf("ratio %d-client throughput %s / epoll echo: %.2f (goal at least 0.7)\n", kClients, name,
                    rate(t) / rate(echo));
    }
    std::fflush(stdout);
}

int parse_count(const char* text, long low, long high) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < low || value > high) die(std::string("bad count: ") + text);
    return static_cast<int>(value);
}

int run(int argc, char** argv) {
    std::string against;
    int depth = 6;
    int exchanges = 5'000;
    double load_seconds = 2;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--against" && i + 1 < argc) {
            against = argv[++i];
        } else if (arg == "--depth" && i + 1 < argc) {
            depth = parse_count(argv[++i], 0, 64);
        } else if (arg == "--exchanges" && i + 1 < argc) {
            exchanges = parse_count(argv[++i], kRounds, 10'000'000);
        } else if (arg == "--seconds" && i + 1 < argc) {
            char* end = nullptr;
            load_seconds = std::strtod(argv[++i], &end);
            if (*end != '\0' || !(load_seconds >= 0.2 && load_seconds <= 600)) die("bad seconds");
        } else if (arg.starts_with("--benchmark_")) {
            // scripts/bench passes Google Benchmark's flags to every program.
        } else {
            die("usage: peer_check_bench [--against OTHER] [--depth N] [--exchanges N] [--seconds S]");
        }
    }

    // A short prefix: a socket path must fit in 108 bytes.
    char pattern[] = "/tmp/vpc-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) die_errno("mkdtemp");
    g_base = fs::canonical(pattern);
    const fs::path runtime = g_base / "run";
    const fs::path home = g_base / "home";
    for (const auto& dir : {runtime, home, g_base / "data-0", g_base / "data-1"})
        if (::mkdir(dir.c_str(), 0700) != 0) die_errno("mkdir " + dir.string());
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    const std::vector<std::string> environment{"XDG_RUNTIME_DIR=" + runtime.string(), "HOME=" + home.string(),
                                               "PATH=/usr/bin:/bin"};

    std::vector<std::pair<std::string, std::string>> daemons{{"daemon", VANTOR_DAEMON_BINARY}};
    if (!against.empty()) daemons.emplace_back("daemon --against", against);
    std::printf("daemon: %s\n", VANTOR_DAEMON_BINARY);
    if (!against.empty()) std::printf("against: %s\n", against.c_str());
    std::printf("%d exchanges per server in %d alternating rounds after %d warm-up; %d clients for %.1f s each\n",
                exchanges, kRounds, kWarmup, kClients, load_seconds);

    std::string body = vantor::protocol::request_serialize(
        vantor::protocol::kProtocolVersion, vantor::protocol::Command{vantor::protocol::command::Status{}});
    const auto header = vantor::protocol::encode_frame_length(static_cast<std::uint32_t>(body.size()));
    std::vector<std::uint8_t> request(header.begin(), header.end());
    request.insert(request.end(), body.begin(), body.end());

    std::vector<std::unique_ptr<Child>> children;
    std::vector<Target> targets;
    for (std::size_t d = 0; d < daemons.size(); ++d) {
        const fs::path data_dir = g_base / ("data-" + std::to_string(d));
        children.push_back(std::make_unique<Child>(daemons[d].first, daemons[d].second,
                                                   std::vector<std::string>{"--data-dir", data_dir.string()},
                                                   environment));
        targets.push_back(Target{daemons[d].first, children.back()->pid(), socket_address(pipe_path(data_dir))});
        wait_answering(*children.back(), targets.back().address, request);
    }
    // The echo answers the first daemon's own `ready` frame, byte for byte.
    std::vector<std::uint8_t> ready;
    if (!raw_exchange(targets.front().address, request, ready) || !is_ready(ready)) die("no ready answer");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (std::uint8_t b : ready) {
        hex += kHex[b >> 4];
        hex += kHex[b & 0xF];
    }
    const fs::path echo_path = runtime / "echo-epoll.sock";
    children.push_back(std::make_unique<Child>(
        "epoll echo", VANTOR_ECHO_BINARY, std::vector<std::string>{"epoll", echo_path.string(), hex}, environment));
    targets.push_back(Target{"epoll echo", children.back()->pid(), socket_address(echo_path)});
    wait_answering(*children.back(), targets.back().address, request);
    std::fflush(stdout);

    // The chain of forks, each waiting for the one below; the last measures.
    // No thread runs yet, so each fork is a whole copy.
    const auto load_length = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(load_seconds));
    const pid_t top = ::fork();
    if (top < 0) die_errno("fork");
    if (top == 0) {
        while (ancestors() < depth) {
            const pid_t below = ::fork();
            if (below < 0) ::_exit(1);
            if (below == 0) continue;
            int status = 0;
            while (::waitpid(below, &status, 0) < 0 && errno == EINTR) {
            }
            ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
        }
        measure(targets, request, exchanges, load_length);
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(top, &status, 0) < 0 && errno == EINTR) {
    }
    for (auto& child : children) child->stop();
    std::error_code ignored;
    fs::remove_all(g_base, ignored);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) { return bench::run(argc, argv); }
