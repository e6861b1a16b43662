#pragma once

// Small text checks that several feature handlers share.

#include <optional>
#include <string_view>

namespace vantor::text {

// Absent or at most 4,000 characters, and no U+0000.
bool is_valid_message_text(std::optional<std::string_view> text);
bool contains_nul_character(std::string_view text);
// Unicode scalar values in UTF-8 text.
std::size_t count_characters(std::string_view utf8);

}  // namespace vantor::text
