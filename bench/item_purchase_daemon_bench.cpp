// Review, accept and finish of an item purchase through the real daemon,
// signed in on the stand-in, beside curl making the same exchanges (create,
// balance; accept, balance; fetch, acknowledge, balance) on one connection,
// in the same run. Both include their process and connection costs: the
// daemon's three requests over its socket, curl's one process.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "item_purchase/quotes.h"
#include "json/value.h"
#include "ratio_reporter.h"
#include "tests/support/live_daemon.h"
#include "tests/support/platform_standin.h"
#include "tests/support/temp_dir.h"

namespace bench {

namespace fs = std::filesystem;
using namespace vantor;

// Borrowed pointers to locals of main, which sets them before the run. The benchmarks finish
// before main returns, so they do not outlive what they point to.
testing::PlatformStandIn* standin = nullptr;
testing::LiveDaemon* daemon = nullptr;
std::string player;

// Sends one action and reduces the answer to a string to compare: the request id of the saved
// purchase, "cleared" when nothing is saved, or empty when there is no snapshot. The action must
// already be a JSON object, as it is spliced in unescaped.
std::string snapshot_text(const std::string& action) {
    auto answer = daemon->request(R"({"item_purchase":{"player_id":")" + player + R"(","action":)" + action + "}}");
    const auto* snapshot = answer.find("snapshot");
    if (!snapshot) return {};
    const auto* saved = snapshot->find("saved");
    return saved && !saved->is_null() ? saved->find("requestId")->as_string() : "cleared";
}

void through_daemon(benchmark::State& state) {
    for (auto _ : state) {
        const std::string id = snapshot_text(R"({"kind":"review","gameId":"game_1","offerId":"sword"})");
        // A UUID in text form has 36 characters, so this turns away both the empty string and
        // "cleared", which has 7.
        if (id.size() != 36) state.SkipWithError("review failed");
        if (snapshot_text(R"({"kind":"accept","requestId":")" + id + R"(","version":1})") != id)
            state.SkipWithError("accept failed");
        // Finishing must leave nothing saved, so that the next iteration's review starts from the
        // same state as this one.
        if (snapshot_text(R"({"kind":"finish","requestId":")" + id + R"("})") != "cleared")
            state.SkipWithError("finish failed");
    }
}

void write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    // The temporary stream closes at the end of the statement, so the file is complete before
    // curl, another process, opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Builds one curl command of seven requests per iteration. The bodies and the command line are
// prepared with the timer paused, so the time covers the shell, curl and the exchanges.
void through_curl(benchmark::State& state, const fs::path& work) {
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The same id goes into the create body, the Idempotency-Key header and the paths of
        // accept, fetch and ack.
        const std::string id = "bench-" + std::to_string(n++);
        write_bytes(work / "create",
                    items::create_body(item_purchase::Saved{"game_1", "sword", std::nullopt, std::nullopt, id}));
        // Accept sends version 1, as the daemon's accept action does, and ack sends version 2.
        write_bytes(work / "v1", items::version_body(1));
        write_bytes(work / "v2", items::version_body(2));
        const std::string base = standin->origin() + "/v1/games/game_1/economy/purchase-requests";
        const std::string balance = standin->origin() + "/v1/economy/me/balance";
        // --next resets every option: each request names its own.
        const std::string common = " --cacert '" + standin->ca_bundle() +
                                   "' -s -f -o /dev/null -H 'Authorization: Bearer t' -H 'Cache-Control: no-store' ";
        const std::string body = " -H 'Content-Type: application/protobuf' -H 'Idempotency-Key: " + id + "' ";
        // --data-binary posts the file byte for byte, where -d would drop newlines and damage a
        // protobuf body.
        const std::string command = "curl" + common + body + "--data-binary @'" + (work / "create").string() + "' " +
                                    base + " --next" + common + balance + " --next" + common + body +
                                    "--data-binary @'" + (work / "v1").string() + "' '" + base + "/" + id +
                                    ":accept' --next" + common + balance + " --next" + common + base + "/" + id +
                                    " --next" + common + body + "--data-binary @'" + (work / "v2").string() + "' '" +
                                    base + "/" + id + ":ack' --next" + common + balance;
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed");
    }
}

}  // namespace bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    vantor::testing::PlatformStandIn standin;
    vantor::testing::TempDir dir;
    vantor::testing::LiveDaemon daemon(standin, dir.path() / "data");
    // The session is seeded before the start, which needs it to sign in, and its user id goes into
    // each item purchase request.
    bench::player = daemon.seed_session().user_id;
    if (!daemon.start_signed_in()) {
        std::cerr << "item_purchase_daemon_bench: the daemon did not sign in\n";
        return 1;
    }
    bench::standin = &standin;
    bench::daemon = &daemon;
    // Static so that the lambda below can name it without a capture.
    static const bench::fs::path work = dir.path();
    benchmark::RegisterBenchmark("review_accept_finish", bench::through_daemon)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("anchor_curl_same_exchanges", [](benchmark::State& s) {
        bench::through_curl(s, work);
    })->Unit(benchmark::kMillisecond);
    // These names must match the registered ones exactly, with the measured side first and its
    // anchor second.
    return bench::run_registered_with_ratios({{"review_accept_finish", "anchor_curl_same_exchanges"}});
}
