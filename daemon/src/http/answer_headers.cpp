/*
 * Parses status lines, header lines and a few header values, and checks text that is to become
 * part of a request. Everything works on bytes and ASCII rules, without the locale. Malformed
 * input gives an empty result or false and throws nothing of its own. Views that are returned
 * point into the caller's text or header list, which must outlive them.
 */
#include "http/answer_headers.h"

#include <algorithm>
#include <charconv>

namespace vantor::http {

namespace {

bool is_tchar(unsigned char c) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool iequals(std::string_view a, std::string_view b) {
    // Sizes are compared first because std::equal reads as many characters of b as a has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

std::string_view trim(std::string_view text, std::string_view blanks = " \t") {
    auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(blanks);
    // For "  ab " first is 2 and last is 3, so the length is 3 - 2 + 1 = 2.
    return text.substr(first, last - first + 1);
}

bool visible_or_tab(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return c == '\t' || (u >= 0x20 && u <= 0x7E);
    });
}

// The whole text must be digits that fit 64 bits. from_chars takes no sign or leading space here,
// "12a" stops before the end, and 18446744073709551616 is out of range; each gives nothing.
std::optional<std::uint64_t> digits_value(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

bool is_token(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return is_tchar(c); });
}

// Bytes from 0x80 up are allowed, and so is an empty value.
bool is_field_value(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return c == '\t' || (u >= 0x20 && u != 0x7F);
    });
}

std::optional<std::string_view> first_header(const HeaderList& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (iequals(key, name)) return std::string_view(value);
    }
    return std::nullopt;
}

std::optional<std::uint16_t> parse_status_line(std::string_view line) {
    // "HTTP/x[.y] NNN[ reason]"
    if (!line.starts_with("HTTP/")) return std::nullopt;
    auto space = line.find(' ');
    // Three characters must follow the space: "HTTP/1.1 200" has its space at 8 and exactly the 12
    // characters needed.
    if (space == std::string_view::npos || line.size() < space + 4) return std::nullopt;
    std::string_view code = line.substr(space + 1, 3);
    if (!std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    // The code must end there, so "HTTP/1.1 2000" is not read as 200.
    if (line.size() > space + 4 && line[space + 4] != ' ' && line[space + 4] != '\r' && line[space + 4] != '\n')
        return std::nullopt;
    auto value = static_cast<std::uint16_t>((code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0'));
    // Three digits can still be too small: "099" gives 99 and is refused.
    if (value < 100) return std::nullopt;
    return value;
}

std::optional<std::pair<std::string, std::string>> parse_header_line(std::string_view line) {
    // The two-byte ending is tried first; otherwise a "\r" would stay behind and the check below
    // would refuse the line.
    if (line.ends_with("\r\n"))
        line.remove_suffix(2);
    else if (line.ends_with('\n'))
        line.remove_suffix(1);
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view name = line.substr(0, colon);
    std::string_view value = trim(line.substr(colon + 1));
    // The length 3 is given because the literal starts with a NUL, which would otherwise end it at
    // once. A space before the colon fails the token check.
    if (!is_token(name) || value.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos)
        return std::nullopt;
    return std::pair{std::string(name), std::string(value)};
}

std::optional<std::uint64_t> declared_length(const HeaderList& headers, bool& malformed) {
    malformed = false;
    std::optional<std::uint64_t> length;
    for (const auto& [key, value] : headers) {
        if (!iequals(key, "content-length")) continue;
        auto read = digits_value(value);
        // Copies are compared as numbers, so "5" and "05" agree, while "5" and "6" are malformed.
        if (!read || (length && *length != *read)) {
            malformed = true;
            return std::nullopt;
        }
        length = read;
    }
    return length;
}

std::optional<std::uint64_t> retry_after_value(std::string_view value) {
    if (!visible_or_tab(value)) return std::nullopt;
    value = trim(value);
    // One plus sign goes; "++5" still has one left and fails the digit check, and a lone "+"
    // leaves nothing.
    if (value.starts_with('+')) value.remove_prefix(1);
    if (value.empty() || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return digits_value(value);
}

bool cache_control_no_store(const HeaderList& headers) {
    auto value = first_header(headers, "cache-control");
    if (!value || !std::all_of(value->begin(), value->end(), [](char c) {
            auto u = static_cast<unsigned char>(c);
            return u >= 0x20 && u <= 0x7E;
        }))
        return false;
    std::string_view rest = *value;
    while (true) {
        auto comma = rest.find(',');
        // Without a comma the substring runs to the end. For "max-age=0, no-store" the second
        // round trims the blank and matches; a longer directive that merely contains the word does
        // not.
        if (iequals(trim(rest.substr(0, comma)), "no-store")) return true;
        if (comma == std::string_view::npos) return false;
        rest.remove_prefix(comma + 1);
    }
}

}  // namespace vantor::http
