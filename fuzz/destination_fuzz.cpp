// The page's destinations: any JSON the page may send gives either one
// address built from our fixed parts or a rejection, never a crash; an
// address is always one of the schemes we build.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "json/value.h"
#include "native/destinations/destinations.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto value = vantor::json::parse_content(text);
    if (!value) return 0;
    auto url = vantor::ui::destination_url(*value);
    if (url && !(url->starts_with("https://") || url->starts_with("mailto:") || url->starts_with("codex://") ||
                 url->starts_with("claude://"))) {
        std::fprintf(stderr, "destination_fuzz: unexpected address %s\n", url->c_str());
        std::abort();
    }
    return 0;
}
