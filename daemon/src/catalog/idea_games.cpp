/*
 * Reads raw claim values into records and turns the games of shipped claims into catalogue games,
 * skipping whatever does not read or convert.
 */
#include "catalog/idea_games.h"

#include <ranges>

#include "catalog/game_model.h"
#include "json/codec.h"

namespace vantor::ideas {

namespace {

constexpr std::size_t kClaimsLookedAt = 50;

}  // namespace

std::vector<RawClaim> read_claims(std::vector<json::Value> values) {
    std::vector<RawClaim> out;
    // The limit counts values looked at, not claims kept: of 60 values whose first 10 fail, 40
    // come out.
    for (auto& value : values | std::views::take(kClaimsLookedAt)) {
        if (auto claim = json::read_value<RawClaim>(std::move(value))) out.push_back(std::move(*claim));
    }
    return out;
}

std::vector<catalog::Game> made_games_from_claims(const catalog::PublicCatalog& catalog, std::vector<RawClaim> claims) {
    std::vector<catalog::Game> out;
    for (auto& claim : claims) {
        if (claim.state != "shipped" || !claim.game) continue;
        if (auto converted = catalog::game_from_raw(catalog, std::move(*claim.game)))
            out.push_back(std::move(converted->game));
    }
    return out;
}

}  // namespace vantor::ideas
