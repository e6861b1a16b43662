// The diagnostics redaction over 1 MiB of realistic log lines and over
// pathological lines, each against a plain scan of the same bytes (copy and
// count line ends). Linearity: the pathological line at 256 KiB and 1 MiB,
// whose time ratio should stay near 4.

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "diagnostics/redaction.h"
#include "ratio_reporter.h"

namespace bench {

std::vector<std::string> realistic_lines() {
    const std::vector<std::string> samples{
        "2025-01-31T09:15:02.123Z INFO vantor_desktop_daemon::server helper_ready pid=4242",
        "GET https://api.vantor.games/v1/store/games?cursor=abcdef&limit=50 status=200 elapsed_ms=31",
        "auth failed for someone@example.com: Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.sig",
        "opened /home/player/.local/share/Vantor/data/desktop/journal.json build=3f2a9c1d0b8e7f6a5c4d3b2a1908171615141310",
        "request_id=123e4567-e89b-12d3-a456-426614174000 password=hunter2&remember=true session=abc",
        "player_0123456789abcdef joined party p-17 from C:\\Users\\alice\\AppData\\Local",
    };
    std::vector<std::string> lines;
    std::size_t total = 0;
    for (std::size_t i = 0; total < (1u << 20); ++i) {
        lines.push_back(samples[i % samples.size()] + " n=" + std::to_string(i));
        total += lines.back().size() + 1;
    }
    return lines;
}

const std::vector<std::string>& lines() {
    static const auto value = realistic_lines();
    return value;
}

std::string pathological(std::size_t size, int kind) {
    switch (kind) {
    case 0: return std::string(size, 'a');                        // one long word
    case 1: {
        std::string s;
        while (s.size() < size) s += "a@";
        return s;
    }
    case 2: return std::string(size - 1, 'x') + "=";                // a key that never ends
    default: {
        std::string s;
        while (s.size() < size) s += "a.";
        return s + "=v";                                           // boundaries everywhere
    }
    }
}

void realistic(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& line : lines()) benchmark::DoNotOptimize(vantor::diagnostics::redact_text(line, "/home/player"));
    }
}
BENCHMARK(realistic)->Unit(benchmark::kMillisecond);

void anchor_realistic(benchmark::State& state) {
    for (auto _ : state) {
        std::size_t count = 0;
        for (const auto& line : lines()) {
            std::string copy = line;
            count += static_cast<std::size_t>(std::count(copy.begin(), copy.end(), '\n')) + copy.size();
        }
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(anchor_realistic)->Unit(benchmark::kMillisecond);

template <int Kind, std::size_t Size>
void hostile(benchmark::State& state) {
    static const std::string input = pathological(Size, Kind);
    for (auto _ : state) benchmark::DoNotOptimize(vantor::diagnostics::redact_text(input, std::nullopt));
}
template <std::size_t Size>
void anchor_hostile(benchmark::State& state) {
    static const std::string input = pathological(Size, 0);
    for (auto _ : state) {
        std::string copy = input;
        benchmark::DoNotOptimize(std::count(copy.begin(), copy.end(), '\n'));
    }
}
BENCHMARK(hostile<0, (1u << 20)>)->Name("word_1m")->Unit(benchmark::kMillisecond);
BENCHMARK(hostile<1, (1u << 20)>)->Name("at_signs_1m")->Unit(benchmark::kMillisecond);
BENCHMARK(hostile<2, (1u << 20)>)->Name("endless_key_1m")->Unit(benchmark::kMillisecond);
BENCHMARK(hostile<3, (1u << 20)>)->Name("boundaries_1m")->Unit(benchmark::kMillisecond);
BENCHMARK(hostile<3, (1u << 18)>)->Name("boundaries_256k")->Unit(benchmark::kMillisecond);
BENCHMARK(hostile<2, (1u << 18)>)->Name("endless_key_256k")->Unit(benchmark::kMillisecond);
BENCHMARK(anchor_hostile<(1u << 20)>)->Name("anchor_scan_1m")->Unit(benchmark::kMillisecond);

}  // namespace bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::RatioReporter reporter(
        isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular : benchmark::ConsoleReporter::OO_Tabular,
        {{"realistic", "anchor_realistic"},
         {"word_1m", "anchor_scan_1m"},
         {"at_signs_1m", "anchor_scan_1m"},
         {"endless_key_1m", "anchor_scan_1m"},
         {"boundaries_1m", "anchor_scan_1m"},
         {"boundaries_1m", "boundaries_256k"},
         {"endless_key_1m", "endless_key_256k"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
