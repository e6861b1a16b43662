// The desktop records on the store's largest answer: a front page of 32 rows
// of 100 full catalogue games, read as a client reads it and written as the
// daemon writes it, beside Boost.JSON's parse into its DOM and serialize of
// that DOM over the same text. The ratios (ours / Boost) follow the table.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "front_page/records.h"
#include "record_bench.h"

namespace bench {

using namespace vantor;

catalog::Game full_game(int row, int column) {
    char id[32];
    std::snprintf(id, sizeof id, "game-%02d-%03d", row, column);
    const std::string base = std::string("https://media.example.net/games/") + id;
    catalog::Game game;
    game.id = id;
    game.title = "Ōkami Drift " + std::to_string(column);
    game.subtitle = "A \"quoted\" subtitle";
    game.description = "Drift through a painted world.\nRace, explore, and find the 🚀 in every hollow.";
    game.tags = {"racing", "adventure", "co-op"};
    game.platforms = {"windows"};
    game.access_model = column % 3 == 0 ? "free" : "paid";
    game.artwork = base + "/shot-0-small.webp";
    game.price = store::Price{"EUR", 1999, 999 + static_cast<std::uint64_t>(column), 50, "2025-01-01T00:00:00Z", true};
    game.slug = std::string("okami-drift-") + std::to_string(column);
    game.published_at = "2024-03-01T12:00:00Z";
    game.languages = {"en", "de", "ja"};
    game.minimum_age = 12;
    for (int s = 0; s < 4; ++s) {
        game.screenshots.push_back(base + "/shot-" + std::to_string(s) + "-small.webp");
        game.full_screenshots.push_back(base + "/shot-" + std::to_string(s) + "-large.webp");
    }
    game.art = catalog::DesktopArt{catalog::Art{base + "/key.webp", 50, 40}, catalog::Art{base + "/tall.webp", 50, 50},
                                   catalog::Art{base + "/wide.webp", 50, 50}, catalog::Art{base + "/icon.png", 50, 50}};
    game.early_access = column % 7 == 0;
    game.release_date = "2025-Q2";
    return game;
}

// The store's largest answer: 32 rows of 100 full games.
front_page::FrontPage make_page() {
    front_page::FrontPage page;
    page.lineup_id = "lineup-home";
    page.served_id = "served-1";
    page.platform = "windows";
    for (int r = 0; r < 32; ++r) {
        front_page::Row row{"row-" + std::to_string(r), "featured", "Row " + std::to_string(r), "indie", {}};
        for (int c = 0; c < 100; ++c) row.items.push_back(full_game(r, c));
        page.rows.push_back(std::move(row));
    }
    return page;
}

}  // namespace bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    static const auto page = bench::make_page();
    return bench::run_record_against_boost(
        "front_page_bench", "front_page", page,
        std::to_string(page.rows.size()) + " rows of " + std::to_string(page.rows.front().items.size()) + " games");
}
