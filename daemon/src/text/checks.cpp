#include "text/checks.h"

namespace vantor::text {

std::size_t count_characters(std::string_view utf8) {
    std::size_t count = 0;
    for (char c : utf8) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    }
    return count;
}

bool contains_nul_character(std::string_view text) { return text.find('\0') != std::string_view::npos; }

bool is_valid_message_text(std::optional<std::string_view> text) {
    if (!text) return true;
    return count_characters(*text) <= 4000 && !contains_nul_character(*text);
}

}  // namespace vantor::text
