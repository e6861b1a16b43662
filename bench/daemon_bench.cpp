// The real daemon against anchors of ours, each in a process of its own as
// the daemon is: daemon_bench_echo answers every request with the daemon's
// own `ready` answer bytes, one connection at a time (blocking) or many at
// once on one epoll thread (epoll); daemon_bench_stub binds a socket and
// answers one request with the same bytes, the least a program can do to
// become ready. Measured:
//   - the `status` round trip (connect, write, read, close) through the
//     client library and through plain socket calls with the same bytes,
//     and against each echo with plain socket calls;
//   - the round trip of a signed-out `auth_logout`, a feature's handler
//     rather than an answer of the loop's own, with plain socket calls;
//   - the server's CPU time per request, from its threads' schedstat;
//   - requests per second from 16 connecting clients at once;
//   - time from spawn to the first `ready` answer, daemon against stub, each
//     start on a new empty folder of its own; then, idle, the
//     resident set and the number of shared libraries mapped.
// Every ratio is daemon / anchor.
//
// A timing loop of its own rather than Google Benchmark: the figures are
// medians and 99th percentiles of single exchanges and single starts, and
// the variants run in alternating rounds so that drift of the machine falls
// on all of them alike; Google Benchmark reports means of batches and runs
// each case to its end before the next.
//
// daemon_bench [--starts N] [--exchanges N] [--seconds S]; --benchmark_*
// flags are ignored.

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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
#include "protocol/response.h"
#include "socket_io.h"

namespace bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using vantor::protocol::Command;
using vantor::protocol::CommandKind;

constexpr int kRounds = 20;
constexpr int kWarmup = 500;
constexpr int kClients = 16;
constexpr auto kReadyLimit = std::chrono::seconds(10);
// Lets a server finish the tail of its last request before its CPU time is read.
constexpr auto kSettle = std::chrono::milliseconds(5);

fs::path g_base;  // removed on every way out

}  // namespace

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "daemon_bench: %s\n", what.c_str());
    std::error_code ignored;
    if (!g_base.empty()) fs::remove_all(g_base, ignored);
    // Our end of each child's input closes with the process, which stops it.
    std::exit(1);
}

namespace {

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }
double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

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

std::string to_hex(std::span<const std::uint8_t> bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : bytes) {
        text += kHex[b >> 4];
        text += kHex[b & 0xF];
    }
    return text;
}

const Command kStatus{vantor::protocol::command::Status{}};

