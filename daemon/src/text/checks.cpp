/*
 * Counts, cuts and checks UTF-8 text byte by byte, without decoding it. A byte of the form
 * 10xxxxxx continues a character, so each other byte is taken as a start.
 */
#include "text/checks.h"

namespace vantor::text {

std::size_t count_characters(std::string_view utf8) {
    std::size_t count = 0;
    for (char c : utf8) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    }
    return count;
}

std::string_view first_characters(std::string_view utf8, std::size_t limit) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) continue;
        // Cuts only at a character's start: "héllo" with limit 2 stops at byte 3 and gives "hé",
        // never half of the é.
        if (chars == limit) return utf8.substr(0, i);
        ++chars;
    }
    return utf8;
}

bool has_control_character_except(std::string_view utf8, std::string_view allowed) {
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x20 || b == 0x7F) {
            if (allowed.find(static_cast<char>(b)) == std::string_view::npos) return true;
        } else if (b == 0xC2 && i + 1 < utf8.size()) {
            // U+0080 to U+009F are encoded as C2 80 to C2 9F, hence the look at the second byte.
            const auto next = static_cast<unsigned char>(utf8[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return true;  // U+0080..U+009F
        }
    }
    return false;
}

bool contains_nul_character(std::string_view text) { return text.find('\0') != std::string_view::npos; }

bool is_valid_message_text(std::optional<std::string_view> text) {
    if (!text) return true;
    return count_characters(*text) <= 4000 && !contains_nul_character(*text);
}

}  // namespace vantor::text
