#pragma once

// The platform's front-page lineup read into the desktop protocol's page:
// the page and its rows checked, every item converted as a store game.

#include <expected>
#include <string_view>

#include "front_page/records.h"
#include "game_page/records.h"
#include "json/value.h"

namespace vantor::catalog {
class PublicCatalog;
}

namespace vantor::front_page {

inline constexpr std::size_t kRowLimit = 32;
inline constexpr std::size_t kRowItemLimit = 100;
inline constexpr std::size_t kTitleLimit = 200;

// Fails as a whole (invalid_response) on a page for another platform, an
// empty lineup id, a bad row or an item that is no store game; a served id
// that is no opaque key is dropped.
std::expected<FrontPage, game_page::Problem> read_front_page(json::Value value, std::string_view platform,
                                                             const catalog::PublicCatalog& catalog);

}  // namespace vantor::front_page
