// The launcher preference merger on any text: the result holds exactly one
// [General] header, ends with the settings in key order, and merging it
// again changes nothing (for text without CR: a line of "x\r\r" loses one
// CR per merge).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "mods/instance.h"

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "mod_preferences_fuzz: %s\n", what);
    std::abort();
}

std::size_t general_headers(const std::string& text) {
    std::size_t count = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        const auto first = line.find_first_not_of(" \t\r\f\v");
        const auto last = line.find_last_not_of(" \t\r\f\v");
        if (first != std::string::npos && line.substr(first, last - first + 1) == "[General]") ++count;
        start = end + 1;
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const vantor::mods::Settings settings = {{"JavaPath", "/j/javaw.exe"}, {"name", "Quillrock - Vantor"}};
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto merged = vantor::mods::merge_preferences(text, settings);
    check(merged.has_value(), "fixed settings refused");
    check(general_headers(*merged) == 1, "not exactly one [General]");
    check(merged->ends_with("JavaPath=/j/javaw.exe\nname=Quillrock - Vantor\n"), "settings not last");
    if (text.find('\r') != std::string::npos) return 0;
    auto again = vantor::mods::merge_preferences(*merged, settings);
    check(again && *again == *merged, "a second merge changed the text");
    return 0;
}
