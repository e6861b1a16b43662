// A game's store item page of 1 MiB as the Player Host takes it from the
// platform: parsed into a value tree, then (a) checked as the host does it,
// reading a copy as `economy::Page` and keeping the value, and (b) read as
// `economy::Page` from the tree itself and every item checked; beside
// Boost.JSON's parse of the same bytes into its DOM. The ratios (ours /
// Boost) follow the table.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <iostream>
#include <string>

#include "boost_anchor.h"
#include "catalog/store_checks.h"
#include "host/model/store_items.h"
#include "json/codec.h"
#include "json/value.h"
#include "ratio_reporter.h"

namespace {

using namespace vantor;

std::string item(int n) {
    const std::string id = "item_" + std::to_string(n);
    std::string media;
    for (const char* kind : {"image", "icon", "video"}) {
        if (!media.empty()) media += ",";
        media +=
            R"({"assetId":")" + id + "-" + kind + R"(","kind":")" + kind +
            R"(","url":"https://media.example.net/items/)" + id + "/" + kind +
            R"(.webp?sig=abcdef0123456789","expiresAt":"2030-01-01T00:00:00.250+02:00","variants":[{"size":512},{"size":1024}]})";
    }
    return R"({"itemId":")" + id + R"(","gameId":"game_1","name":"Lantern )" + std::to_string(n) +
           R"( — Ōkami edition","description":"A lantern that lights the hollow.\nBright, warm and 🚀 fast.",)"
           R"("backgroundColor":"#aBcDeF","slug":"lantern-)" +
           std::to_string(n) + R"(","tags":["light","tool","rare"],"media":[)" + media +
           R"(],"price":{"sparksAmount":)" + std::to_string(100 + n) + R"(,"zoneId":"zone-eu","offerId":"offer_)" +
           std::to_string(n) + R"("}})";
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    static std::size_t count = 0;
    static const std::string text = [] {
        std::string items;
        while (items.size() < (std::size_t{1} << 20)) {
            if (count != 0) items += ",";
            items += item(static_cast<int>(count));
            ++count;
        }
        return R"({"items":[)" + items + R"(],"nextCursor":"cursor-0123456789"})";
    }();
    // Every step must accept the page, or the comparison means nothing.
    const auto tree = json::parse_tree(text);
    if (!tree || !catalog::check_item_page(*tree, "game_1", count)) {
        std::cerr << "item_page_bench: the page does not pass\n";
        return 1;
    }
    bench::boost_dom(text, "item_page_bench");
    std::cout << "item_page_bench: " << count << " items, " << text.size() << " bytes\n";

    benchmark::RegisterBenchmark("parse_and_check_item_page", [](benchmark::State& state) {
        for (auto _ : state) {
            auto value = json::parse_tree(text).value();
            bool ok = catalog::check_item_page(value, "game_1", count);
            benchmark::DoNotOptimize(ok);
            benchmark::DoNotOptimize(value);
        }
        bench::set_bytes(state, text.size());
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("parse_read_and_check_items", [](benchmark::State& state) {
        for (auto _ : state) {
            auto page = json::read_value<economy::Page>(json::parse_tree(text).value());
            bool ok = page && std::ranges::all_of(page->items, catalog::check_item);
            benchmark::DoNotOptimize(ok);
        }
        bench::set_bytes(state, text.size());
    })->Unit(benchmark::kMillisecond);
    // The parse alone: how much of the two rows above the value tree costs.
    benchmark::RegisterBenchmark("parse_tree_only", [](benchmark::State& state) {
        for (auto _ : state) {
            auto value = json::parse_tree(text);
            benchmark::DoNotOptimize(value);
        }
        bench::set_bytes(state, text.size());
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("anchor_boost_parse", [](benchmark::State& state) {
        bench::boost_parse(state, text);
    })->Unit(benchmark::kMillisecond);
    return bench::run_registered_with_ratios({{"parse_and_check_item_page", "anchor_boost_parse"},
                                              {"parse_read_and_check_items", "anchor_boost_parse"},
                                              {"parse_tree_only", "anchor_boost_parse"}});
}
