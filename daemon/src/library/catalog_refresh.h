#pragma once

// Library titles and artwork kept in step with what the catalogue shows of
// the same games.

#include <span>

namespace vantor::catalog {
struct Game;
struct Page;
}  // namespace vantor::catalog

namespace vantor::library {

class Library;

// Every public record of one of these games takes the game's title and
// artwork (its tall capsule when it has one) when they differ and pass the
// entry checks: one journal save and one publication for all of them; a
// failed save puts the old values back and publishes nothing. Nothing while
// the library closes. The caller's answer does not depend on it.
void refresh_catalog_entries(Library& library, std::span<const catalog::Game> games);
void refresh_catalog_entries(Library& library, const catalog::Game& game);
void refresh_catalog_entries(Library& library, const catalog::Page& page);

}  // namespace vantor::library
