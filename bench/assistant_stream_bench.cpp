// The assistant's event-stream decoder on 10 MiB of a streamed turn, fed in
// 1-byte and 64 KiB pieces, beside eventsource-parser on Node fed the same
// pieces (timed inside Node, per pass). The ratios are ours / Node's.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "assistant/requests.h"
#include "ratio_reporter.h"

namespace bench {

// Decodes one generated event stream in pieces of a chosen size and compares the speed with a
// parser running in Node. The stream is built once and shared by both sides. For each piece size,
// main first checks that the split does not change the event count, then runs Node, and only then
// registers the two benchmarks. The anchor does no work of its own: it replays the times that Node
// reported.
constexpr std::size_t kStreamBytes = 10 * 1024 * 1024;
constexpr int kNodePasses = 5;

// The content depends only on the counter, so each run decodes the same bytes. The size is tested
// before a round is added, so the result ends on a whole event and may pass 10 MiB slightly.
std::string make_stream() {
    std::string stream;
    int n = 0;
    while (stream.size() < kStreamBytes) {
        ++n;
        // A line starting with a colon is a comment in the event-stream format and must add no
        // event.
        if (n % 50 == 0) stream += ": keep-alive\n\n";
        stream += "event: text\ndata: {\"type\":\"text\",\"text\":\"Here is a game you may like, number " +
                  std::to_string(n) + ".\"}\n\n";
        // These events use CRLF and split their JSON over two data lines, so the decoder has to
        // join lines and cope with a line end cut between pieces.
        if (n % 20 == 0)
            stream += "event: tool\r\ndata: {\"type\":\"tool\",\"id\":\"call_" + std::to_string(n) +
                      "\",\r\ndata:  \"name\":\"search_games\",\"status\":\"running\"}\r\n\r\n";
    }
    return stream;
}

// Built on the first call, which main makes before any timing.
const std::string& stream() {
    static const std::string text = make_stream();
    return text;
}

// A new decoder for each pass, so no partial event carries over. The piece must be above zero or
// the loop would not advance; substr shortens the last piece to what is left.
std::size_t decode(std::size_t piece) {
    vantor::assistant::EventStreamDecoder decoder;
    std::size_t events = 0;
    const std::string_view text = stream();
    for (std::size_t at = 0; at < text.size(); at += piece) {
        auto got = decoder.feed(text.substr(at, piece));
        if (!got) std::abort();
        events += got->size();
    }
    return events;
}

void ours(benchmark::State& state, std::size_t piece) {
    for (auto _ : state) benchmark::DoNotOptimize(decode(piece));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream().size()));
}

// Node's per-pass times, measured once before the run.
std::vector<double> node_times(std::size_t piece, std::size_t expected_events) {
    // The process id keeps two runs at the same time from sharing a file.
    const std::string file = "/tmp/assistant_stream_bench." + std::to_string(::getpid());
    if (FILE* out = std::fopen(file.c_str(), "wb")) {
        std::fwrite(stream().data(), 1, stream().size(), out);
        std::fclose(out);
    }
    const std::string command = std::string("node '") + VANTOR_BENCH_DIR + "/event_stream_anchor.mjs' '" +
                                VANTOR_FRONTEND_DIR + "' '" + file + "' " + std::to_string(piece) + " " +
                                std::to_string(kNodePasses);
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    ::pclose(pipe);
    // Removed only after pclose, which waits for Node to finish reading it.
    std::remove(file.c_str());
    std::istringstream lines(out);
    std::string times_line;
    std::size_t events = 0;
    // Node prints its pass times in nanoseconds on the first line and its event count after it.
    std::getline(lines, times_line);
    lines >> events;
    // Differing counts would mean the two sides did different work, so the program ends without a
    // ratio.
    if (events != expected_events) {
        std::cerr << "assistant_stream_bench: Node saw " << events << " events, we saw " << expected_events << "\n";
        std::exit(1);
    }
    std::vector<double> times;
    std::istringstream parts(times_line);
    // The library takes seconds: 250000000 ns becomes 0.25.
    for (double ns; parts >> ns;) times.push_back(ns / 1e9);
    return times;
}

void anchor(benchmark::State& state, std::vector<double> times) {
    std::size_t i = 0;
    // Takes the times in turn. With as many iterations as times, each is used once.
    for (auto _ : state) state.SetIterationTime(times[i++ % times.size()]);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream().size()));
}

}  // namespace bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The whole stream as a single piece gives the reference count for the split runs and for
    // Node.
    const std::size_t events = bench::decode(bench::stream().size());
    std::cout << "assistant_stream_bench: " << bench::stream().size() << " bytes, " << events << " events\n";
    for (std::size_t piece : {std::size_t{1}, std::size_t{65536}}) {
        if (bench::decode(piece) != events) return 1;
        const std::string suffix = piece == 1 ? "1_byte" : "64_kib";
        auto times = bench::node_times(piece, events);
        benchmark::RegisterBenchmark(("decode_" + suffix).c_str(), bench::ours, piece)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(piece == 1 ? 3 : 10);
        // Manual time is needed here, or the library would time the almost empty loop instead of
        // using Node's figures.
        benchmark::RegisterBenchmark(("anchor_eventsource_parser_" + suffix).c_str(), bench::anchor, times)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(static_cast<benchmark::IterationCount>(times.size()));
    }
    return bench::run_registered_with_ratios(
        {{"decode_1_byte", "anchor_eventsource_parser_1_byte"}, {"decode_64_kib", "anchor_eventsource_parser_64_kib"}});
}
