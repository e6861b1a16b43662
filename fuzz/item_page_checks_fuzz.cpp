// A game's item page and the catalogue's page across games, checked from the
// value tree of one input; the first byte picks the check and its limit. A
// check reads a copy: the value it was given stays as it was.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "catalog/store_checks.h"
#include "json/value.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantor;
    if (size == 0) return 0;
    auto tree = json::parse_tree(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    if (!tree) return 0;
    const json::Value before = *tree;
    const std::size_t limit = data[0] >> 1;
    if (data[0] & 1)
        (void)catalog::check_item_page(*tree, "game_1", limit);
    else
        (void)catalog::map_catalog_page(*tree, limit);
    if (!(*tree == before)) {
        std::fprintf(stderr, "item_page_checks_fuzz: a check changed its value\n");
        std::abort();
    }
    return 0;
}
