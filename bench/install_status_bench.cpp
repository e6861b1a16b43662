// `status` round trips to the real daemon, signed in on the platform
// stand-in, while nothing runs and while it installs a game: the stand-in's
// scripted ZIP of 64 text files and 192 MiB of random bytes (unless
// VANTOR_INSTALL_STATUS_MIB says otherwise), downloaded, verified and
// unpacked. The idle rounds are the anchor: the install may cost the run
// time's one thread no more than a little latency.
//
// A timing loop of its own, as daemon_bench has: the figures are the median
// and the 99th percentile of single exchanges, and idle and install rounds
// alternate so that drift of the machine falls on both alike.
//
// Built only in a test build (the debug preset), whose daemon may talk to
// the stand-in: build/debug/bench/install_status_bench [--rounds N].

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/exchange.h"
#include "protocol/response.h"
#include "tests/support/live_daemon.h"
#include "tests/support/platform_standin.h"
#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace vantor;

[[noreturn]] void die(const std::string& why) {
    std::fprintf(stderr, "install_status_bench: %s\n", why.c_str());
    std::exit(1);
}

// One `status` exchange on a connection of its own, in microseconds.
double status_trip(const std::filesystem::path& data) {
    static const protocol::Command status{protocol::command::Status{}};
    const auto start = Clock::now();
    auto answer = client::client_exchange(data, status, Clock::now() + std::chrono::seconds(5));
    const auto took = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    if (!answer || protocol::response_state(*answer) != "ready") die("status exchange failed");
    return took;
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[at];
}

std::string script_release(testing::PlatformStandIn& standin, const std::string& game, std::uint64_t filler) {
    std::string files;
    const std::string text(16'000, 'a');
    for (int i = 0; i < 64; ++i) {
        if (!files.empty()) files += ',';
        files += "\"data/part" + std::to_string(i) + ".txt\":\"" + text + std::to_string(i) + "\"";
    }
    return standin.call("POST", "/store/release/script",
                        R"({"game":")" + game + R"(","kind":"offered","origin":")" + standin.origin() +
                            R"(","files":{)" + files + R"(},"filler_size":)" + std::to_string(filler) + "}");
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
    }
    const char* mib = std::getenv("VANTOR_INSTALL_STATUS_MIB");
    const std::uint64_t filler = (mib ? std::strtoull(mib, nullptr, 10) : 192) << 20;

    testing::TempDir home;
    testing::PlatformStandIn standin;
    testing::LiveDaemon daemon(standin, home.path() / "data");
    daemon.seed_session();
    if (!daemon.start_signed_in()) die("the daemon did not sign in");
    daemon.watch_library();

    std::vector<double> idle;
    std::vector<double> during;
    double install_ms = 0;
    for (int round = 0; round < rounds; ++round) {
        const std::string game = "bench_" + std::to_string(round);
        script_release(standin, game, filler);

        // As long as an install takes, give or take: a second of exchanges.
        for (const auto end = Clock::now() + std::chrono::seconds(1); Clock::now() < end;)
            idle.push_back(status_trip(daemon.data()));

        const auto started = Clock::now();
        auto answer = daemon.request(R"({"install":{"game_id":")" + game + R"(","title":"Bench","artwork":null}})");
        if (answer.kind() != json::Kind::object || answer.find("library") == nullptr) die("install refused");
        std::size_t taken = 0;
        for (;;) {
            during.push_back(status_trip(daemon.data()));
            if (++taken % 16 != 0) continue;
            auto item = daemon.until_status(game, {"complete", "failed", "paused"}, std::chrono::milliseconds(1));
            if (!item) {
                if (Clock::now() - started > std::chrono::minutes(5)) die("the install did not end");
                continue;
            }
            if (testing::LiveDaemon::text_of(&*item, "status") != "complete") die("the install did not complete");
            break;
        }
        install_ms += std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    }
    daemon.stop();

    std::printf("install_status_bench: %d rounds, a ZIP of %llu MiB, install %.0f ms on average\n", rounds,
                static_cast<unsigned long long>(filler >> 20), install_ms / rounds);
    std::printf("status idle:    %zu exchanges, median %.1f us, p99 %.1f us, max %.1f us\n", idle.size(),
                percentile(idle, 0.5), percentile(idle, 0.99), percentile(idle, 1.0));
    std::printf("status install: %zu exchanges, median %.1f us, p99 %.1f us, max %.1f us\n", during.size(),
                percentile(during, 0.5), percentile(during, 0.99), percentile(during, 1.0));
    std::printf("ratio status p99 install / idle: %.2f\n", percentile(during, 0.99) / percentile(idle, 0.99));
    std::printf("ratio status median install / idle: %.2f\n", percentile(during, 0.5) / percentile(idle, 0.5));
    return 0;
}