// Polls `status` every millisecond until the answer is `ready`. The daemon
// and the stub are both waited for this way.
void wait_ready(Child& child, const fs::path& data_dir, Clock::time_point started) {
    for (;;) {
        auto answer = vantor::client::client_exchange(data_dir, kStatus, Clock::now() + std::chrono::seconds(1));
        if (answer && vantor::protocol::response_state(*answer) == "ready") return;
        if (!child.alive()) die(child.name() + " ended before it was ready");
        if (Clock::now() - started > kReadyLimit) die(child.name() + " not ready within 10 s");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Polls an echo until it answers `expected`.
void wait_answering(Child& child, const sockaddr_un& address, std::span<const std::uint8_t> request,
                    const std::vector<std::uint8_t>& expected) {
    auto started = Clock::now();
    std::vector<std::uint8_t> answer;
    for (;;) {
        if (raw_exchange(address, request, answer) && answer == expected) return;
        if (!child.alive()) die(child.name() + " ended before it answered");
        if (Clock::now() - started > kReadyLimit) die(child.name() + " not answering within 10 s");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// One server the plain socket calls talk to.
struct Target {
    const char* name;
    Child* child;
    sockaddr_un address;
};

struct Exchanges {
    std::span<const std::uint8_t> request;
    const std::vector<std::uint8_t>* expected;  // the daemon's ready frame
    std::span<const std::uint8_t> logout;       // a signed-out `auth_logout`
};

struct RoundTrips {
    Stats client_us;
    std::vector<Stats> raw_us;  // one per target
    Stats logout_us;            // the daemon's, plain socket calls
};

// The frame of a request as the client library writes it.
std::vector<std::uint8_t> request_frame(const Command& command) {
    std::string body = vantor::protocol::request_serialize(vantor::protocol::kProtocolVersion, command);
    auto header = vantor::protocol::encode_frame_length(static_cast<std::uint32_t>(body.size()));
    // Copied whole: g++ 12 at -O2 sees an insert after the header out of bounds.
    std::vector<std::uint8_t> frame(header.size() + body.size());
    std::memcpy(frame.data(), header.data(), header.size());
    std::memcpy(frame.data() + header.size(), body.data(), body.size());
    return frame;
}

// Whether a frame holds an answer of this state.
bool answer_of_state(const std::vector<std::uint8_t>& frame, std::string_view state) {
    const std::string head = R"({"state":")" + std::string(state) + "\"";
    return frame.size() >= 4 + head.size() && std::memcmp(frame.data() + 4, head.data(), head.size()) == 0;
}

RoundTrips measure_round_trips(const fs::path& data_dir, const std::vector<Target>& targets, const Exchanges& ex,
                               int exchanges) {
    std::vector<std::uint8_t> answer;
    answer.reserve(ex.expected->size());
    auto client_once = [&] {
        auto started = Clock::now();
        auto response = vantor::client::client_exchange(data_dir, kStatus);
        auto took = Clock::now() - started;
        if (!response || vantor::protocol::response_state(*response) != "ready") die("status exchange failed");
        return micros(took);
    };
    auto raw_once = [&](const Target& target) {
        auto started = Clock::now();
        bool ok = raw_exchange(target.address, ex.request, answer);
        auto took = Clock::now() - started;
        if (!ok || answer != *ex.expected) die(std::string("raw exchange with ") + target.name + " failed");
        return micros(took);
    };

    // The daemon is the first target.
    auto logout_once = [&] {
        auto started = Clock::now();
        bool ok = raw_exchange(targets.front().address, ex.logout, answer);
        auto took = Clock::now() - started;
        if (!ok || !(answer_of_state(answer, "account") || answer_of_state(answer, "auth_rejected"))) {
            die("auth_logout exchange failed");
        }
        return micros(took);
    };

    for (int i = 0; i < kWarmup; ++i) {
        client_once();
        for (const auto& target : targets) raw_once(target);
        logout_once();
    }
    std::vector<double> client, logout;
    std::vector<std::vector<double>> raw(targets.size());
    client.reserve(static_cast<std::size_t>(exchanges));
    logout.reserve(static_cast<std::size_t>(exchanges));
    for (auto& samples : raw) samples.reserve(static_cast<std::size_t>(exchanges));
    for (int round = 0; round < kRounds; ++round) {
        int count = exchanges / kRounds + (round < exchanges % kRounds ? 1 : 0);
        for (int i = 0; i < count; ++i) client.push_back(client_once());
        for (std::size_t t = 0; t < targets.size(); ++t) {
            for (int i = 0; i < count; ++i) raw[t].push_back(raw_once(targets[t]));
        }
        for (int i = 0; i < count; ++i) logout.push_back(logout_once());
    }
    RoundTrips trips{summarize(std::move(client)), {}, summarize(std::move(logout))};
    for (auto& samples : raw) trips.raw_us.push_back(summarize(std::move(samples)));
    return trips;
}

// Server CPU nanoseconds per request, one figure per target: the CPU time
// of the server's threads before and after each batch of plain exchanges.
std::vector<double> measure_server_cpu(const std::vector<Target>& targets, const Exchanges& ex, int exchanges) {
    std::vector<std::uint64_t> cpu(targets.size(), 0);
    std::vector<std::uint64_t> requests(targets.size(), 0);
    std::vector<std::uint8_t> answer;
    for (int round = 0; round < kRounds; ++round) {
        int count = exchanges / kRounds + (round < exchanges % kRounds ? 1 : 0);
        for (std::size_t t = 0; t < targets.size(); ++t) {
            std::uint64_t before = process_cpu_ns(targets[t].child->pid());
            for (int i = 0; i < count; ++i) {
                if (!raw_exchange(targets[t].address, ex.request, answer) || answer != *ex.expected) {
                    die(std::string("raw exchange with ") + targets[t].name + " failed");
                }
            }
            std::this_thread::sleep_for(kSettle);
            cpu[t] += process_cpu_ns(targets[t].child->pid()) - before;
            requests[t] += static_cast<std::uint64_t>(count);
        }
    }
    std::vector<double> per_request;
    for (std::size_t t = 0; t < targets.size(); ++t) {
        per_request.push_back(static_cast<double>(cpu[t]) / static_cast<double>(requests[t]));
    }
    return per_request;
}

struct Throughput {
    std::uint64_t done = 0;
    std::uint64_t failed = 0;
    Clock::duration elapsed{};
    double per_second() const { return static_cast<double>(done) / seconds(elapsed); }
};

// kClients threads, each doing plain exchanges one after another until the
// time is up. A failed exchange or an answer other than `ready` counts as
// failed.
void load(const Target& target, const Exchanges& ex, Clock::duration length, Throughput& into) {
    std::vector<std::uint64_t> done(kClients, 0);
    std::vector<std::uint64_t> failed(kClients, 0);
    std::latch go(1);
    Clock::time_point deadline;
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            std::vector<std::uint8_t> answer;
            answer.reserve(ex.expected->size());
            go.wait();
            while (Clock::now() < deadline) {
                if (raw_exchange(target.address, ex.request, answer) && answer == *ex.expected) {
                    ++done[static_cast<std::size_t>(c)];
                } else {
                    ++failed[static_cast<std::size_t>(c)];
                }
            }
        });
    }
    auto started = Clock::now();
    deadline = started + length;
    go.count_down();
    for (auto& client : clients) client.join();
    into.elapsed += Clock::now() - started;
    for (int c = 0; c < kClients; ++c) {
        into.done += done[static_cast<std::size_t>(c)];
        into.failed += failed[static_cast<std::size_t>(c)];
    }
}

