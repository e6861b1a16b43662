// The Steam library list reader on any text: every path it finds is
// non-empty and free of quotes.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "mods/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto& path : vantor::mods::vdf_library_paths(text)) {
        if (path.empty() || path.find('"') != std::string_view::npos) {
            std::fprintf(stderr, "steam_vdf_fuzz: bad path\n");
            std::abort();
        }
    }
    return 0;
}
