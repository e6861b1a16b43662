// One owned passport item, read from its value tree. An item that reads has
// a trimmed name of 1 to 120 characters and, when it has artwork, a short
// URL and a lower-case SHA-256 digest.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "catalog/checks.h"
#include "catalog/passport_item.h"
#include "text/checks.h"

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "catalog_passport_item_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantor;
    auto value = json::parse_tree(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!value) return 0;
    auto item = catalog::read_passport_item(*value);
    if (!item) return 0;
    const auto chars = text::count_characters(item->name);
    check(chars >= 1 && chars <= 120, "name length");
    check(!item->owned_item_id.empty() && item->owned_item_id.size() <= 128, "owned item id");
    if (item->artwork) {
        check(item->artwork->url.size() <= 2048, "long url");
        check(catalog::is_sha256_hex(item->artwork->digest), "digest");
    }
    return 0;
}