// Each target gets `length` in two halves, the targets alternating.
std::vector<Throughput> measure_throughput(const std::vector<Target>& targets, const Exchanges& ex,
                                           Clock::duration length) {
    std::vector<Throughput> results(targets.size());
    for (int half = 0; half < 2; ++half) {
        for (std::size_t t = 0; t < targets.size(); ++t) load(targets[t], ex, length / 2, results[t]);
    }
    return results;
}

struct Starts {
    Stats daemon_ms;
    Stats stub_ms;
    Stats daemon_stop_ms;
    Stats daemon_rss_kib;
    Stats stub_rss_kib;
    std::size_t daemon_libraries = 0;
    std::size_t stub_libraries = 0;
};

// Resident set of a process, in KiB.
double rss_kib(pid_t pid) {
    std::FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (file == nullptr) die_errno("cannot read the status of " + std::to_string(pid));
    char line[256];
    unsigned long long kib = 0;
    while (std::fgets(line, sizeof line, file) != nullptr) {
        if (std::sscanf(line, "VmRSS: %llu kB", &kib) == 1) break;
    }
    std::fclose(file);
    return static_cast<double>(kib);
}

// Shared libraries mapped into a process (the loader and the vDSO not counted).
std::size_t mapped_libraries(pid_t pid) {
    std::FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/maps").c_str(), "r");
    if (file == nullptr) die_errno("cannot read the maps of " + std::to_string(pid));
    std::vector<std::string> names;
    char line[4096];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        std::string_view text(line);
        auto slash = text.find('/');
        if (slash == std::string_view::npos || text.find(".so") == std::string_view::npos) continue;
        std::string path(text.substr(slash));
        while (!path.empty() && (path.back() == '\n' || path.back() == ' ')) path.pop_back();
        if (path.find("/ld-linux") != std::string::npos) continue;
        names.push_back(std::move(path));
    }
    std::fclose(file);
    std::sort(names.begin(), names.end());
    return static_cast<std::size_t>(std::unique(names.begin(), names.end()) - names.begin());
}

