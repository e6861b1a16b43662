// Frontend error envelopes of 256 KiB: our reading (read, scrub and key of
// every event, as report_web_envelope does before it captures; and the
// reading alone) against
// Python's sentry-sdk reading the same bytes (its envelope deserializer and
// each event item's JSON), timed in the same run by a child process. And
// the catalogue check of one event against Boost.JSON parsing that event's
// properties from text.

#include <benchmark/benchmark.h>
#include <stdio.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "analytics/catalog.h"
#include "boost_anchor.h"
#include "crash/event.h"
#include "crash/scrub.h"
#include "ratio_reporter.h"

namespace bench {

namespace {

// One frontend error: an exception with 40 frames, tags and a context.
std::string frontend_event(int n) {
    std::string frames;
    for (int i = 0; i < 40; ++i) {
        // JSON allows no trailing comma, so the separator goes before each frame but the first.
        if (i != 0) frames += ',';
        // The index makes the frames differ: i = 39 gives ?v=39, renderPage39 and lineno 139.
        frames += R"({"filename":"vantor-ui://localhost/assets/index-3f2a.js?v=)" + std::to_string(i) +
                  R"(","function":"renderPage)" + std::to_string(i) + R"(","lineno":)" + std::to_string(100 + i) +
                  R"(,"colno":17,"in_app":true})";
    }
    // The fixed 30 hex digits plus two from n make a 32-digit id. 10 + n % 90 stays within 10 to
    // 99, so n = 0 ends in 10, n = 89 in 99, and n = 90 starts again at 10. Nothing else depends
    // on n, so every event has the same size.
    return R"({"event_id":"0123456789abcdef0123456789abcd)" + std::to_string(10 + n % 90) +
           R"(","level":"error","platform":"javascript","timestamp":1767225600.5,)"
           R"("message":"failed to load https://vantor.games/games/x?token=abc for player@vantor.test",)"
           R"("tags":{"area":"store","request_id":"req_123","page":"https://vantor.games/store?ref=home"},)"
           R"("contexts":{"page":{"route":"/games/[gameId]","owner":"player@vantor.test"}},)"
           R"("breadcrumbs":[{"message":"clicked"}],)"
           R"("exception":{"values":[{"type":"TypeError","value":"cannot read properties of undefined, reading id",)"
           R"("mechanism":{"type":"onerror","handled":false},"stacktrace":{"frames":[)" +
           frames + "]}}]}}";
}

// Events until the envelope is as close to 256 KiB as whole events allow,
// then white space up to the byte.
std::string envelope_256k() {
    std::string out = R"({"sent_at":"2026-01-01T00:00:00.000Z","sdk":{"name":"sentry.javascript.browser"}})"
                      "\n";
    for (int n = 0;; ++n) {
        std::string payload = frontend_event(n);
        // The length counts the payload's bytes alone, without the newline that closes the item.
        std::string item = R"({"type":"event","length":)" + std::to_string(payload.size()) + "}\n" + payload + "\n";
        // The only way out of the loop. Testing before appending keeps out.size() at or below the
        // limit; past it, the unsigned subtraction for the padding would wrap round to a huge
        // count.
        if (out.size() + item.size() > vantor::crash::kWebEnvelopeLimit) break;
        out += item;
    }
    out.append(vantor::crash::kWebEnvelopeLimit - out.size(), '\n');
    return out;
}

const std::string& envelope() {
    // Built on the first call and then shared, so our cases and the Python child get identical
    // bytes.
    static const std::string text = envelope_256k();
    return text;
}

void ours_report_web_envelope(benchmark::State& state) {
    for (auto _ : state) {
        // Read again in every iteration, so the scrub gets fresh events and not ones an earlier
        // iteration has already scrubbed.
        auto events = vantor::crash::read_web_envelope(envelope());
        if (!events) state.SkipWithError("refused");
        for (auto& event : *events) {
            vantor::crash::scrub_crash_event(event, "/home/player");
            // The key is computed after the scrub, from the event as the scrub left it. Its result
            // is otherwise unused, so DoNotOptimize keeps the compiler from dropping the work.
            benchmark::DoNotOptimize(vantor::crash::event_key(event));
        }
    }
    set_bytes(state, envelope().size());
}

