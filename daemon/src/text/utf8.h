#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantor::text {

// The bytes as UTF-8 text: every ill-formed sequence (each maximal invalid
// subpart) becomes U+FFFD; well-formed text comes back unchanged.
std::string to_utf8_lossy(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

// Length of the well-formed sequence starting at `i` (i < s.size()), or of
// the maximal invalid subpart there (negated), following the Unicode table
// of well-formed byte sequences.
int sequence_length(std::string_view s, std::size_t i);

// The scalar value of the well-formed sequence of `length` bytes at `i`.
inline char32_t decode_sequence(std::string_view s, std::size_t i, int length) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    switch (length) {
    case 1: return byte(0);
    case 2: return (char32_t{byte(0)} & 0x1F) << 6 | (byte(1) & 0x3F);
    case 3: return (char32_t{byte(0)} & 0x0F) << 12 | (char32_t{byte(1)} & 0x3F) << 6 | (byte(2) & 0x3F);
    default:
        return (char32_t{byte(0)} & 0x07) << 18 | (char32_t{byte(1)} & 0x3F) << 12 | (char32_t{byte(2)} & 0x3F) << 6 |
               (byte(3) & 0x3F);
    }
}

// Calls visit(character, its bytes) for each character of the text in
// order, until visit returns false. An ill-formed sequence (each maximal
// invalid subpart) is one character, U+FFFD, with its own bytes.
template <typename Visit>
void for_each_character(std::string_view s, Visit visit) {
    for (std::size_t i = 0; i < s.size();) {
        int length = sequence_length(s, i);
        std::size_t bytes = static_cast<std::size_t>(length < 0 ? -length : length);
        char32_t c = length < 0 ? U'\uFFFD' : decode_sequence(s, i, length);
        if (!visit(c, s.substr(i, bytes))) return;
        i += bytes;
    }
}

}  // namespace vantor::text