void make_dir(const fs::path& dir) {
    if (::mkdir(dir.c_str(), 0700) != 0) die_errno("mkdir " + dir.string());
}

// How long a started program is left alone before its idle figures are read.
constexpr auto kIdleSettle = std::chrono::milliseconds(100);

// The daemon and the stub started in turn, each spawned the same way, on a
// new empty folder (the daemon makes its files there), and
// polled the same way until its first `ready`; then, left idle a moment,
// their resident sets.
Starts measure_starts(const fs::path& starts_dir, const std::vector<std::string>& environment,
                      const std::vector<std::uint8_t>& ready_frame, int starts) {
    const std::string ready_hex = to_hex(ready_frame);
    auto stub_args = [&](const fs::path& dir) { return std::vector<std::string>{pipe_path(dir).string(), ready_hex}; };
    {
        // Its binary into the page cache, as the daemon's already is.
        const fs::path dir = starts_dir / "stub-warm";
        make_dir(dir);
        Child stub("stub", VANTOR_STUB_BINARY, stub_args(dir), environment);
        wait_ready(stub, dir, Clock::now());
    }
    Starts result;
    std::vector<double> daemon, stub, stop, daemon_rss, stub_rss;
    for (int i = 0; i < starts; ++i) {
        const fs::path data_dir = starts_dir / ("daemon-" + std::to_string(i));
        const fs::path stub_dir = starts_dir / ("stub-" + std::to_string(i));
        make_dir(data_dir);
        make_dir(stub_dir);
        auto started = Clock::now();
        Child daemon_child("daemon", VANTOR_DAEMON_BINARY, {"--data-dir", data_dir.string()}, environment);
        wait_ready(daemon_child, data_dir, started);
        daemon.push_back(millis(Clock::now() - started));
        std::this_thread::sleep_for(kIdleSettle);
        daemon_rss.push_back(rss_kib(daemon_child.pid()));
        result.daemon_libraries = mapped_libraries(daemon_child.pid());
        auto stopping = Clock::now();
        daemon_child.stop();
        stop.push_back(millis(Clock::now() - stopping));

        started = Clock::now();
        Child stub_child("stub", VANTOR_STUB_BINARY, stub_args(stub_dir), environment);
        wait_ready(stub_child, stub_dir, started);
        stub.push_back(millis(Clock::now() - started));
        std::this_thread::sleep_for(kIdleSettle);
        stub_rss.push_back(rss_kib(stub_child.pid()));
        result.stub_libraries = mapped_libraries(stub_child.pid());
        stub_child.stop();
        std::error_code ignored;
        fs::remove_all(data_dir, ignored);
        fs::remove_all(stub_dir, ignored);
    }
    result.daemon_ms = summarize(std::move(daemon));
    result.stub_ms = summarize(std::move(stub));
    result.daemon_stop_ms = summarize(std::move(stop));
    result.daemon_rss_kib = summarize(std::move(daemon_rss));
    result.stub_rss_kib = summarize(std::move(stub_rss));
    return result;
}

void print_row(const char* name, const Stats& s, const char* unit) {
    std::printf("  %-40s median %9.2f  p99 %9.2f  min %9.2f  max %9.2f  %s\n", name, s.median, s.p99, s.min, s.max,
                unit);
}

void print_ratio(const char* ours, const Stats& a, const char* anchor, const Stats& b, const char* unit) {
    std::printf("ratio %s / %s: median %.2f (%.1f/%.1f %s), p99 %.2f (%.1f/%.1f %s)\n", ours, anchor,
                a.median / b.median, a.median, b.median, unit, a.p99 / b.p99, a.p99, b.p99, unit);
}

int parse_count(const char* text) {
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 1 || value > 10'000'000) die(std::string("bad count: ") + text);
    return static_cast<int>(value);
}

double parse_seconds(const char* text) {
    char* end = nullptr;
    double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(value >= 0.1 && value <= 3600)) die(std::string("bad seconds: ") + text);
    return value;
}

