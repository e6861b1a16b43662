// The catalogue loader on any text, and a loaded catalogue's check of one
// event; neither may fail other than by its texts.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "analytics/catalog.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantor;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto catalog = analytics::parse_catalog(text);
    if (!catalog) return 0;
    for (const auto& [name, spec] : catalog->events) {
        analytics::Properties properties;
        for (const auto& [property, p] : spec.properties) properties.emplace(property, json::Value(std::string(text)));
        (void)catalog->check_event(name, "windows", properties);
    }
    return 0;
}
