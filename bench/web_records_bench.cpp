// The store's games as the platform sends them: 4 MiB of full `StoreGame`
// records read straight from text, and read through the value tree the text
// parses into (the parse counted), beside Boost.JSON's parse of the same
// text into its DOM; and one answer of the store's game list (50 games and a
// cursor) read with `parse_store_page`, beside Boost's parse of the same
// bytes. The ratios (ours / Boost) follow the table.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "boost_anchor.h"
#include "catalog/web_records.h"
#include "json/value.h"
#include "ratio_reporter.h"

namespace bench {

using namespace vantor;

// The record depends on `n` alone, so every run measures the same text, while the id, name, slug
// and addresses differ from game to game.
store::StoreGame full_game(int n) {
    const std::string id = "game-" + std::to_string(n);
    const std::string base = "https://media.example.net/games/" + id;
    store::StoreGame game;
    // The two conditions cross: game 6 is spinnable and free, 3 only free, 4 spinnable and paid, 5
    // neither.
    game.spinnable = n % 2 == 0;
    game.credits = store::RawCredits{"Studio Ōkami", "Drift Publishing", std::nullopt};
    game.media_slots = store::MediaSlots{{store::TrailerSlot{"trailer-1", "poster-1"}}};
    // Artwork with and without a focus alternates, so the readers meet both the filled and the
    // empty optional in each record.
    game.store_art = store::StoreArt{
        store::RawDesktopArt{store::RawArt{"key", store::RawFocus{0.5, 0.4}}, store::RawArt{"tall", std::nullopt},
                             store::RawArt{"wide", store::RawFocus{0.25, 0.75}}, store::RawArt{"icon", std::nullopt}}};
    game.game_id = id;
    game.name = "Ōkami Drift " + std::to_string(n);
    game.subtitle = "A \"quoted\" subtitle";
    // The line break, like the quotes in the subtitle, must be escaped in JSON, and the emoji
    // takes four bytes in UTF-8, so the readers cannot get by with copying plain ASCII.
    game.description = "Drift through a painted world.\nRace, explore, and find the 🚀 in every hollow.";
    game.tags = {"racing", "adventure", "co-op"};
    game.supported_platforms = {"windows", "macos"};
    game.access_model = n % 3 == 0 ? "free" : "paid";
    // Six images in two sizes make twelve variants, such as "key-512.webp". An image has its
    // addresses in the variants and leaves its own empty; the trailer below does the reverse.
    for (const char* asset : {"key", "tall", "wide", "icon", "shot-1", "shot-2"}) {
        store::Media media{asset, "IMAGE", "", {}};
        for (std::uint32_t size : {512u, 1920u}) {
            media.variants.push_back({size, base + "/" + asset + "-" + std::to_string(size) + ".webp"});
        }
        game.media.push_back(std::move(media));
    }
    game.media.push_back(store::Media{"trailer-1", "VIDEO", base + "/trailer.mp4", {}});
    game.price = store::Price{"EUR", 1999, 999, 50, "2025-01-01T00:00:00Z", true};
    game.slug = "okami-drift-" + std::to_string(n);
    game.published_at = "2024-03-01T12:00:00Z";
    game.languages = {"en", "de", "ja"};
    game.minimum_age = 12;
    game.release = store::RawRelease{"early_access", false, "2025-Q2"};
    // The rating is held as a value tree inside the typed record, so the typed reader also has to
    // build a small tree for each game.
    game.community_rating = json::parse_tree(R"({"average":8.25,"votes":1204})").value();
    return game;
}

}  // namespace bench

int main(int argc, char** argv) {
    namespace json = vantor::json;
    using Games = std::vector<vantor::store::StoreGame>;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    // Static, so that the benchmark functions below can use it without capturing anything.
    static const std::string text = [] {
        Games games;
        std::string written;
        while (written.size() < (std::size_t{4} << 20)) {
            games.push_back(bench::full_game(static_cast<int>(games.size())));
            // Writing the list out is the only way to learn its size, and doing so for each game
            // would write all earlier games again. The text therefore grows in steps of 64 games
            // and ends at the first step that reaches 4 MiB.
            if (games.size() % 64 == 0) written = json::to_json(games);
        }
        return json::to_json(games);
    }();
    // Every reader must accept the text, or the comparison means nothing.
    auto from_text = json::read_text<Games>(text);
    auto tree = json::parse_tree(text);
    // The tree is moved into the reader and not used again; `from_text` is kept for the count
    // printed below.
    if (!from_text || !tree || !json::read_value<Games>(std::move(*tree))) {
        std::cerr << "web_records_bench: our readers refused the text\n";
        return 1;
    }
    bench::boost_dom(text, "web_records_bench");
    static const std::string page_text = [] {
        vantor::store::StorePage page;
        for (int n = 0; n < 50; ++n) page.items.push_back(bench::full_game(n));
        page.next_cursor = std::string(64, 'c');
        return json::to_json(page);
    }();
    // The count is checked as well as the success, since a page read with fewer games would make
    // the timing look better than it is.
    if (auto page = vantor::store::parse_store_page(page_text); !page || page->items.size() != 50) {
        std::cerr << "web_records_bench: the store page did not read\n";
        return 1;
    }
    bench::boost_dom(page_text, "web_records_bench");
    std::cout << "web_records_bench: a store page of 50 games, " << page_text.size() << " bytes\n";
    std::cout << "web_records_bench: " << from_text->size() << " store games, " << text.size() << " bytes of text\n";

    benchmark::RegisterBenchmark("read_store_games_text", [](benchmark::State& state) {
        for (auto _ : state) {
            // The games are destroyed at the end of each pass, so freeing them is part of the
            // time.
            auto games = json::read_text<Games>(text);
            benchmark::DoNotOptimize(games);
        }
        bench::set_bytes(state, text.size());
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("read_store_games_tree", [](benchmark::State& state) {
        for (auto _ : state) {
            // `read_value` is given a tree it may consume, so each pass parses a new one.
            auto games = json::read_value<Games>(json::parse_tree(text).value());
            benchmark::DoNotOptimize(games);
        }
        bench::set_bytes(state, text.size());
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("anchor_boost_parse", [](benchmark::State& state) {
        bench::boost_parse(state, text);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("parse_store_page", [](benchmark::State& state) {
        for (auto _ : state) {
            auto page = vantor::store::parse_store_page(page_text);
            benchmark::DoNotOptimize(page);
        }
        bench::set_bytes(state, page_text.size());
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("anchor_boost_parse_page", [](benchmark::State& state) {
        bench::boost_parse(state, page_text);
    })->Unit(benchmark::kMicrosecond);
    // The names must match the registered ones. Both ways of reading the games are set against the
    // same Boost parse, and the page against a parse of its own bytes.
    return bench::run_registered_with_ratios({{"read_store_games_text", "anchor_boost_parse"},
                                              {"read_store_games_tree", "anchor_boost_parse"},
                                              {"parse_store_page", "anchor_boost_parse_page"}});
}