int run(int argc, char** argv) {
    int starts = 20;
    int exchanges = 10'000;
    double load_seconds = 2;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--starts" && i + 1 < argc) {
            starts = parse_count(argv[++i]);
        } else if (arg == "--exchanges" && i + 1 < argc) {
            exchanges = parse_count(argv[++i]);
        } else if (arg == "--seconds" && i + 1 < argc) {
            load_seconds = parse_seconds(argv[++i]);
        } else if (arg.starts_with("--benchmark_")) {
            // scripts/bench passes Google Benchmark's flags to every program.
        } else {
            die("usage: daemon_bench [--starts N] [--exchanges N] [--seconds S]");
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
    // Each start gets a folder of its own; the stub's socket is named from
    // one as the daemon's is.
    const fs::path starts_dir = g_base / "starts";
    for (const auto& dir : {runtime, home, data_dir, starts_dir}) {
        if (::mkdir(dir.c_str(), 0700) != 0) die_errno("mkdir " + dir.string());
    }
    // Both ends find the socket through the runtime directory.
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    const std::vector<std::string> environment{"XDG_RUNTIME_DIR=" + runtime.string(), "HOME=" + home.string(),
                                               "PATH=/usr/bin:/bin"};

    std::printf("daemon: %s\necho: %s\nstub: %s\n", VANTOR_DAEMON_BINARY, VANTOR_ECHO_BINARY, VANTOR_STUB_BINARY);
    std::printf(
        "%d starts; %d exchanges per variant in %d alternating rounds after %d warm-up each; %d clients for %.1f s "
        "per server\n\n",
        starts, exchanges, kRounds, kWarmup, kClients, load_seconds);

    // The first start creates the data directory's files; it is not timed.
    Child daemon("daemon", VANTOR_DAEMON_BINARY, {"--data-dir", data_dir.string()}, environment);
    wait_ready(daemon, data_dir, Clock::now());

    // The client library's own bytes, sent as one write by the raw client.
    const std::vector<std::uint8_t> request = request_frame(kStatus);
    const std::vector<std::uint8_t> logout = request_frame(Command{vantor::protocol::command::AuthLogout{}});

    // The anchors answer this daemon's own `ready` frame, byte for byte.
    sockaddr_un daemon_address = socket_address(pipe_path(data_dir));
    std::vector<std::uint8_t> ready_frame;
    if (!raw_exchange(daemon_address, request, ready_frame)) die("raw status exchange failed");
    if (!answer_of_state(ready_frame, "ready")) die("raw status answer is not ready");
    const std::string ready_hex = to_hex(ready_frame);
    const fs::path epoll_path = runtime / "echo-epoll.sock";
    const fs::path blocking_path = runtime / "echo-blocking.sock";
    Child epoll_echo("epoll echo", VANTOR_ECHO_BINARY, {"epoll", epoll_path.string(), ready_hex}, environment);
    Child blocking_echo("blocking echo", VANTOR_ECHO_BINARY, {"blocking", blocking_path.string(), ready_hex},
                        environment);
    const Exchanges ex{request, &ready_frame, logout};
    const Target daemon_target{"daemon", &daemon, daemon_address};
    const Target epoll_target{"epoll echo", &epoll_echo, socket_address(epoll_path)};
    const Target blocking_target{"blocking echo", &blocking_echo, socket_address(blocking_path)};
    wait_answering(epoll_echo, epoll_target.address, request, ready_frame);
    wait_answering(blocking_echo, blocking_target.address, request, ready_frame);

    const std::vector<Target> all{daemon_target, epoll_target, blocking_target};
    RoundTrips trips = measure_round_trips(data_dir, all, ex, exchanges);
    std::vector<double> cpu_ns = measure_server_cpu(all, ex, exchanges);
    auto load_length = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(load_seconds));
    std::vector<Throughput> throughput = measure_throughput({daemon_target, epoll_target}, ex, load_length);

    epoll_echo.stop();
    blocking_echo.stop();
    daemon.stop();
    Starts startup = measure_starts(starts_dir, environment, ready_frame, starts);

    std::printf("request frame %zu bytes, answer frame %zu bytes\n", request.size(), ready_frame.size());
    print_row("status, client_exchange", trips.client_us, "us");
    print_row("status, raw socket calls", trips.raw_us[0], "us");
    print_row("auth_logout signed out, raw socket calls", trips.logout_us, "us");
    print_row("epoll echo, raw socket calls", trips.raw_us[1], "us");
    print_row("blocking echo, raw socket calls", trips.raw_us[2], "us");
    print_row("startup to ready, daemon (poll 1 ms)", startup.daemon_ms, "ms");
    print_row("startup to ready, stub (poll 1 ms)", startup.stub_ms, "ms");
    print_row("daemon stop (input closed to reaped)", startup.daemon_stop_ms, "ms");
    print_row("idle RSS, daemon", startup.daemon_rss_kib, "KiB");
    print_row("idle RSS, stub", startup.stub_rss_kib, "KiB");
    std::printf("  %-40s daemon %zu, stub %zu\n", "shared libraries mapped", startup.daemon_libraries,
                startup.stub_libraries);
    for (std::size_t t = 0; t < all.size(); ++t) {
        std::string name = std::string("server CPU per request, ") + all[t].name;
        std::printf("  %-40s %9.0f ns (%d requests)\n", name.c_str(), cpu_ns[t], exchanges);
    }
    for (std::size_t t = 0; t < throughput.size(); ++t) {
        const Throughput& th = throughput[t];
        std::string name = std::to_string(kClients) + " connections, " + all[t].name;
        std::printf("  %-40s %9.0f requests/s (%llu in %.2f s), %llu failed\n", name.c_str(), th.per_second(),
                    static_cast<unsigned long long>(th.done), seconds(th.elapsed),
                    static_cast<unsigned long long>(th.failed));
    }

    std::printf("\nstartup to ready: median %.2f ms\n", startup.daemon_ms.median);
    std::printf("status round trip: median %.1f µs, p99 %.1f µs\n", trips.client_us.median, trips.client_us.p99);
    std::printf("raw status round trip: median %.1f µs, p99 %.1f µs\n", trips.raw_us[0].median, trips.raw_us[0].p99);
    std::printf("epoll echo: median %.1f µs, p99 %.1f µs\n", trips.raw_us[1].median, trips.raw_us[1].p99);
    std::printf("blocking echo: median %.1f µs, p99 %.1f µs\n", trips.raw_us[2].median, trips.raw_us[2].p99);
    print_ratio("status", trips.client_us, "epoll echo", trips.raw_us[1], "µs");
    print_ratio("status", trips.client_us, "blocking echo", trips.raw_us[2], "µs");
    print_ratio("raw status", trips.raw_us[0], "epoll echo", trips.raw_us[1], "µs");
    print_ratio("raw status", trips.raw_us[0], "blocking echo", trips.raw_us[2], "µs");
    print_ratio("raw auth_logout", trips.logout_us, "epoll echo", trips.raw_us[1], "µs");
    std::printf("ratio server CPU per request daemon / epoll echo: %.2f (%.0f/%.0f ns)\n", cpu_ns[0] / cpu_ns[1],
                cpu_ns[0], cpu_ns[1]);
    std::printf("ratio %d-connection throughput daemon / epoll echo: %.2f (%.0f/%.0f requests/s)\n", kClients,
                throughput[0].per_second() / throughput[1].per_second(), throughput[0].per_second(),
                throughput[1].per_second());
    std::printf("failed requests under load: daemon %llu, epoll echo %llu\n",
                static_cast<unsigned long long>(throughput[0].failed),
                static_cast<unsigned long long>(throughput[1].failed));
    print_ratio("startup to ready daemon", startup.daemon_ms, "stub", startup.stub_ms, "ms");
    std::printf("idle RSS: daemon %.1f MiB, stub %.1f MiB (medians)\n", startup.daemon_rss_kib.median / 1024,
                startup.stub_rss_kib.median / 1024);

    std::error_code ignored;
    fs::remove_all(g_base, ignored);
    return 0;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) { return bench::run(argc, argv); }
