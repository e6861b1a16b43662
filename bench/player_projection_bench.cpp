// The player projection's realtime step beside a general JSON library, in
// the same run: one 128 KiB message of 500 events applied (parsed, each
// event checked, built into a frame text and that text checked again)
// against Boost.JSON parsing the message and serialising its 500 events.
// Ratio (ours / anchor) follows the table.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "boost_anchor.h"
#include "host/player_projection/projection.h"
#include "json/value.h"
#include "ratio_reporter.h"

namespace bench {
using namespace vantor;

// Gives a token of exactly the width asked for, padded or cut. Width 12 makes "join5_xxxxxx" from
// "join" and 5; width 5 makes "sessi" from "session" and 3, so very narrow tokens lose their
// number and are no longer distinct.
std::string padded_token(std::string prefix, int i, std::size_t width) {
    prefix += std::to_string(i) + "_";
    prefix.resize(width, 'x');
    return prefix;
}

// 500 events of five kinds, every one producing a frame; names widened until
// the message is just under 128 KiB.
std::string realtime_message_500() {
    // Goes from width 64 down to 5 and returns the first message that fits. Each group of five
    // events holds six padded tokens, two of them in join.status, so 100 groups shrink the message
    // by 600 bytes per step.
    for (std::size_t width = 64; width > 4; --width) {
        std::string s = R"({"type":"control.events","cursor":"cursor_000001","events":[)";
        for (int i = 0; i < 500; ++i) {
            if (i) s += ',';
            // The index picks the kind, 100 events of each. A case added here must also yield a
            // frame, because apply_realtime_500 insists on 500 of them.
            switch (i % 5) {
            case 0:
                s += R"({"type":"join.status","data":{"joinOperationId":")" + padded_token("join", i, width) +
                     R"(","targetKind":"queue","stage":"acceptance_required","version":3,"queue":"ranked.eu-west",)"
                     R"("acceptance":{"proposalId":"proposal_)" +
                     std::to_string(i) +
                     R"(","proposalVersion":1,"acceptByUnixMsec":1714552200000,"decision":"pending"},)"
                     R"("reservation":{"worldId":"world_7","sessionId":")" +
                     padded_token("session", i, width) +
                     R"(","matchId":"match_1","region":"eu-west","connectionGeneration":4,"grantVersion":1}}})";
                break;
            case 1:
                s += R"({"type":"inventory.changed","data":{"inventoryId":")" + padded_token("bag", i, width) +
                     R"(","version":)" + std::to_string(i + 1) + "}}";
                break;
            case 2:
                s += R"({"type":"account.rating_committed.v1","data":{"matchId":")" + padded_token("match", i, width) +
                     R"(","settlementId":"settle_1","sessionId":"session_1","queue":"ranked","system":"elo",)"
                     R"("before":{"value":1500,"games":10,"version":4},"after":{"value":1490,"games":11,"version":5},)"
                     R"("delta":-10,"committedAtUnixMsec":1714552200000}})";
                break;
            case 3:
                s += R"({"type":"purchase.status","data":{"requestId":")" + padded_token("req", i, width) +
                     R"(","gameId":"game_1","version":2,"state":"purchased","receipt":{"receiptId":"rcpt_1",)"
                     R"("completedAtUnixMsec":1714552200000,"totalSparks":250,"items":[{"offerId":"offer_1",)"
                     R"("ownedItemIds":["owned_1"]}]}}})";
                break;
            default:
                s += R"({"type":"session.leave_completed","data":{"receipt":{"operationId":")" +
                     padded_token("op", i, width) +
                     R"(","sessionId":"s","connectionGeneration":1,"acceptedAt":"2024-05-01T08:00:00Z"},)"
                     R"("completedAt":"2024-05-01T08:30:00Z","proof":"complete_roster"}})";
                break;
            }
        }
        s += "]}";
        // As the task hands it over: compact, every object's keys ascending.
        auto tree = json::parse_tree(s);
        // No tree means the text assembled above is not valid JSON, a mistake in the literals that
        // no smaller width would cure.
        if (!tree) std::abort();
        s = json::to_text(*tree);
        // The size is tested after rewriting, on the very text that is returned and measured, not
        // on the hand-built one.
        if (s.size() <= player_projection::kMaxInputBytes) return s;
    }
    std::abort();
}

// Brings a projection to the state the realtime step starts from. The player and game in the
// snapshot are the ones given to create. The || chain also fixes the order: the snapshot is
// applied first, and the purchase page only if that succeeded.
player_projection::PlayerProjection ready_projection() {
    auto p = player_projection::PlayerProjection::create("player_1", "game_1",
                                                         "desktop_abcdefghijklmnopqrstuvwxyzABCDEFGHIJ-_01234");
    if (!p) std::abort();
    if (!p->apply_snapshot(
            R"({"playerId":"player_1","gameId":"game_1","cursor":"c1","snapshot":{"joins":[],"ratings":[],"inventories":[]}})",
            1) ||
        !p->apply_purchase_page("", R"({"items":[],"nextCursor":""})", 1))
        std::abort();
    return std::move(*p);
}

void apply_realtime_500(benchmark::State& state, const std::string& message) {
    const auto ready = ready_projection();
    for (auto _ : state) {
        // Each iteration works on a fresh copy, so the message never meets a projection that has
        // already applied it. The copy is made inside the loop and counts towards our time, which
        // is small only while the ready state is nearly empty.
        auto projection = ready;
        auto step = projection.apply_realtime(message, 1714552200000);
        // Every event must have produced its frame. With fewer, the step would have done less work
        // than the anchor's 500 serialisations, and the ratio would flatter it.
        if (!step || step->frames.size() != 500) std::abort();
        benchmark::DoNotOptimize(step);
    }
    set_bytes(state, message.size());
}

void anchor_parse_serialize_500(benchmark::State& state, const std::string& message) {
    for (auto _ : state) {
        auto dom = boost::json::parse(message);
        std::size_t written = 0;
        // Events are serialised one at a time into separate strings, matching the projection's one
        // text per event, rather than as one large array.
        for (const auto& event : dom.at("events").as_array()) {
            auto text = boost::json::serialize(event);
            written += text.size();
            benchmark::DoNotOptimize(text);
        }
        benchmark::DoNotOptimize(written);
    }
    // The input size only, as in apply_realtime_500; the bytes written are left out of both rates.
    set_bytes(state, message.size());
}

}  // namespace bench

int main(int argc, char** argv) {
    if (!bench::initialize_interleaved(argc, argv)) return 1;

    static const auto message = bench::realtime_message_500();
    // Goes to stderr, which keeps this line out of a table sent to stdout, and shows how close to
    // the bound the width search came.
    std::fprintf(stderr, "message: %zu bytes, 500 events\n", message.size());
    bench::boost_dom(message, "player_projection_bench");
    benchmark::RegisterBenchmark("apply_realtime_500", bench::apply_realtime_500, message)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("anchor_parse_serialize_500", bench::anchor_parse_serialize_500, message)
        ->Unit(benchmark::kMicrosecond);

    // Ours over the anchor, so a value below 1 means the projection took less time. The names must
    // match the two registrations above.
    return bench::run_registered_with_ratios({{"apply_realtime_500", "anchor_parse_serialize_500"}});
}
