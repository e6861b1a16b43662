#pragma once

// Text rules for what the platform's services send: identifiers, file-name
// characters, control characters, and a bounded copy without controls.

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace vantor::text {

// 1 to 160 bytes, each an ASCII letter, digit, '-' or '_'.
bool is_simple_id(std::string_view text);
// 1 to 128 bytes: an ASCII letter or digit, then letters, digits, '-' or '_'.
bool is_id_token(std::string_view text);
// 1 to 128 bytes, each an ASCII letter, digit, '-', '.', '_' or '~' (the
// characters a URL path segment holds unescaped), and not dots alone.
bool is_url_token(std::string_view text);
// Every text of the list is an identifier; stops at the first that is not.
bool check_identifier_list(std::initializer_list<std::string_view> ids);
// Every byte an ASCII letter, digit, space, '-', '.' or '_'; "" passes.
bool has_only_file_name_chars(std::string_view text);

// The text when it is 1 to 2,048 bytes, each visible ASCII (0x21 to 0x7E,
// no space); none otherwise. Command readers turn none into their own
// refusal (the CAPTCHA answer's "Invalid CAPTCHA answer").
std::optional<std::string_view> validate_visible_ascii(std::string_view text);

// U+0000 to U+001F and U+007F to U+009F.
bool is_control_character(char32_t c);
// Whether UTF-8 text holds a control character.
bool contains_control_character(std::string_view utf8);
// Unicode's White_Space property.
bool is_white_space(char32_t c);
// The text without the white space at its ends.
std::string_view trim_white_space(std::string_view utf8);
// Empty, or white space only.
bool is_blank(std::string_view utf8);

// At most `limit` characters of the text, in order, without its control
// characters other than line feed (dropped ones do not count).
std::string take_chars_without_controls(std::string_view utf8, std::size_t limit);

// The first and the last character of UTF-8 text (U+FFFD for an ill-formed
// sequence); the text must not be empty.
char32_t first_character(std::string_view utf8);
char32_t last_character(std::string_view utf8);

}  // namespace vantor::text

namespace vantor::model {

// 1 to 160 bytes: an ASCII letter or digit, then letters, digits, '-', '.',
// ':' or '_'.
bool is_identifier(std::string_view text);

}  // namespace vantor::model
