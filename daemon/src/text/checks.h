#pragma once

// Small text checks that several feature handlers share.

#include <cstddef>
#include <optional>
#include <string_view>

namespace vantor::text {

// Absent or at most 4,000 characters, and no U+0000.
bool is_valid_message_text(std::optional<std::string_view> text);
bool contains_nul_character(std::string_view text);
// Unicode scalar values in UTF-8 text.
std::size_t count_characters(std::string_view utf8);
// The first `limit` characters of UTF-8 text.
std::string_view first_characters(std::string_view utf8, std::size_t limit);
// Whether UTF-8 text holds a character below U+0020 or from U+007F to
// U+009F other than those of `allowed` (ASCII controls only).
bool has_control_character_except(std::string_view utf8, std::string_view allowed);

}  // namespace vantor::text
