// A game page's `read` through the real daemon, signed in at the stand-in
// (the favourite lookup and the like read, together), beside one curl run of
// the same two requests. Development builds only: a release daemon cannot be
// pointed at the stand-in. The ratio (ours / curl) follows the table.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ratio_reporter.h"
#include "tests/support/live_daemon.h"
#include "tests/support/platform_standin.h"
#include "tests/support/temp_dir.h"

namespace bench {

using namespace vantor;

// Benchmark functions receive only their State, so main lends them its objects through these
// globals. It owns both objects, sets the pointers before the run and clears them after it.
testing::PlatformStandIn* standin = nullptr;
testing::LiveDaemon* daemon = nullptr;
std::string player;

// Both endpoints that a page read touches get a fixed answer, and the library answer names g1, the
// same game that the request asks about. The times count is far above the number of iterations a
// run would reach.
void script_answers() {
    standin->script(R"({"path": "/v1/me/library/games", "status": 200, "times": 100000000,)"
                    R"( "body": "{\"items\":[{\"game\":{\"gameId\":\"g1\"},\"favorite\":true}]}"})");
    standin->script(R"({"path": "/v1/store/games/g1/likes", "status": 200, "times": 100000000,)"
                    R"( "body": "{\"liked\":true,\"total\":42}"})");
}

void game_page_read(benchmark::State& state) {
    const std::string command =
        R"({"game_page":{"player_id":")" + player + R"(","game_id":"g1","action":{"kind":"read"}}})";
    for (auto _ : state) {
        auto answer = daemon->request(command);
        // An answer without a page member counts as a failure. SkipWithError does not leave a
        // range-for loop by itself, so the break has to.
        if (!answer.find("page")) {
            state.SkipWithError("game_page failed: the daemon needs the platform override to reach the stand-in");
            break;
        }
    }
}

// One curl process fetches both URLs, so each iteration also pays for starting a shell and curl,
// while the daemon is already running when its benchmark begins. With -f an HTTP error status is a
// failed transfer instead of a body sent to /dev/null.
void anchor_curl(benchmark::State& state) {
    const std::string command = "curl -s -f --cacert " + standin->ca_bundle() +
                                " -H 'Authorization: Bearer t' -H 'Accept: application/json'"
                                " -H 'Cache-Control: no-store' '" +
                                standin->origin() + "/v1/me/library/games?limit=100&favorite=true' '" +
                                standin->origin() + "/v1/store/games/g1/likes' >/dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("curl failed");
            break;
        }
    }
}

}  // namespace bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    vantor::testing::PlatformStandIn standin;
    vantor::testing::TempDir home;
    vantor::testing::LiveDaemon daemon(standin, home.path() / "data");
    bench::standin = &standin;
    bench::daemon = &daemon;
    // The session is seeded before the signed-in start, and its user id becomes the player_id of
    // the benchmark's request.
    bench::player = daemon.seed_session().user_id;
    if (!daemon.start_signed_in()) {
        std::fprintf(stderr, "game_page_bench: the daemon did not sign in at the stand-in\n");
        return 1;
    }
    bench::script_answers();
    benchmark::RegisterBenchmark("game_page_read", bench::game_page_read)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("anchor_curl_two_requests", bench::anchor_curl)->Unit(benchmark::kMillisecond);
    bench::RatioReporter reporter(
        isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular : benchmark::ConsoleReporter::OO_Tabular,
        {{"game_page_read", "anchor_curl_two_requests"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    bench::daemon = nullptr;
    bench::standin = nullptr;
    return 0;
}
