// One delivery pass of the outbox sender over 25 queued messages, posted to
// the stand-in over loopback TLS with every save of the outbox synced,
// beside one curl process posting the same 25 messages. A third figure is
// the 25 synced saves alone (the pass writes the list after each message),
// so that their share of the pass shows. Ratios follow the table.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "auth/sign_in_config.h"
#include "clock/session_clock.h"
#include "ratio_reporter.h"
#include "social/outbox.h"
#include "social/service.h"
#include "social/social.h"
#include "tests/support/platform_standin.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_sessions.h"

namespace bench {

using namespace vantor;
using namespace std::chrono_literals;

constexpr int kMessages = 25;

struct World {
    testing::PlatformStandIn standin;
    testing::TempDir dir;
    boost::asio::io_context io;
    std::shared_ptr<test::TestSessions> sessions = std::make_shared<test::TestSessions>();
    std::unique_ptr<runtime::Watch<protocol::Response>> account;
    std::shared_ptr<social::Social> social;
    int round = 0;

    std::vector<social::Outgoing> queue() {
        std::vector<social::Outgoing> out;
        ++round;
        for (int i = 0; i < kMessages; ++i) {
            const std::string n = std::to_string(round) + "-" + std::to_string(i);
            out.push_back(social::Outgoing{.id = "bench-" + n,
                                           .peer_id = "p1",
                                           .text = "message " + n,
                                           .created_at = "2026-01-01T00:00:00.000Z",
                                           .failure = std::nullopt});
        }
        return out;
    }
    bool run_until(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + 30s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            io.restart();
            io.run_one_for(5ms);
        }
        return true;
    }
};

World* world = nullptr;

void outbox_pass_25(benchmark::State& state) {
    auto& w = *world;
    auto& core = w.social->core();
    for (auto _ : state) {
        state.PauseTiming();
        auto list = w.queue();
        core.state.outbox = list;
        state.ResumeTiming();
        // The wake-up a send gives, then the pass until the list is empty.
        auto& wake = *core.state.session->messages_wake;
        wake.publish(wake.current() + 1);
        if (!w.run_until([&] { return core.state.outbox.empty(); })) {
            state.SkipWithError("the pass did not deliver the queue");
            break;
        }
    }
}

void outbox_saves_25(benchmark::State& state) {
    auto& w = *world;
    for (auto _ : state) {
        auto list = w.queue();
        while (!list.empty()) {
            list.erase(list.begin());
            if (!social::save_outgoing_messages(w.dir.path(), "bench-saves", list)) {
                state.SkipWithError("save failed");
                break;
            }
        }
    }
}

void anchor_curl_25_posts(benchmark::State& state) {
    auto& w = *world;
    for (auto _ : state) {
        state.PauseTiming();
        // --next starts each transfer's options afresh; the connection stays.
        std::string command = "curl";
        for (const auto& m : w.queue()) {
            command += " -s -f --cacert " + w.standin.ca_bundle() +
                       " -H 'Authorization: Bearer token-me' -H 'Accept: application/json'"
                       " -H 'Cache-Control: no-store' -H 'Content-Type: application/json' -H 'Idempotency-Key: curl-" +
                       m.id + "' --data-raw '{\"text\":\"" + m.text + "\"}' '" + w.standin.origin() +
                       "/v1/social/conversations/p1/messages' -o /dev/null --next";
        }
        command.resize(command.size() - std::string(" --next").size());
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("curl failed");
            break;
        }
    }
}

}  // namespace bench

int main(int argc, char** argv) {
    using namespace vantor;
    using namespace std::chrono_literals;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::World w;
    bench::world = &w;
    w.standin.call("POST", "/social/token", R"({"token": "token-me", "playerId": "me"})");
    w.standin.call("POST", "/social/model", R"({"playerId": "me", "players": {"p1": {"displayName": "One"}}})");
    protocol::response::Account account;
    w.account = std::make_unique<runtime::Watch<protocol::Response>>(protocol::Response(account));
    w.social = social::Social::create_with(
        social::SocialSetup{.sessions = w.sessions,
                            .account = w.account->subscribe(),
                            .clock = auth::system_clock(),
                            .client = http::Client::create(auth::platform_client_settings(w.standin.ca_bundle())),
                            .api_base = w.standin.origin(),
                            .data_dir = w.dir.path(),
                            .executor = w.io.get_executor(),
                            .timings = {},
                            .library = std::nullopt});
    w.sessions->sign_in("me", "token-me", 3600s);
    account.account.status = auth::AccountStatus::signed_in;
    account.account.player = auth::account::Player{.user_id = "me", .name = "P", .handle = "p"};
    w.account->publish(account);
    if (!w.run_until([&] { return w.social->snapshot().availability == social::Availability::available; })) {
        std::fprintf(stderr, "social_outbox_bench: the session did not start at the stand-in\n");
        return 1;
    }
    benchmark::RegisterBenchmark("outbox_pass_25", bench::outbox_pass_25)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("anchor_curl_25_posts", bench::anchor_curl_25_posts)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("outbox_saves_25", bench::outbox_saves_25)->Unit(benchmark::kMillisecond);
    bench::RatioReporter reporter(
        isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular : benchmark::ConsoleReporter::OO_Tabular,
        {{"outbox_pass_25", "anchor_curl_25_posts"}});
    reporter.add("outbox_saves_25", "outbox_pass_25", 1.0, "synced saves / pass");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    w.social.reset();
    bench::world = nullptr;
    return 0;
}
