/*
 * Strips Unicode white space from both ends of every name in a list, stepping through the UTF-8
 * one sequence at a time. The list keeps its length and order, so a blank name stays as an empty
 * string.
 */
#include "library/collection_names.h"

#include <cstdint>
#include <string_view>

#include "text/utf8.h"

namespace vantor::library {

namespace {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Needs the positive length that sequence_length gave for i; nothing is checked here. E3 80 80
// gives 3 << 12, which is U+3000.
char32_t decode(std::string_view s, std::size_t i, int length) {
    auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[i + k]); };
    switch (length) {
    case 1: return byte(0);
    case 2: return (char32_t(byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    case 3: return (char32_t(byte(0) & 0x0F) << 12) | (char32_t(byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    default:
        return (char32_t(byte(0) & 0x07) << 18) | (char32_t(byte(1) & 0x3F) << 12) | (char32_t(byte(2) & 0x3F) << 6) |
               (byte(3) & 0x3F);
    }
}

std::string trim(std::string_view s) {
    // begin at the size means nothing kept yet, so an all-white name ends empty. For " a b " begin
    // becomes 1 and end 4, which keeps the inner space.
    std::size_t begin = s.size();
    std::size_t end = 0;
    for (std::size_t i = 0; i < s.size();) {
        int length = text::sequence_length(s, i);
        // An ill-formed sequence is no white space: it stays.
        std::size_t step = static_cast<std::size_t>(length < 0 ? -length : length);
        if (length < 0 || !is_white_space(decode(s, i, length))) {
            if (begin == s.size()) begin = i;
            end = i + step;
        }
        i += step;
    }
    return begin < end ? std::string(s.substr(begin, end - begin)) : std::string();
}

}  // namespace

std::vector<std::string> trim_collection_names(std::vector<std::string> names) {
    for (auto& name : names) name = trim(name);
    return names;
}

}  // namespace vantor::library
