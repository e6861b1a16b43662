// The desktop program's connect to its own daemon when that daemon is
// already running and answering: `connect_helper` from the page's ask to
// its five watch connections taken (the loop that follows them started),
// and `start_daemon_early` reaching the same daemon. The anchor is one bare
// `watch` exchange on the same socket with the client library alone, the
// road both are built on. The three alternate within each iteration so that
// drift of the machine falls on all alike; the loop of the connect before
// is ended outside the timed part. Printed: median and p90 of each, their
// ratio to the anchor's median, and the CPU time of this process and of the
// daemon per iteration.
//
// daemon_link_bench [--iterations N] [--daemon PATH]; --benchmark_* flags
// are ignored.

#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "child_process.h"
#include "client/exchange.h"
#include "desktop_dir/desktop_dir.h"
#include "desktop_exchange.h"
#include "native/daemon_link/daemon_link.h"
#include "native/daemon_link/daemon_process.h"
#include "native/shell/desktop.h"
#include "percentiles.h"
#include "protocol/response.h"

namespace bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kWarmup = 50;

fs::path g_base;  // removed on every way out

}  // namespace

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "daemon_link_bench: %s\n", what.c_str());
    std::error_code ignored;
    if (!g_base.empty()) fs::remove_all(g_base, ignored);
    std::exit(1);
}

namespace {

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

std::uint64_t own_cpu_ns() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto ns = [](const timeval& t) {
        return static_cast<std::uint64_t>(t.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(t.tv_usec) * 1000u;
    };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

struct Side {
    const char* name;
    std::vector<double> samples;
};

}  // namespace

int run(int iterations, const fs::path& daemon) {
    char pattern[] = "/tmp/vantor-link-bench-XXXXXX";
    if (!::mkdtemp(pattern)) die_errno("mkdtemp");
    g_base = pattern;
    fs::create_directories(g_base / "run");
    fs::permissions(g_base / "run", fs::perms::owner_all);
    // The early start finds its data directory from these, as the program does.
    ::setenv("XDG_RUNTIME_DIR", (g_base / "run").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (g_base / "share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (g_base / "config").c_str(), 1);
    auto found = vantor::desktop_dir::default_desktop_dir();
    if (!found) die("data directory: " + found.error().to_string());
    const fs::path data = *found;

    vantor::ui::LinkHooks hooks;
    hooks.data_dir = [data]() -> vantor::platform::IoResult<fs::path> { return data; };
    hooks.daemon_executable = [daemon] { return daemon; };

    vantor::ui::Desktop desktop;
    // The first connect starts the daemon; every timed one finds it answering.
    if (auto failed = vantor::ui::connect_helper(desktop, hooks)) die("first connect: " + *failed);
    if (!desktop.daemon) die("no daemon started");
    const pid_t daemon_pid = desktop.daemon->pid();

    const vantor::protocol::Command watch{vantor::protocol::command::Watch{}};
    Side anchor{"watch exchange (anchor)", {}};
    Side connect{"connect_helper", {}};
    Side early{"start_daemon_early", {}};
    auto time_anchor = [&] {
        const auto start = Clock::now();
        auto kept = vantor::client::quick_request(watch, data);
        const auto end = Clock::now();
        if (!kept || !std::holds_alternative<vantor::protocol::response::Ready>(kept->response))
            die("watch exchange failed");
        return end - start;
    };
    auto time_connect = [&] {
        desktop.connection.reset();
        const auto start = Clock::now();
        auto failed = vantor::ui::connect_helper(desktop, hooks);
        const auto end = Clock::now();
        if (failed) die("connect: " + *failed);
        if (!desktop.daemon || desktop.daemon->pid() != daemon_pid) die("connect started another daemon");
        return end - start;
    };
    auto time_early = [&] {
        const auto start = Clock::now();
        vantor::ui::start_daemon_early(desktop);
        const auto end = Clock::now();
        if (!desktop.daemon || desktop.daemon->pid() != daemon_pid) die("early start started another daemon");
        return end - start;
    };

    for (int i = 0; i < kWarmup; ++i) {
        time_anchor();
        time_connect();
        time_early();
    }
    const auto cpu_before = own_cpu_ns();
    const auto daemon_before = process_cpu_ns(daemon_pid);
    const auto wall_before = Clock::now();
    for (int i = 0; i < iterations; ++i) {
        // The order turns each iteration, so that none always follows the other.
        switch (i % 3) {
        case 0:
            anchor.samples.push_back(micros(time_anchor()));
            connect.samples.push_back(micros(time_connect()));
            early.samples.push_back(micros(time_early()));
            break;
        case 1:
            connect.samples.push_back(micros(time_connect()));
            early.samples.push_back(micros(time_early()));
            anchor.samples.push_back(micros(time_anchor()));
            break;
        default:
            early.samples.push_back(micros(time_early()));
            anchor.samples.push_back(micros(time_anchor()));
            connect.samples.push_back(micros(time_connect()));
            break;
        }
    }
    const double wall = micros(Clock::now() - wall_before);
    const double cpu = static_cast<double>(own_cpu_ns() - cpu_before) / 1000.0;
    const double daemon_cpu = static_cast<double>(process_cpu_ns(daemon_pid) - daemon_before) / 1000.0;

    const auto base = percentiles(anchor.samples);
    std::printf("iterations %d (after %d warm-up), each: one anchor, one connect, one early start\n", iterations,
                kWarmup);
    std::printf("%-26s %10s %10s %10s\n", "", "median us", "p90 us", "/ anchor");
    for (const Side* side : {&anchor, &connect, &early}) {
        const auto p = percentiles(side->samples);
        std::printf("%-26s %10.1f %10.1f %10.2f\n", side->name, p.p50, p.p90, p.p50 / base.p50);
    }
    std::printf("per iteration: wall %.1f us, this process CPU %.1f us, daemon CPU %.1f us\n", wall / iterations,
                cpu / iterations, daemon_cpu / iterations);

    desktop.connection.reset();
    if (desktop.daemon && !vantor::ui::stop_daemon_and_wait(std::move(desktop.daemon))) die("the daemon did not stop");
    std::error_code ignored;
    fs::remove_all(g_base, ignored);
    return 0;
}

}  // namespace bench

int main(int argc, char** argv) {
    int iterations = 1000;
    std::filesystem::path daemon = VANTOR_DAEMON_BINARY;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--iterations" && i + 1 < argc) {
            iterations = std::atoi(argv[++i]);
        } else if (arg == "--daemon" && i + 1 < argc) {
            daemon = argv[++i];
        } else if (arg.starts_with("--benchmark_")) {
            continue;
        } else {
            std::fprintf(stderr, "usage: daemon_link_bench [--iterations N] [--daemon PATH]\n");
            return 2;
        }
    }
    if (iterations < 3) iterations = 3;
    return bench::run(iterations, daemon);
}
