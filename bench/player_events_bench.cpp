// The player event feed beside a general JSON library and the generated
// code, in the same run:
// - a realtime frame of 500 envelopes through the whole road (converted to
//   the feed's JSON, each event built into a frame text and checked, each
//   kept text checked again and encoded as the game's PlayerEvent) against
//   ParseFromArray of the frame plus Boost.JSON's parse of the 500 frame
//   texts;
// - a snapshot frame of 64 KiB converted for the game against Boost.JSON's
//   parse of the text plus ParseFromArray of the event it makes.
// Ratios (ours / anchor) follow the table.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "boost_anchor.h"
#include "host/platform_event_wire/platform_event_wire.h"
#include "host/player_events/build_frame.h"
#include "host/player_events/game_event.h"
#include "platform_protocol/player_event.pb.h"
#include "platform_protocol/realtime.pb.h"
#include "ratio_reporter.h"

namespace bench {
namespace v1 = vantor::platform::v1;
using namespace vantor;

// Builds the message once as protobuf bytes, the form feed_road converts and the anchor parses.
// The kind follows i % 5, so 500 events give 100 of each of five kinds: i = 7 leaves 2 and becomes
// a rating event with match_7 and settle_7.
std::vector<std::uint8_t> realtime_frame_500() {
    v1::RealtimeServerFrame frame;
    frame.set_type("control.events");
    frame.set_cursor("cursor_000001");
    for (int i = 0; i < 500; ++i) {
        auto& e = *frame.add_events();
        e.set_event_id("evt_" + std::to_string(i));
        e.set_occurred_at("2024-05-01T08:30:00Z");
        switch (i % 5) {
        case 0: {
            e.set_type("join.status");
            auto& j = *e.mutable_join_status();
            j.set_join_operation_id("join_" + std::to_string(i));
            j.set_target_kind("queue");
            j.set_queue("ranked.eu-west");
            j.set_stage("acceptance_required");
            j.set_version(3);
            auto& a = *j.mutable_acceptance();
            a.set_proposal_id("proposal_" + std::to_string(i));
            a.set_proposal_version(1);
            a.set_accept_by_unix_msec(1714552200000);
            a.set_decision("pending");
            auto& r = *j.mutable_reservation();
            r.set_world_id("world_7");
            r.set_session_id("session_" + std::to_string(i));
            r.set_match_id("match_" + std::to_string(i));
            r.set_region("eu-west");
            r.set_connection_generation(4);
            r.set_grant_version(1);
            break;
        }
        // Carries only an id and a version. The version is i + 1, so the first of this kind, i =
        // 1, has version 2 and none is zero.
        case 1: {
            e.set_type("inventory.changed");
            auto& inv = *e.mutable_inventory_revision();
            inv.set_inventory_id("bag_" + std::to_string(i));
            inv.set_version(static_cast<std::uint64_t>(i) + 1);
            break;
        }
        // The two standings agree with the delta: 1500 - 10 = 1490, while games goes from 10 to 11
        // and version from 4 to 5. Change them together if the numbers are edited.
        case 2: {
            e.set_type("account.rating_committed.v1");
            auto& r = *e.mutable_rating_committed();
            r.set_match_id("match_" + std::to_string(i));
            r.set_settlement_id("settle_" + std::to_string(i));
            r.set_session_id("session_1");
            r.set_queue("ranked");
            r.set_system("elo");
            r.mutable_before()->set_value(1500);
            r.mutable_before()->set_games(10);
            r.mutable_before()->set_version(4);
            r.mutable_after()->set_value(1490);
            r.mutable_after()->set_games(11);
            r.mutable_after()->set_version(5);
            r.set_delta(-10);
            r.set_committed_at_unix_msec(1714552200000);
            break;
        }
        case 3: {
            e.set_type("purchase.status");
            auto& p = *e.mutable_purchase_status();
            p.set_request_id("req_" + std::to_string(i));
            p.set_game_id("game_1");
            p.set_version(2);
            p.set_state("purchased");
            auto& r = *p.mutable_receipt();
            r.set_receipt_id("rcpt_" + std::to_string(i));
            r.set_completed_at_unix_msec(1714552200000);
            r.set_total_sparks(250);
            auto& item = *r.add_items();
            item.set_offer_id("offer_1");
            item.add_owned_item_ids("owned_" + std::to_string(i));
            break;
        }
        // Remainder 4. The mutable call has an effect although its result is dropped: it marks the
        // empty submessage as present, so the event is serialised with a friends_changed payload
        // instead of none.
        default:
            e.set_type("friends.changed");
            e.mutable_friends_changed();
            break;
        }
    }
    // The buffer gets its exact size first, because SerializeToArray writes into memory the caller
    // owns and does not grow it.
    std::vector<std::uint8_t> bytes(frame.ByteSizeLong());
    frame.SerializeToArray(bytes.data(), static_cast<int>(bytes.size()));
    return bytes;
}

// Names the payload member that build_frame is given for an event type. Any type not listed falls
// through to "friends", so a new kind in realtime_frame_500 needs its own line here. The views
// point at string literals and stay valid after the argument is gone.
std::string_view member_of(std::string_view type) {
    if (type == "join.status") return "join";
    if (type == "inventory.changed") return "inventory";
    if (type == "account.rating_committed.v1") return "rating";
    if (type == "purchase.status") return "purchase";
    return "friends";
}

// Moves the value out of the first member with this key. The member itself stays in the object
// with a moved-from value, so take each key once. A missing key gives a default-constructed Value.
json::Value take(json::Value& object, std::string_view key) {
    for (auto& m : object.as_object()) {
        if (m.key == key) return std::move(m.value);
    }
    return {};
}

// The whole road of one realtime message; the frame texts it kept.
std::vector<std::string> feed_road(const std::vector<std::uint8_t>& body, std::size_t& written) {
    // Any failure on the road aborts, since a run that dropped events would time less work than
    // the anchor does.
    auto converted = platform_event_wire::realtime_frame_to_json(body);
    if (!converted) std::abort();
    // The events leave the converted tree by move, so the timed road does not pay for a deep copy
    // of 500 events.
    json::Value events = take(*converted, "events");
    std::vector<std::string> texts;
    texts.reserve(events.as_array().size());
    // Incremented before use, so the frames carry versions 1 to 500 in event order. It starts
    // again at each call, which makes every iteration build the same texts.
    std::uint64_t version = 0;
    for (auto& event : events.as_array()) {
        // The type is copied out as its own string before the event's data is moved away in the
        // call below.
        std::string type = event.find("type")->as_string();
        auto text =
            player_projection::build_frame("player_1", "epoch_1", ++version, 1714552200000, type,
                                           player_projection::FramePayload{member_of(type), take(event, "data")});
        if (!text) std::abort();
        texts.push_back(std::move(*text));
    }
    // A second pass over the finished texts: each is read from scratch by frame_to_game_event, so
    // nothing of the trees above is reused. The encoded sizes add up in written, which gives the
    // caller a result to keep alive.
    for (const auto& text : texts) {
        auto bytes = player_events::frame_to_game_event(text);
        if (!bytes) std::abort();
        written += bytes->size();
    }
    return texts;
}

// One iteration is one complete message. The kept texts are destroyed inside the loop, so
// releasing them is part of the measured time. The sum starts at zero each time and goes to
// DoNotOptimize so the work has an observable result.
void feed_500_envelopes(benchmark::State& state, const std::vector<std::uint8_t>& body) {
    for (auto _ : state) {
        std::size_t written = 0;
        auto texts = feed_road(body, written);
        benchmark::DoNotOptimize(written);
    }
    set_bytes(state, body.size());
}

// The texts are those feed_road made from this same body, so the anchor reads the very frames the
// feed produces. The message and each dom are created and destroyed within the iteration, as the
// feed's own objects are.
void anchor_parse_500_envelopes(benchmark::State& state, const std::vector<std::uint8_t>& body,
                                const std::vector<std::string>& texts) {
    for (auto _ : state) {
        v1::RealtimeServerFrame frame;
        if (!frame.ParseFromArray(body.data(), static_cast<int>(body.size()))) std::abort();
        benchmark::DoNotOptimize(frame);
        for (const auto& text : texts) {
            auto dom = boost::json::parse(text);
            benchmark::DoNotOptimize(dom);
        }
    }
    // The same body size as in feed_500_envelopes, without the frame texts, so the two byte rates
    // share one base.
    set_bytes(state, body.size());
}

// A snapshot frame just under the frame bound: 16 joins, 64 ratings and 64
// inventories with long tokens.
std::string snapshot_frame_64k() {
    // Tries token widths from 256 downward and keeps the first text that fits. There are 16 * 6 +
    // 64 * 2 + 64 = 288 tokens, so each step takes 288 bytes off. Width 256 alone would need
    // 73,728 bytes for tokens, more than 64 KiB, so the search has to come down.
    for (std::size_t width = 256; width > 8; --width) {
        auto token = [&](std::string_view prefix, int i) {
            std::string t = std::string(prefix) + std::to_string(i) + "_";
            // Resizing pads a short token with x and cuts a long one, so every token has exactly
            // the chosen width and the size falls evenly.
            t.resize(width, 'x');
            return t;
        };
        std::string s = R"({"v":1,"type":"control.snapshot","cursor":"epoch_1_1","playerId":"player_1",)"
                        R"("hostRuntimeEpoch":"epoch_1","occurredAtUnixMsec":1714552200000,"projectionVersion":1,)"
                        R"("snapshot":{"joins":[)";
        for (int i = 0; i < 16; ++i) {
            if (i) s += ',';
            s += R"({"joinOperationId":")" + token("join", i) +
                 R"(","targetKind":"queue","stage":"acceptance_required","version":3,"queue":")" + token("queue", i) +
                 R"(","acceptance":{"proposalId":")" + token("proposal", i) +
                 R"(","proposalVersion":1,"acceptByUnixMsec":1714552200000,"decision":"pending"},)"
                 R"("reservation":{"worldId":")" +
                 token("world", i) + R"(","sessionId":")" + token("session", i) + R"(","matchId":")" +
                 token("match", i) + R"(","region":"eu-west","connectionGeneration":4,"grantVersion":1}})";
        }
        s += R"(],"ratings":[)";
        for (int i = 0; i < 64; ++i) {
            if (i) s += ',';
            s += R"({"queue":")" + token("queue", i) + R"(","system":")" + token("system", i) +
                 R"(","current":{"value":1500,"games":12,"version":3}})";
        }
        s += R"(],"inventories":[)";
        for (int i = 0; i < 64; ++i) {
            if (i) s += ',';
            // The version is 2^64 - 1, the largest unsigned 64-bit value. A double cannot hold it
            // exactly, so the number has to be carried as an integer.
            s += R"({"inventoryId":")" + token("bag", i) + R"(","version":18446744073709551615})";
        }
        // Closes the inventories array, then the snapshot object, then the frame.
        s += "]}}";
        if (s.size() <= player_events::kMaxFrameBytes) return s;
    }
    // Reached only when the text is too long even at width 9, for instance after adding many more
    // entries.
    std::abort();
}

