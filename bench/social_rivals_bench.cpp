// `rivals` through the real daemon signed in at the stand-in: three lists of
// ten pages of 50 each, read side by side and ordered, until the reply is
// in; beside one curl run fetching the same 30 pages from the same stand-in
// over one connection. Only a test build of the daemon may talk to the
// stand-in, so this one is built in the debug tree
// (build/debug/bench/social_rivals_bench). The ratio (ours / curl) follows
// the table.

#include <benchmark/benchmark.h>
#include <sys/socket.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "ratio_reporter.h"
#include "tests/support/live_daemon.h"
#include "tests/support/platform_standin.h"
#include "tests/support/temp_dir.h"

namespace bench {

using namespace vantor;

constexpr int kPages = 10;
constexpr int kPageSize = 50;

testing::LiveDaemon* daemon = nullptr;
std::string player;
std::string curl_command;

std::string list(const std::string& prefix) {
    std::string out = "[";
    for (int i = 0; i < kPages * kPageSize; ++i) {
        if (i) out += ',';
        out += R"({"playerId":")" + prefix + std::to_string(i) + R"(","displayName":"Player )" +
               std::to_string((i * 7919) % 1000) + R"(","gameId":"game:alpha-1","updatedAt":"2026-01-01T00:00:)" +
               std::to_string(10 + i % 50) + "Z\"}";
    }
    return out + "]";
}

// The reply's bytes as the daemon wrote them: read, not parsed, as curl
// reads its pages into /dev/null.
std::string rivals_reply() {
    auto fd = daemon->connect();
    if (!fd) return {};
    const std::string bytes = testing::desktop_frame(R"({"version":16,"command":{"social":{"player_id":")" + player +
                                                     R"(","action":{"kind":"rivals"}}}})");
    ::send(fd->get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    return testing::read_desktop_frame(fd->get());
}

std::size_t count(const std::string& text, std::string_view what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

void rivals_through_daemon(benchmark::State& state) {
    for (auto _ : state) {
        const std::string reply = rivals_reply();
        if (count(reply, R"("player":)") != 3 * kPages * kPageSize) {
            state.SkipWithError("the rivals did not come back whole");
            break;
        }
    }
}

void anchor_curl_pages(benchmark::State& state) {
    for (auto _ : state) {
        if (std::system(curl_command.c_str()) != 0) {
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
    testing::PlatformStandIn standin;
    testing::TempDir folder;
    testing::LiveDaemon daemon(standin, folder.path() / "data");
    bench::daemon = &daemon;
    bench::player = daemon.seed_session().user_id;
    standin.call("POST", "/social/model",
                 R"({"playerId":")" + bench::player + R"(","rivals":)" + bench::list("r") + R"(,"rivalsIncoming":)" +
                     bench::list("i") + R"(,"rivalsOutgoing":)" + bench::list("o") + "}");
    standin.call("POST", "/social/token", R"({"token":"bench-rivals-token","playerId":")" + bench::player + "\"}");
    if (!daemon.start_signed_in()) {
        std::cerr << "social_rivals_bench: the daemon did not sign in at the stand-in\n";
        return 1;
    }
    // The same 30 pages, with the queries the daemon sends.
    std::string urls;
    for (const std::string base : {"/v1/social/rivals?", "/v1/social/rival-requests?direction=incoming&",
                                   "/v1/social/rival-requests?direction=outgoing&"}) {
        for (int page = 0; page < bench::kPages; ++page) {
            std::string query = base + "limit=50";
            if (page) query += "&cursor=o" + std::to_string(page * bench::kPageSize);
            urls += " -o /dev/null '" + standin.origin() + query + "'";
        }
    }
    bench::curl_command = "curl -s -f --cacert " + standin.ca_bundle() +
                          " -H 'Authorization: Bearer bench-rivals-token' -H 'Accept: application/json'" + urls;
    benchmark::RegisterBenchmark("rivals_through_daemon", bench::rivals_through_daemon)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(20);
    benchmark::RegisterBenchmark("anchor_curl_pages", bench::anchor_curl_pages)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(20);
    const int status = bench::run_registered_with_ratios({{"rivals_through_daemon", "anchor_curl_pages"}});
    bench::daemon = nullptr;
    return status;
}
