// A game's store-items answer: decoded, checked and converted. Whatever the
// bytes, a page that passes holds only this game's items, at most 50, with
// pictures that are this item's own 512 variants on our origins and offer
// ids that are id tokens.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "catalog/store_items.h"
#include "text/identifiers.h"

namespace {

using namespace vantor;

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "catalog_store_page_fuzz: %s\n", what);
    std::abort();
}

bool is_own_picture(const std::optional<std::string>& image, std::string_view item_id) {
    if (!image) return true;
    const std::string prefix = "/v1/games/game_alpha/store/items/" + std::string(item_id) + "/";
    return image->starts_with(prefix) && image->ends_with("/variants/512");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const text::Url api = *text::parse_url("https://api.test");
    static const text::Url cdn = *text::parse_url("https://cdn.test");
    auto page = catalog::read_store_item_page({api, cdn}, {data, size}, "game_alpha");
    if (!page) {
        check(page.error().message() == "invalid public catalog response", "a failure of another kind");
        return 0;
    }
    check(page->items.size() <= 50, "more than 50 items");
    check(!page->next_cursor || (!page->next_cursor->empty() && page->next_cursor->size() <= 2048), "cursor");
    for (const auto& item : page->items) {
        check(item.game_id == "game_alpha", "another game's item");
        check(is_own_picture(item.image, item.item_id), "a picture of something else");
        check(!item.offer_id || text::is_id_token(*item.offer_id), "an offer id that is no token");
    }
    for (const auto& bundle : page->bundles) {
        check(!bundle.contents.empty() && bundle.contents.size() <= 16, "bundle contents");
        check(bundle.list_sparks >= bundle.sparks, "a list price below the price");
        for (const auto& content : bundle.contents)
            check(is_own_picture(content.image, content.item_id), "content picture");
    }
    return 0;
}
