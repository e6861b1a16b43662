/*
 * Turns an archive's entry name into checked path components. Separators are unified and the ends
 * trimmed, desktop metadata is answered with an empty EntryPath, and the rest must pass length and
 * character rules. Each component goes through plain_component first, since windows_safe_name
 * looks at the last character and so needs a non-empty one.
 */
#include "download/unpack/entry_name.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "text/utf8.h"

namespace vantor::unpack {

namespace {

// Code points of a valid UTF-8 text, one at a time.
char32_t code_point_at(std::string_view s, std::size_t& i) {
    // `i` moves on by at least one byte, so the caller's loop ends. The bytes C3 A9 give 3 << 6 |
    // 0x29, which is 0xE9.
    auto length = text::sequence_length(s, i);
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    char32_t value = 0;
    switch (length) {
    case 1: value = byte(0); break;
    case 2: value = (byte(0) & 0x1fu) << 6 | (byte(1) & 0x3fu); break;
    case 3: value = (byte(0) & 0x0fu) << 12 | (byte(1) & 0x3fu) << 6 | (byte(2) & 0x3fu); break;
    default: value = (byte(0) & 0x07u) << 18 | (byte(1) & 0x3fu) << 12 | (byte(2) & 0x3fu) << 6 | (byte(3) & 0x3fu);
    }
    i += static_cast<std::size_t>(length > 0 ? length : 1);
    return value;
}

bool plain_component(std::string_view c) {
    if (c.empty() || c.size() > 255 || c == "." || c == "..") return false;
    for (std::size_t i = 0; i < c.size();) {
        auto cp = code_point_at(c, i);
        // Tested on code points rather than bytes: 0x80 to 0x9f are control characters as code
        // points but ordinary continuation bytes inside longer sequences.
        if (cp < 0x20 || cp == ':' || (cp >= 0x7f && cp <= 0x9f)) return false;
    }
    return true;
}

bool windows_safe_name(std::string_view c) {
    // The stem ends at the first dot, so "con.tar.gz" is compared as CON and refused.
    auto stem = c.substr(0, c.find('.'));
    std::string upper(stem);
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char ch) {
        return ch < 0x80 ? static_cast<char>(std::toupper(ch)) : static_cast<char>(ch);
    });
    for (auto reserved : {"CON", "PRN", "AUX", "NUL"})
        if (upper == reserved) return false;
    if (upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '0' &&
        upper[3] <= '9')
        return false;
    if (c.back() == ' ' || c.back() == '.') return false;
    return c.find_first_of("<>\"*?|") == std::string_view::npos;
}

}  // namespace

std::expected<EntryPath, library::Problem> normalize_entry_name_standin(std::string_view name) {
    if (!text::is_valid_utf8(name)) return std::unexpected(library::Problem::archive_rejected);
    std::string path(name);
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.size() != 1)
        while (path.starts_with("./")) path.erase(0, 2);
    while (!path.empty() && path.back() == '/') path.pop_back();
    if (path.empty() || path == ".") return EntryPath{};

    std::vector<std::string> components;
    for (std::size_t start = 0;;) {
        auto slash = path.find('/', start);
        components.emplace_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    const auto& last = components.back();
    // Skipping is decided before the refusals below, so "/__MACOSX/x" is skipped, not rejected.
    if (last == ".DS_Store" || (last.size() >= 2 && last.starts_with("._"))) return EntryPath{};
    if (std::find(components.begin(), components.end(), "__MACOSX") != components.end()) return EntryPath{};
    if (path.size() > 1024 || path.front() == '/') return std::unexpected(library::Problem::archive_rejected);
    // An empty component, as in "a//b", is refused here, and so is "..".
    for (const auto& component : components)
        if (!plain_component(component) || !windows_safe_name(component))
            return std::unexpected(library::Problem::archive_rejected);
    return EntryPath{std::move(components)};
}

}  // namespace vantor::unpack
