// The configure's check of a mods release manifest that a build is to embed:
// the daemon's own reader on the file's text, so that a manifest that
// configures is one that the daemon reads. Prints the reader's reason and
// exits 1 when it does not read.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "mods/release.h"

namespace vantor::mods {

// The check itself embeds no manifest.
std::optional<std::string_view> embedded_release_text() { return std::nullopt; }

}  // namespace vantor::mods

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: release_check MANIFEST\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::printf("it cannot be opened\n");
        return 1;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto read = vantor::mods::read_release(text);
    if (!read) {
        std::printf("%s\n", read.error().message.c_str());
        return 1;
    }
    return 0;
}
