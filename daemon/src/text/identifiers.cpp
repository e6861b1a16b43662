/*
 * Checks identifiers and cleans up text. The identifier checks look at bytes, allow a fixed ASCII
 * set and measure length in bytes. The text functions decode UTF-8 through for_each_character,
 * whose callback returns true to go on and false to stop, and they collect their result in
 * captured variables.
 */
#include "text/identifiers.h"

#include <algorithm>

#include "text/utf8.h"

namespace vantor::text {

namespace {

bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

bool is_simple_id(std::string_view text) {
    if (text.empty() || text.size() > 160) return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return is_ascii_alnum(c) || c == '-' || c == '_'; });
}

// Stricter than is_simple_id: at most 128 bytes, and the first must be a letter or digit, so "-a"
// fails here but passes there.
bool is_id_token(std::string_view text) {
    if (text.empty() || text.size() > 128 || !is_ascii_alnum(text.front())) return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return is_ascii_alnum(c) || c == '-' || c == '_'; });
}

bool is_url_token(std::string_view text) {
    if (text.empty() || text.size() > 128) return false;
    const bool unreserved = std::all_of(text.begin(), text.end(), [](char c) {
        return is_ascii_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
    });
    // At least one character must not be a dot, because "." and ".." have a special meaning as URL
    // path segments; "a.b" passes.
    return unreserved && text.find_first_not_of('.') != std::string_view::npos;
}

bool check_identifier_list(std::initializer_list<std::string_view> ids) {
    // One bad or empty id fails the whole list; a list without ids passes.
    return std::all_of(ids.begin(), ids.end(), is_simple_id);
}

// Checks the characters only: empty text passes, and so does "..", so length and reserved names
// are up to the caller.
bool has_only_file_name_chars(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return is_ascii_alnum(c) || c == ' ' || c == '-' || c == '.' || c == '_'; });
}

std::optional<std::string_view> validate_visible_ascii(std::string_view text) {
    constexpr std::size_t kMaxBytes = 2048;
    if (text.empty() || text.size() > kMaxBytes) return std::nullopt;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        // 0x21 to 0x7E leaves out the space as well as controls and non-ASCII bytes.
        if (byte < 0x21 || byte > 0x7E) return std::nullopt;
    }
    return text;
}

bool is_control_character(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

bool contains_control_character(std::string_view utf8) {
    bool found = false;
    for_each_character(utf8, [&](char32_t c, std::string_view) {
        found = is_control_character(c);
        return !found;
    });
    return found;
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_white_space(std::string_view utf8) {
    // Starting with begin past end makes blank or empty text come out empty. For " a b " the walk
    // ends with begin 1 and end 4, giving "a b"; the inner space stays.
    std::size_t begin = utf8.size(), end = 0, offset = 0;
    for_each_character(utf8, [&](char32_t c, std::string_view bytes) {
        if (!is_white_space(c)) {
            begin = std::min(begin, offset);
            end = offset + bytes.size();
        }
        offset += bytes.size();
        return true;
    });
    return begin < end ? utf8.substr(begin, end - begin) : std::string_view{};
}

bool is_blank(std::string_view utf8) {
    // Empty text never reaches the callback and so counts as blank.
    bool blank = true;
    for_each_character(utf8, [&](char32_t c, std::string_view) {
        blank = is_white_space(c);
        return blank;
    });
    return blank;
}

std::string take_chars_without_controls(std::string_view utf8, std::size_t limit) {
    std::string out;
    // Needed because the limit is lowered before it is compared with zero; a zero would wrap round
    // and lift the limit.
    if (limit == 0) return out;
    for_each_character(utf8, [&](char32_t c, std::string_view bytes) {
        // Dropped controls do not use up the limit, and line feeds are kept: "a\tb\nc" with limit
        // 3 gives "ab\n".
        if (c != U'\n' && is_control_character(c)) return true;
        // An ill-formed sequence is kept as U+FFFD: the copy stays UTF-8.
        out.append(c == U'\uFFFD' && bytes != "\xEF\xBF\xBD" ? std::string_view("\xEF\xBF\xBD") : bytes);
        return --limit != 0;
    });
    return out;
}

char32_t first_character(std::string_view utf8) {
    // Stays the result for empty text.
    char32_t first = U'\uFFFD';
    for_each_character(utf8, [&](char32_t c, std::string_view) {
        first = c;
        return false;
    });
    return first;
}

char32_t last_character(std::string_view utf8) {
    // Step back over continuation bytes to the last sequence's start.
    std::size_t start = utf8.size() - 1;
    while (start > 0 && utf8.size() - start < 4 && (static_cast<unsigned char>(utf8[start]) & 0xC0) == 0x80) --start;
    // Each character overwrites the one before, so the last one decoded in the tail is returned.
    // The tail is at most four bytes, the longest UTF-8 sequence.
    char32_t last = U'\uFFFD';
    for_each_character(utf8.substr(start), [&](char32_t c, std::string_view) {
        last = c;
        return true;
    });
    return last;
}

}  // namespace vantor::text

namespace vantor::model {

bool is_identifier(std::string_view text) {
    auto allowed = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
               c == ':' || c == '_';
    };
    // Dots, colons, dashes and underscores are allowed, but not in first place: "a:b" passes, ":b"
    // does not.
    if (text.empty() || text.size() > 160 || !allowed(text.front()) || text.front() == '-' || text.front() == '.' ||
        text.front() == ':' || text.front() == '_')
        return false;
    return std::all_of(text.begin(), text.end(), allowed);
}

}  // namespace vantor::model
