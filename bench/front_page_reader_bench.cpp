// The platform's front-page answer at its 4 MiB cap, parsed, checked and
// every game converted as the daemon reads it, beside Boost.JSON's parse of
// the same bytes into its DOM. The ratio (ours / Boost) follows the table.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "boost_anchor.h"
#include "catalog/catalog.h"
#include "front_page/page_reader.h"
#include "ratio_reporter.h"

namespace bench {

using namespace vantor;

// Times reading a front-page answer against a plain parse of the same text. The text is built once
// and shared by both benchmarks; main asks for its size before the run, which keeps the building
// out of the timings. Our side parses into a tree and hands that tree to the page reader together
// with the catalogue made here, while the Boost side stops at its DOM. The ratio therefore
// includes our checks and conversion.
const catalog::PublicCatalog& bases() {
    static const catalog::PublicCatalog catalog = *catalog::PublicCatalog::for_bases(
        "https://api.example.net/", "https://cdn.example.net/", "https://media.example.net/", nullptr);
    return catalog;
}

// The id is padded to a fixed width: row 3, column 7 gives game_03_007.
std::string store_game(int row, int column) {
    char id[32];
    std::snprintf(id, sizeof id, "game_%02d_%03d", row, column);
    return std::string(R"({"gameId":")") + id + R"(","name":"Ōkami Drift )" + std::to_string(column) +
           R"(","subtitle":"A \"quoted\" subtitle","description":"Drift through a painted world.\nRace, explore, and find the 🚀 in every hollow.",)"
           R"("tags":["racing","adventure","co-op"],"supportedPlatforms":["windows"],"accessModel":"free","media":[]})";
}

constexpr std::size_t kCap = 4194304;  // the daemon's cap on the answer

// 32 rows of 100 games, padded with white space to exactly 4 MiB.
std::string answer_text() {
    std::string text = R"({"lineupId":"lineup-home","servedId":"fps_served-1","platform":"windows","rows":[)";
    for (int r = 0; r < 32; ++r) {
        text += (r ? "," : "") + std::string(R"({"key":"row-)") + std::to_string(r) +
                R"(","kind":"featured","title":"Row )" + std::to_string(r) + R"(","tag":"indie","items":[)";
        for (int c = 0; c < 100; ++c) text += (c ? "," : "") + store_game(r, c);
        text += "]}";
    }
    text += "]}";
    // White space after the last brace is still valid JSON, so the padding changes the length and
    // not the content. Text already past kCap would be left as it is, not cut.
    if (text.size() < kCap) text.append(kCap - text.size(), ' ');
    return text;
}

const std::string& text() {
    static const std::string t = answer_text();
    return t;
}

void read_and_convert(benchmark::State& state) {
    for (auto _ : state) {
        // The reader takes the tree by move, so each iteration has to parse again.
        auto value = json::parse_tree(text());
        auto page = front_page::read_front_page(std::move(*value), "windows", bases());
        if (!page) state.SkipWithError("the page did not read");
        benchmark::DoNotOptimize(page);
    }
    set_bytes(state, text().size());
}

void boost_parse(benchmark::State& state) {
    for (auto _ : state) {
        auto dom = boost::json::parse(text());
        benchmark::DoNotOptimize(dom);
    }
    set_bytes(state, text().size());
}

BENCHMARK(read_and_convert)->Unit(benchmark::kMillisecond);
BENCHMARK(boost_parse)->Unit(benchmark::kMillisecond);

}  // namespace bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::printf("front_page_reader_bench: %zu bytes, 32 rows of 100 store games\n", bench::text().size());
    // The pair must repeat the function names that BENCHMARK registered, ours first.
    bench::RatioReporter reporter(benchmark::ConsoleReporter::OO_Defaults, {{"read_and_convert", "boost_parse"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
