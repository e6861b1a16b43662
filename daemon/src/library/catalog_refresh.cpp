#include "library/catalog_refresh.h"

#include <string>
#include <vector>

#include "catalog/records.h"
#include "library/library.h"
#include "library/record_checks.h"

namespace vantor::library {

namespace {

// The tall capsule is the picture the library shows; a game without one
// keeps its plain artwork.
std::optional<std::string> library_artwork(const catalog::Game& game) {
    if (game.art.capsule_tall) return game.art.capsule_tall->path;
    return game.artwork;
}

struct Earlier {
    Record* record;
    std::string title;
    std::optional<std::string> artwork;
};

}  // namespace

void refresh_catalog_entries(Library& library, std::span<const catalog::Game> games) {
    library.with_state([&](LibraryState& state) {
        if (state.closing) return;
        std::vector<Earlier> changed;
        for (const catalog::Game& game : games) {
            std::optional<std::string> artwork = library_artwork(game);
            if (validate_entry_fields(game.id, game.title, artwork)) continue;
            // Private versions keep the titles they were installed under.
            auto found = state.journal.records.find(record_key(game.id));
            if (found == state.journal.records.end()) continue;
            Record& record = found->second;
            if (record.title == game.title && record.artwork == artwork) continue;
            changed.push_back({&record, record.title, record.artwork});
            record.title = game.title;
            record.artwork = std::move(artwork);
        }
        if (changed.empty()) return;
        if (library.save_journal(state)) {
            // Backwards, so a game listed twice ends with its first old value.
            for (auto it = changed.rbegin(); it != changed.rend(); ++it) {
                it->record->title = std::move(it->title);
                it->record->artwork = std::move(it->artwork);
            }
            return;
        }
        library.note_change(state);
    });
}

void refresh_catalog_entries(Library& library, const catalog::Game& game) {
    refresh_catalog_entries(library, std::span<const catalog::Game>(&game, 1));
}

void refresh_catalog_entries(Library& library, const catalog::Page& page) {
    refresh_catalog_entries(library, std::span<const catalog::Game>(page.items));
}

}  // namespace vantor::library
