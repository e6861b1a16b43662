// Image-reference screening of any URL text: a reference is only ever a path
// of a variant of the named game's images of that size, on the catalogue's
// own origins; the checks of paths never crash on any text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto screened = catalog::screen_image_url(bases(), text);
    if (screened && (screened->path.empty() || screened->path.front() != '/')) std::abort();
    for (std::uint32_t variant : {512u, 1920u}) {
        auto reference = catalog::game_image_ref(bases(), text, "game_a", variant);
        if (!reference) continue;
        auto fetch = catalog::me_image_path(*reference).value_or(*reference);
        if (!catalog::is_game_image_path(fetch) || !fetch.ends_with("/" + std::to_string(variant)) ||
            fetch.find("/games/game_a/") == std::string::npos)
            std::abort();
    }
    (void)catalog::is_item_image_path(text);
    (void)catalog::is_idea_image_path(text);
    (void)catalog::clean_label(std::string(text));
    (void)catalog::clean_text(text, 16);
    return 0;
}
