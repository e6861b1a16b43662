// A `social` refresh of the largest home (1,000 friends, 100 friend
// requests each way, 100 blocked, 200 conversations) through the real
// daemon signed in at the stand-in, until a `social_watch` client holding
// the snapshot has read the next one through the client codec; beside one
// curl run fetching the same home from the same stand-in. Only a test
// build of the daemon may talk to the stand-in, so this one is built in the
// debug tree (build/debug/bench/social_refresh_bench). The ratio (ours /
// curl) follows the table.

#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "json/value.h"
#include "protocol/response.h"
#include "ratio_reporter.h"
#include "social/social.h"
#include "social_home_text.h"
#include "tests/support/live_daemon.h"
#include "tests/support/platform_standin.h"
#include "tests/support/temp_dir.h"

namespace bench {

using namespace vantor;

// A `social_watch` client of the real daemon, holding the last snapshot it
// read through the client codec.
class WatchClient {
public:
    explicit WatchClient(testing::LiveDaemon& daemon) : fd_(daemon.connect().value()) {
        const std::string bytes = testing::desktop_frame(R"({"version":16,"command":"social_watch"})");
        ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    // Reads until a snapshot passes; false when the stream ends.
    template <typename Done>
    bool read_until(Done done) {
        for (;;) {
            const std::string body = testing::read_desktop_frame(fd_.get());
            if (body.empty()) return false;
            auto read = protocol::response_deserialize(body);
            auto* social = read ? std::get_if<protocol::response::Social>(&*read) : nullptr;
            if (!social) continue;
            held = std::move(social->social);
            if (done(held)) return true;
        }
    }

    // Reads what comes within `quiet` of the last frame.
    void read_for(int quiet_ms) {
        pollfd ready{.fd = fd_.get(), .events = POLLIN, .revents = 0};
        while (::poll(&ready, 1, quiet_ms) == 1) {
            if (!read_until([](const social::Snapshot&) { return true; })) return;
        }
    }

    social::Snapshot held;

private:
    platform::UniqueFd fd_;
};

testing::PlatformStandIn* standin = nullptr;
testing::LiveDaemon* daemon = nullptr;
WatchClient* watcher = nullptr;
std::string player;
std::uint64_t publications_per_refresh = 1;

// The home answers the daemon's session and the anchor's token alike.
void script_home(const std::string& home) {
    standin->script(R"({"path":"/v1/social/home","status":200,"times":100000000,)"
                    R"("headers":[["Content-Type","application/json"]],"body":)" +
                    json::to_text(json::Value(home)) + "}");
    standin->call("POST", "/social/token", R"({"token":"bench-home-token","playerId":")" + player + "\"}");
}

bool refresh_and_read() {
    const auto target = watcher->held.revision + publications_per_refresh;
    auto answer = daemon->request(R"({"social":{"player_id":")" + player + R"(","action":{"kind":"refresh"}}})");
    if (!answer.find("reply")) return false;
    return watcher->read_until([&](const social::Snapshot& s) { return s.revision >= target; }) &&
           watcher->held.availability == social::Availability::available && watcher->held.friends.size() == 990;
}

void refresh_to_watch_client(benchmark::State& state) {
    for (auto _ : state) {
        // Passes keep two seconds apart: each refresh is asked for outside
        // that spacing, so the wait for it is not timed.
        state.PauseTiming();
        std::this_thread::sleep_for(social::SocialTimings{}.refresh_spacing + std::chrono::milliseconds(200));
        state.ResumeTiming();
        if (!refresh_and_read()) {
            state.SkipWithError("the refresh did not reach the watch client");
            break;
        }
    }
}

void anchor_curl_home(benchmark::State& state) {
    const std::string command = "curl -s -f --cacert " + standin->ca_bundle() +
                                " -H 'Authorization: Bearer bench-home-token' -H 'Accept: application/json'"
                                " -H 'Cache-Control: no-store' '" +
                                standin->origin() + "/v1/social/home' >/dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("curl failed");
            break;
        }
    }
}

}  // namespace bench

int main(int argc, char** argv) {
    using namespace vantor;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const std::string home = bench::home_text();
    testing::PlatformStandIn standin;
    testing::TempDir folder;
    testing::LiveDaemon daemon(standin, folder.path() / "data");
    bench::standin = &standin;
    bench::daemon = &daemon;
    bench::player = daemon.seed_session().user_id;
    bench::script_home(home);
    if (!daemon.start_signed_in()) {
        std::cerr << "social_refresh_bench: the daemon did not sign in at the stand-in\n";
        return 1;
    }
    bench::WatchClient watcher(daemon);
    bench::watcher = &watcher;
    if (!watcher.read_until(
            [](const social::Snapshot& s) { return s.availability == social::Availability::available; }) ||
        watcher.held.friends.size() != 990) {
        std::cerr << "social_refresh_bench: the daemon did not publish the home\n";
        return 1;
    }
    // How many snapshots one refresh of an unchanged home publishes.
    const auto before = watcher.held.revision;
    daemon.request(R"({"social":{"player_id":")" + bench::player + R"(","action":{"kind":"refresh"}}})");
    watcher.read_until([&](const social::Snapshot& s) { return s.revision > before; });
    watcher.read_for(500);
    bench::publications_per_refresh = watcher.held.revision - before;
    std::cout << "social_refresh_bench: one refresh publishes " << bench::publications_per_refresh << " snapshot(s)\n";
    benchmark::RegisterBenchmark("refresh_to_watch_client", bench::refresh_to_watch_client)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(8);
    benchmark::RegisterBenchmark("anchor_curl_home", bench::anchor_curl_home)->Unit(benchmark::kMillisecond);
    const int status = bench::run_registered_with_ratios({{"refresh_to_watch_client", "anchor_curl_home"}});
    bench::watcher = nullptr;
    bench::daemon = nullptr;
    bench::standin = nullptr;
    return status;
}
