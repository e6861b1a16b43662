// The desktop's mimeapps.list, whatever it holds: the program's link
// handler set in it reads back as the default and setting it again changes
// nothing; taken out, no default is left; and every line that does not name
// the scheme is kept.
//
// Input: one byte, whose low bit picks the handler's removal, then the file.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "framework/desktop_entry.h"

namespace {

using vantor::framework::default_application;
using vantor::framework::with_default_application;

constexpr std::string_view kType = "x-scheme-handler/vantor-desktop";
constexpr std::string_view kHandler = "vantor-desktop-handler.desktop";

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "mimeapps_fuzz: %s\n", what);
    std::abort();
}

// The lines that do not name the scheme, counted.
std::map<std::string_view, int> other_lines(std::string_view text) {
    std::map<std::string_view, int> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const auto line = text.substr(0, end);
        if (line.find(kType) == std::string_view::npos) ++lines[line];
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const bool remove = data[0] & 1;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    (void)default_application(text, kType);
    const std::optional<std::string_view> handler = remove ? std::nullopt : std::optional<std::string_view>(kHandler);
    const std::string written = with_default_application(text, kType, handler);
    if (remove)
        check(!default_application(written, kType), "a removed handler is still the default");
    else
        check(default_application(written, kType) == kHandler, "the handler set does not read back");
    check(with_default_application(written, kType, handler) == written, "setting it again changed the file");
    const auto before = other_lines(text), after = other_lines(written);
    for (const auto& [line, count] : before) {
        const auto kept = after.find(line);
        check(kept != after.end() && kept->second >= count, "a line that does not name the scheme was lost");
    }
    return 0;
}
