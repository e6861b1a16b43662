// The social realtime session's handling of one full frame beside the
// generated parser, in the same run: a 128 KiB "control.events" frame of 500
// envelopes (navigation requests with their raw payloads, messaging
// revisions, party and social events) decoded and mapped to the session's
// events, against ParseFromArray of the same bytes alone. Ratio (ours /
// anchor) follows the table.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform_protocol/realtime.pb.h"
#include "ratio_reporter.h"
#include "social/realtime_rules.h"

namespace bench {
namespace v1 = vantor::platform::v1;
using namespace vantor;

constexpr std::size_t kFrameSize = 131'072;

std::vector<std::uint8_t> frame_of_500() {
    v1::RealtimeServerFrame frame;
    frame.set_type("control.events");
    frame.set_cursor("cursor_000001");
    const std::string payload =
        R"({"requestId":"nav_0123456789abcdef0123456789abcdef","expiresAt":"2026-05-01T08:30:00Z","destination":"party","partyId":"party_1"})";
    for (int i = 0; i < 500; ++i) {
        auto& e = *frame.add_events();
        e.set_event_id("evt_" + std::to_string(i));
        e.set_occurred_at("2026-05-01T08:30:00Z");
        e.mutable_aggregate()->set_type("player");
        e.mutable_aggregate()->set_id("player_" + std::to_string(i));
        e.mutable_aggregate()->set_version(static_cast<std::uint64_t>(i));
        switch (i % 5) {
        case 0:
            e.set_type("app.navigation_requested");
            e.set_opaque(payload);
            break;
        case 1:
            e.set_type("dm.changed");
            e.mutable_messaging_revision()->set_revision(static_cast<std::uint64_t>(i));
            break;
        case 2: e.set_type("party.member_joined"); break;
        case 3: e.set_type("party.channel_changed"); break;
        default: e.set_type("social.friend_request_received"); break;
        }
    }
    // Padding in the frame's cursor brings it to 128 KiB exactly.
    const std::size_t size = frame.ByteSizeLong();
    if (size < kFrameSize) frame.set_cursor(frame.cursor() + std::string(kFrameSize - size - 2, 'c'));
    while (frame.ByteSizeLong() > kFrameSize) frame.mutable_cursor()->pop_back();
    const std::string bytes = frame.SerializeAsString();
    return {bytes.begin(), bytes.end()};
}

void handle_frame(benchmark::State& state, const std::vector<std::uint8_t>& body) {
    for (auto _ : state) {
        auto frame = social::realtime::read_frame(body);
        if (frame.events.size() != 500) std::abort();
        benchmark::DoNotOptimize(frame);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

void anchor_parse(benchmark::State& state, const std::vector<std::uint8_t>& body) {
    for (auto _ : state) {
        v1::RealtimeServerFrame message;
        if (!message.ParseFromArray(body.data(), static_cast<int>(body.size()))) std::abort();
        benchmark::DoNotOptimize(message);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

}  // namespace bench

int main(int argc, char** argv) {
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> args(argv, argv + argc);
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

    static const auto body = bench::frame_of_500();
    if (body.size() != bench::kFrameSize) return 1;
    benchmark::RegisterBenchmark("handle_frame_500_events", bench::handle_frame, body)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("anchor_parse_frame_500_events", bench::anchor_parse, body)
        ->Unit(benchmark::kMicrosecond);
    bench::RatioReporter reporter(
        isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular : benchmark::ConsoleReporter::OO_Tabular,
        {{"handle_frame_500_events", "anchor_parse_frame_500_events"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