// Checks and encodes the one text afresh in each iteration; a refusal aborts, so an early return
// is never timed as a fast conversion.
void snapshot_frame(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        auto bytes = player_events::frame_to_game_event(text);
        if (!bytes) std::abort();
        benchmark::DoNotOptimize(bytes);
    }
    set_bytes(state, text.size());
}

// The event bytes must be the encoding of this same text, as main passes them. The anchor then
// covers both forms: reading the JSON and reading the message made from it.
void anchor_snapshot_frame(benchmark::State& state, const std::string& text, const std::vector<std::uint8_t>& event) {
    for (auto _ : state) {
        auto dom = boost::json::parse(text);
        benchmark::DoNotOptimize(dom);
        v1::PlayerEvent message;
        if (!message.ParseFromArray(event.data(), static_cast<int>(event.size()))) std::abort();
        benchmark::DoNotOptimize(message);
    }
    set_bytes(state, text.size());
}

}  // namespace bench

int main(int argc, char** argv) {
    if (!bench::initialize_interleaved(argc, argv)) return 1;

    // All inputs are prepared here, before any benchmark is registered, so their cost stays
    // outside the timed loops. feed_road also serves as a check: if one event cannot make the
    // journey, the program aborts before measuring.
    static const auto body = bench::realtime_frame_500();
    std::size_t written = 0;
    static const auto texts = bench::feed_road(body, written);
    benchmark::RegisterBenchmark("feed_500_envelopes", bench::feed_500_envelopes, body)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("anchor_parse_500_envelopes", bench::anchor_parse_500_envelopes, body, texts)
        ->Unit(benchmark::kMicrosecond);
    static const auto snapshot = bench::snapshot_frame_64k();
    static const auto event = *vantor::player_events::frame_to_game_event(snapshot);
    benchmark::RegisterBenchmark("snapshot_frame_64k", bench::snapshot_frame, snapshot)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("anchor_snapshot_frame_64k", bench::anchor_snapshot_frame, snapshot, event)
        ->Unit(benchmark::kMicrosecond);

    // Each pair is ours first, then its anchor, and the strings have to equal the registered
    // names. Those differ from the function names in places: snapshot_frame is registered as
    // snapshot_frame_64k.
    return bench::run_registered_with_ratios(
        {{"feed_500_envelopes", "anchor_parse_500_envelopes"}, {"snapshot_frame_64k", "anchor_snapshot_frame_64k"}});
}
