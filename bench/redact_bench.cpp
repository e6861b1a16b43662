// The diagnostics redaction over 1 MiB of realistic log lines and over
// hostile 1 MiB lines, each against a plain scan of the same bytes (copy and
// count line ends). Linearity: each hostile line at 64 KiB and at 1 MiB,
// compared per byte, which should stay near 1 (a search that retries every
// start position of a long run gives 16).

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "diagnostics/redaction.h"
#include "ratio_reporter.h"

namespace bench {

std::vector<std::string> realistic_lines() {
    const std::vector<std::string> samples{
        "2025-01-31T09:15:02.123Z INFO vantor_desktop_daemon::server helper_ready pid=4242",
        "GET https://api.vantor.games/v1/store/games?cursor=abcdef&limit=50 status=200 elapsed_ms=31",
        "auth failed for someone@example.com: Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.sig",
        "opened /home/player/.local/share/Vantor/data/desktop/journal.json "
        "build=3f2a9c1d0b8e7f6a5c4d3b2a1908171615141310",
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

std::string repeated(std::string_view piece, std::size_t size) {
    std::string out;
    while (out.size() < size) out += piece;
    return out;
}

// Lines that make some written rule retry every position of one long run.
struct Hostile {
    const char* name;
    std::string (*make)(std::size_t size);
};
const Hostile kHostile[] = {
    {"word", [](std::size_t size) { return std::string(size, 'a'); }},
    {"at_signs", [](std::size_t size) { return repeated("a@", size); }},
    {"endless_key", [](std::size_t size) { return std::string(size - 5, 'x') + "_key="; }},
    {"boundaries", [](std::size_t size) { return repeated("x.", size) + "key="; }},
    {"jwt_run", [](std::size_t size) { return repeated("eyJ", size) + "."; }},
    {"schemes", [](std::size_t size) { return repeated("http://", size); }},
    {"keywords", [](std::size_t size) { return repeated(".token", size) + "="; }},
    {"mail_run", [](std::size_t size) { return std::string(size, 'a') + "@-."; }},
};

constexpr std::size_t kSmall = 1u << 16;
constexpr std::size_t kLarge = 1u << 20;

void realistic(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& line : lines())
            benchmark::DoNotOptimize(vantor::diagnostics::redact_text(line, "/home/player"));
    }
}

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

void anchor_scan(benchmark::State& state, std::string input) {
    for (auto _ : state) {
        std::string copy = input;
        benchmark::DoNotOptimize(std::count(copy.begin(), copy.end(), '\n'));
    }
}

void hostile(benchmark::State& state, std::string input) {
    for (auto _ : state) benchmark::DoNotOptimize(vantor::diagnostics::redact_text(input, std::nullopt));
}

}  // namespace bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    std::vector<std::pair<std::string, std::string>> pairs{{"realistic", "anchor_realistic"}};
    std::vector<std::pair<std::string, std::string>> per_byte;
    benchmark::RegisterBenchmark("realistic", bench::realistic)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("anchor_realistic", bench::anchor_realistic)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("anchor_scan_1m", bench::anchor_scan, std::string(bench::kLarge, 'a'))
        ->Unit(benchmark::kMillisecond);
    for (const auto& kind : bench::kHostile) {
        std::string large = std::string(kind.name) + "_1m";
        std::string small = std::string(kind.name) + "_64k";
        benchmark::RegisterBenchmark(large.c_str(), bench::hostile, kind.make(bench::kLarge))
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(small.c_str(), bench::hostile, kind.make(bench::kSmall))
            ->Unit(benchmark::kMillisecond);
        pairs.emplace_back(large, "anchor_scan_1m");
        per_byte.emplace_back(large, small);
    }

    bench::RatioReporter reporter(
        isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular : benchmark::ConsoleReporter::OO_Tabular,
        std::move(pairs));
    for (auto& [large, small] : per_byte)
        reporter.add(large, small, static_cast<double>(bench::kSmall) / bench::kLarge, "per byte");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