// The reading alone, without the scrub: what sentry-sdk's reader does.
void ours_read_web_envelope(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(vantor::crash::read_web_envelope(envelope()));
    set_bytes(state, envelope().size());
}

// The child reads the file 200 times and prints seconds per reading.
void anchor_sentry_sdk(benchmark::State& state) {
    // A static, so the child runs once even if the library calls this function several times.
    static const double seconds = [] {
        // mkstemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char path[] = "/tmp/vantor-bench-envelope-XXXXXX";
        int fd = ::mkstemp(path);
        if (fd < 0) std::exit(1);
        ::close(fd);
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the child opens it.
        std::ofstream(path, std::ios::binary) << envelope();
        // The shell takes the script in single quotes, so the Python code may use only double
        // quotes. The path follows as sys.argv[1]. The clock starts after the import, the file
        // read and one untimed reading, so interpreter startup is not counted.
        std::string command = std::string("/usr/bin/python3 -c '") +
                              "import sys, time\n"
                              "from sentry_sdk.envelope import Envelope\n"
                              "data = open(sys.argv[1], \"rb\").read()\n"
                              "def once():\n"
                              "    e = Envelope.deserialize(data)\n"
                              "    return [i.payload.json for i in e.items if i.headers.get(\"type\") == \"event\"]\n"
                              "assert len(once()) > 0\n"
                              "n = 200\n"
                              "t = time.perf_counter()\n"
                              "for _ in range(n): once()\n"
                              "print((time.perf_counter() - t) / n)\n"
                              "' " +
                              path;
        FILE* child = ::popen(command.c_str(), "r");
        double value = 0;
        // No number arrives when Python, the import or the assertion fails; the whole program then
        // ends, as there is no anchor to compare with.
        if (child == nullptr || std::fscanf(child, "%lf", &value) != 1) std::exit(1);
        ::pclose(child);
        ::unlink(path);
        return value;
    }();
    // The loop does no work itself: it reports the child's seconds per reading as the iteration's
    // time.
    for (auto _ : state) state.SetIterationTime(seconds);
    set_bytes(state, envelope().size());
}

// The same three properties as the text in anchor_parse_properties; change both together or the
// ratio compares different events.
const vantor::analytics::Properties& error_shown() {
    static const vantor::analytics::Properties properties{{"area", vantor::json::Value("download")},
                                                          {"code", vantor::json::Value("not_enough_space")},
                                                          {"recoverable", vantor::json::Value(true)}};
    return properties;
}

void ours_check_event(benchmark::State& state) {
    // Fetched before the loop, so the cost of getting the catalogue is not timed.
    const auto& catalog = vantor::analytics::embedded_catalog();
    for (auto _ : state) benchmark::DoNotOptimize(catalog.check_event("error_shown", "windows", error_shown()));
}

void anchor_parse_properties(benchmark::State& state) {
    // The string is made outside the loop; each iteration times the parse and the release of the
    // parsed value.
    const std::string text = R"({"area":"download","code":"not_enough_space","recoverable":true})";
    for (auto _ : state) benchmark::DoNotOptimize(boost::json::parse(text));
}

}  // namespace

}  // namespace bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has already taken out the flags it knows, so whatever remains is a mistake on the
    // command line.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RegisterBenchmark("report_web_envelope_256k", bench::ours_report_web_envelope)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("read_web_envelope_256k", bench::ours_read_web_envelope)
        ->Unit(benchmark::kMillisecond);
    // UseManualTime makes the library use the time passed to SetIterationTime instead of clocking
    // an empty loop. One iteration is enough, since more would repeat the same stored figure.
    benchmark::RegisterBenchmark("anchor_sentry_sdk_256k", bench::anchor_sentry_sdk)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("check_event", bench::ours_check_event)->Unit(benchmark::kNanosecond);
    benchmark::RegisterBenchmark("anchor_boost_parse_properties", bench::anchor_parse_properties)
        ->Unit(benchmark::kNanosecond);
    // Each pair names our case and then its anchor, spelled exactly as registered above. Both
    // envelope readings share the one Python anchor.
    return bench::run_registered_with_ratios({{"report_web_envelope_256k", "anchor_sentry_sdk_256k"},
                                              {"read_web_envelope_256k", "anchor_sentry_sdk_256k"},
                                              {"check_event", "anchor_boost_parse_properties"}});
}
