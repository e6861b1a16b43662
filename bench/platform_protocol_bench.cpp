// A 50-item store page read through our decoder (the walk, then the
// generated parser) against the generated parser alone, on the same bytes in
// the same run. The ratio (ours / anchor) is printed after the table.

#include <benchmark/benchmark.h>

#include <unistd.h>
#include "ratio_reporter.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform_protocol/decoders.h"
#include "platform_protocol/store.pb.h"

namespace bench {

namespace v1 = vantor::platform::v1;

void fill_media(v1::StoreMedia& media, const std::string& id, int n) {
    media.set_asset_id("asset_" + id + "_" + std::to_string(n));
    media.set_kind(n == 0 ? "icon" : "screenshot");
    media.set_url("https://cdn.vantor.example/games/moonrise/items/" + id + "/" + std::to_string(n) + ".webp");
    media.set_expires_at("2026-12-31T23:59:59Z");
    media.set_variants(R"({"64":"https://cdn.vantor.example/v/)" + id +
                       R"(-64.webp","256":"https://cdn.vantor.example/v/)" + id +
                       R"(-256.webp","1024":"https://cdn.vantor.example/v/)" + id + R"(-1024.webp"})");
}

// What the store service answers for 50 items with background colours,
// picture variants and bundles included.
std::vector<std::uint8_t> store_page_50() {
    v1::StorePage page;
    for (int i = 0; i < 50; ++i) {
        const std::string id = "item_" + std::to_string(100000 + i);
        v1::StoreItem& item = *page.add_items();
        item.set_item_id(id);
        item.set_game_id("game_01hzq8m3k7v2x9c4b6n5t1r0we");
        item.set_name("Moonrise relic no. " + std::to_string(i));
        item.set_description(
            "A relic recovered from the ruins of the eastern keep; it glows faintly at dawn and hums "
            "when a storm approaches.");
        item.set_background_color("#1a2b3c");
        for (const char* tag : {"relic", "cosmetic", "limited"}) item.mutable_tags()->add_values(tag);
        for (int m = 0; m < 2; ++m) fill_media(*item.add_media(), id, m);
        v1::StorePrice& price = *item.mutable_price();
        price.set_sparks_amount(120 + static_cast<std::uint64_t>(i));
        price.set_zone_id("zone_eu");
        price.set_offer_id("offer_" + id);
        if (i % 5 == 0) {
            price.set_list_sparks_amount(200);
            price.set_sale_ends_at("2026-12-24T00:00:00Z");
        }
        item.set_slug("moonrise-relic-" + std::to_string(i));
    }
    page.set_next_cursor("eyJvZmZzZXQiOjUwLCJzZWVkIjoiYWJjIn0");
    for (int s = 0; s < 3; ++s) {
        v1::StoreSection& section = *page.add_sections();
        section.set_key("section_" + std::to_string(s));
        section.set_name("Section " + std::to_string(s));
        for (int i = s; i < 50; i += 3) section.add_item_ids("item_" + std::to_string(100000 + i));
    }
    for (int b = 0; b < 2; ++b) {
        v1::StoreBundle& bundle = *page.add_bundles();
        bundle.set_key("bundle_" + std::to_string(b));
        bundle.set_version("7");
        bundle.set_name("Relic bundle " + std::to_string(b));
        bundle.set_description("Five relics for the price of four.");
        for (int c = 0; c < 5; ++c) {
            v1::StoreBundleContent& content = *bundle.add_contents();
            content.set_item_id("item_" + std::to_string(100000 + c));
            content.set_name("Relic " + std::to_string(c));
            content.set_quantity(1);
            fill_media(*content.add_media(), content.item_id(), 0);
        }
        bundle.mutable_price()->set_sparks_amount(480);
        bundle.mutable_price()->set_zone_id("zone_eu");
        bundle.set_available_until("2027-01-01T00:00:00Z");
    }
    std::vector<std::uint8_t> bytes(page.ByteSizeLong());
    page.SerializeToArray(bytes.data(), static_cast<int>(bytes.size()));
    return bytes;
}

void decode_store_page(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
    for (auto _ : state) {
        auto page = vantor::proto::decode_store_page(bytes);
        if (!page) state.SkipWithError("the page did not decode");
        benchmark::DoNotOptimize(page);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void anchor_parse_from_array(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
    for (auto _ : state) {
        v1::StorePage page;
        if (!page.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())))
            state.SkipWithError("the page did not parse");
        benchmark::DoNotOptimize(page);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

}  // namespace bench

int main(int argc, char** argv) {
    // The two sides' repetitions interleave, so that a change in the
    // machine's load falls on both alike; a flag given later wins.
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> args(argv, argv + argc);
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

    const std::vector<std::uint8_t> page = bench::store_page_50();
    benchmark::RegisterBenchmark("decode_store_page_50", bench::decode_store_page, page)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("anchor_parse_from_array_50", bench::anchor_parse_from_array, page)
        ->Unit(benchmark::kMicrosecond);

    bench::RatioReporter reporter(
        isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular : benchmark::ConsoleReporter::OO_Tabular,
        {{"decode_store_page_50", "anchor_parse_from_array_50"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
