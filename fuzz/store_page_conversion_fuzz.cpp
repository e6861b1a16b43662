// A store page body read and every game converted: whatever the bytes, the
// reader answers a page or the invalid-response error, and every image
// reference of a page it accepts is a path of this game's images.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "catalog/checks.h"
#include "catalog/game_model.h"

namespace {

using namespace vantor;

const catalog::PublicCatalog& bases() {
    static const catalog::PublicCatalog catalog =
        *catalog::PublicCatalog::for_bases("https://api.test/", "https://cdn.test/", "https://media.test/", nullptr);
    return catalog;
}

bool is_reference(std::string_view path) {
    return catalog::is_game_image_path(path) || catalog::is_me_image_path(path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    auto page = catalog::read_store_page(bases(), body);
    if (!page) {
        if (page.error().message() != "invalid public catalog response") std::abort();
        return 0;
    }
    if (page->items.size() > catalog::kMaxPageGames) std::abort();
    for (const auto& game : page->items) {
        if (!catalog::is_valid_id(game.id) || game.screenshots.size() > 12 ||
            game.screenshots.size() != game.full_screenshots.size())
            std::abort();
        for (const auto& shot : game.screenshots)
            if (!is_reference(shot)) std::abort();
        for (const auto& art : {game.art.key_art, game.art.capsule_tall, game.art.capsule_wide, game.art.icon})
            if (art && (!is_reference(art->path) || art->focus_x > 100 || art->focus_y > 100)) std::abort();
    }
    return 0;
}
