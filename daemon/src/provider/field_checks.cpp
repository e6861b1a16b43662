#include "provider/field_checks.h"

#include <algorithm>

#include "json/value.h"
#include "text/checks.h"
#include "text/identifiers.h"
#include "text/utf8.h"

namespace vantor::provider {

namespace {

bool ascii_lower(char c) { return c >= 'a' && c <= 'z'; }
bool ascii_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool ascii_alnum(char c) { return ascii_lower(c) || ascii_upper(c) || ascii_digit(c); }

template <typename Pred>
bool all_bytes(std::string_view text, std::size_t max, Pred pred) {
    return !text.empty() && text.size() <= max && std::all_of(text.begin(), text.end(), pred);
}

bool is_crockford_upper(char c) {
    return ascii_digit(c) || (ascii_upper(c) && c != 'I' && c != 'L' && c != 'O' && c != 'U');
}

// Bytes of the first n characters; an ill-formed byte counts as one.
std::size_t prefix_of_chars(std::string_view text, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t count = 0; count < n && i < text.size(); ++count) {
        const int len = text::sequence_length(text, i);
        i += static_cast<std::size_t>(len < 0 ? -len : len);
    }
    return i;
}

// The URL Standard's path-segment set; special schemes also treat '\' as a
// separator, so it is encoded there too.
bool needs_segment_escape(unsigned char c, bool special) {
    if (c <= 0x20 || c >= 0x7F) return true;
    switch (c) {
    case '"':
    case '#':
    case '<':
    case '>':
    case '?':
    case '^':
    case '`':
    case '{':
    case '}':
    case '/':
    case '%': return true;
    case '\\': return special;
    default: return false;
    }
}

}  // namespace

bool is_opaque_key(std::string_view text) {
    return all_bytes(text, 128, [](char c) { return c >= 0x21 && c <= 0x7E; });
}

bool is_prefixed_ulid(std::string_view text, std::string_view prefix) {
    if (!text.starts_with(prefix)) return false;
    const auto rest = text.substr(prefix.size());
    return rest.size() == 26 && std::all_of(rest.begin(), rest.end(), is_crockford_upper);
}

bool is_lower_snake_code(std::string_view text) {
    return all_bytes(text, 40, [](char c) { return ascii_lower(c) || c == '_'; }) && ascii_lower(text.front());
}

bool is_token_id(std::string_view text) {
    return all_bytes(text, 128, [](char c) { return ascii_alnum(c) || c == '-' || c == '_'; });
}

bool is_lower_identifier(std::string_view text) {
    return all_bytes(text, 40, [](char c) { return ascii_lower(c) || ascii_digit(c) || c == '_'; }) &&
           ascii_lower(text.front());
}

bool is_comment_body(std::string_view text) {
    return !text::is_blank(text) && text::count_characters(text) <= 500 && !text::contains_nul_character(text);
}

std::string truncate_chars_trimmed(std::string_view text, std::size_t n) {
    return std::string(text::trim_white_space(text.substr(0, prefix_of_chars(text, n))));
}

std::string single_line_text(std::string_view text, std::size_t n) {
    std::string line(text);
    std::replace_if(
        line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return truncate_chars_trimmed(line, n);
}

std::optional<text::Url> api_path_with_escaped_id(std::string_view base, std::string_view prefix, std::string_view id,
                                                  std::string_view suffix) {
    const bool allowed =
        all_bytes(id, id.size(), [](char c) { return ascii_alnum(c) || c == '-' || c == '.' || c == '_' || c == ':'; });
    if (!allowed || id.find_first_not_of('.') == std::string_view::npos) return std::nullopt;
    std::string address;
    address.reserve(base.size() + prefix.size() + id.size() * 3 + suffix.size() + 1);
    address.append(base).append(prefix).push_back('/');
    for (char c : id) {
        if (c == ':')
            address.append("%3A");
        else
            address.push_back(c);
    }
    address.append(suffix);
    return text::parse_url(address);
}

std::optional<text::Url> url_with_segments(std::string_view base, std::initializer_list<std::string_view> segments) {
    auto url = text::parse_url(base);
    if (!url || url->opaque_path) return std::nullopt;
    static constexpr char kHex[] = "0123456789ABCDEF";
    const bool special = url->special();
    for (std::string_view segment : segments) {
        if (segment == "." || segment == "..") continue;
        if (url->path != "/") url->path.push_back('/');
        for (unsigned char c : segment) {
            if (needs_segment_escape(c, special)) {
                url->path.push_back('%');
                url->path.push_back(kHex[c >> 4]);
                url->path.push_back(kHex[c & 0xF]);
            } else {
                url->path.push_back(static_cast<char>(c));
            }
        }
    }
    return url;
}

bool validate_client_key(std::string_view text) {
    return text.size() >= 16 && all_bytes(text, 128, [](char c) { return ascii_alnum(c) || c == '-' || c == '_'; });
}

bool validate_record_id(std::string_view text) {
    return all_bytes(text, 160, [](char c) { return ascii_alnum(c) || c == '-' || c == '_'; });
}

std::optional<std::string> validate_email_address(std::string_view text) {
    const std::string_view address = text::trim_white_space(text);
    const auto at = address.find('@');
    if (at == std::string_view::npos || at == 0 || at + 1 == address.size() || address.size() > 254)
        return std::nullopt;
    if (address.find('@', at + 1) != std::string_view::npos) return std::nullopt;
    bool clean = true;
    text::for_each_character(address, [&](char32_t c, std::string_view) {
        clean = !text::is_white_space(c) && c >= 0x20 && (c < 0x7F || c > 0x9F);
        return clean;
    });
    if (!clean) return std::nullopt;
    return std::string(address);
}

std::string error_code_text(std::string_view body) {
    if (auto code = error_text(body, "code")) return std::move(*code);
    auto value = json::parse_tree(body);
    if (!value || value->kind() != json::Kind::object) return {};
    const json::Value* error = value->find("error");
    if (!error || error->kind() != json::Kind::string) return {};
    return error->as_string();
}

std::optional<std::string> error_text(std::string_view body, std::string_view member) {
    auto value = json::parse_tree(body);
    if (!value || value->kind() != json::Kind::object) return std::nullopt;
    const json::Value* error = value->find("error");
    if (!error || error->kind() != json::Kind::object) return std::nullopt;
    const json::Value* text = error->find(member);
    if (!text || text->kind() != json::Kind::string) return std::nullopt;
    return text->as_string();
}

}  // namespace vantor::provider
