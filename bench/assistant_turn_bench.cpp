// A streamed assistant turn through the real daemon, signed in on the
// platform stand-in: 10,000 events (2 MiB) from the stand-in's turn stream,
// through the daemon's decoding, reading and queue, to a desktop client that
// reads every answer. Beside it, in the same rounds, its anchor: `curl -N`
// of the same stream from the same stand-in, straight to /dev/null. Also
// the daemon's resident set before the turns and its peak after them.
//
// A timing loop of its own: rounds interleave the two so that drift of the
// machine falls on both alike; the figures are medians.
//
// Built only in a test build, whose daemon may talk to the stand-in:
//   build/debug/bench/assistant_turn_bench [--rounds 7]
// An optimised test build gives the figures that count.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/live_daemon.h"
#include "tests/support/platform_standin.h"
#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace vantor;

constexpr int kEvents = 10000;
constexpr int kEventText = 170;  // about 204 bytes an event on the wire
const std::string kFlood = R"({"events": 10000, "size": 170, "done": true})";

[[noreturn]] void die(const std::string& why) {
    std::fprintf(stderr, "assistant_turn_bench: %s\n", why.c_str());
    std::exit(1);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

long status_kib(pid_t pid, std::string_view field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field)) return std::stol(line.substr(field.size()));
    return -1;
}

// One turn read to its end; the events received.
int turn(testing::LiveDaemon& daemon, const std::string& player) {
    auto fd = daemon.connect();
    if (!fd) die("no connection");
    const std::string bytes =
        testing::desktop_frame(R"({"version":16,"command":{"assistant_turn":{"player_id":")" + player +
                               R"(","turn":{"message":"hi","consentVersion":"1","key":"bench-turn-key-0001"}}}})");
    ::send(fd->get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    int events = 0;
    for (std::string frame; !(frame = testing::read_desktop_frame(fd->get())).empty();) {
        if (frame.find("assistant_rejected") != std::string::npos) die("rejected: " + frame);
        ++events;
    }
    return events;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 7;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[++i]);

    testing::PlatformStandIn standin;
    testing::TempDir home;
    testing::LiveDaemon daemon(standin, home.path() / "data");
    const std::string player = daemon.seed_session().user_id;
    if (!daemon.start_signed_in()) die("the daemon did not start signed in");
    const std::string curl = "curl -sS -N --fail -X POST --cacert '" + standin.ca_bundle() +
                             "' -H 'Accept: text/event-stream' -H 'Content-Type: application/json' "
                             "-H 'Authorization: Bearer bench' -d '{}' -o /dev/null '" +
                             standin.origin() + "/v1/store/assistant/turns:stream'";

    const long rss_before = status_kib(daemon.pid(), "VmRSS:");
    std::vector<double> ours, anchor;
    for (int round = 0; round < rounds; ++round) {
        standin.reset();
        standin.call("POST", "/store/assistant/flood", kFlood);
        auto start = Clock::now();
        const int events = turn(daemon, player);
        ours.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        if (events != kEvents + 2) die("events: " + std::to_string(events));

        standin.call("POST", "/store/assistant/flood", kFlood);
        start = Clock::now();
        if (std::system(curl.c_str()) != 0) die("curl failed");
        anchor.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    const long peak = status_kib(daemon.pid(), "VmHWM:");
    const double a = median(ours), b = median(anchor);
    std::printf("turn of %d events of %d characters (~2 MiB), %d rounds, medians\n", kEvents, kEventText, rounds);
    std::printf("  daemon to client   %8.1f ms\n", a * 1000);
    std::printf("  curl -N            %8.1f ms\n", b * 1000);
    std::printf("  ratio daemon/curl  %8.2f\n", a / b);
    std::printf("  daemon resident set before %ld KiB, peak after %ld KiB\n", rss_before, peak);
    return 0;
}
