// The update feed's manifest: any answer gives a manifest with a version and
// an https package address, or a refusal; the program's own keys read from
// any JSON without a crash.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "json/value.h"
#include "native/update/rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    using namespace vantor::ui::update;
    if (auto manifest = parse_manifest(text)) {
        if (!manifest->package_url.starts_with("https://")) {
            std::fprintf(stderr, "update_manifest_fuzz: package at %s\n", manifest->package_url.c_str());
            std::abort();
        }
        (void)is_newer(*manifest, "1.0.14");
    }
    if (auto value = vantor::json::parse_content(text)) {
        (void)is_required(*value, "1.0.14");
        if (highlights(*value).size() > 3) std::abort();
    }
    return 0;
}
