#include "host/model/values.h"

#include <array>

#include "text/identifiers.h"

namespace vantor::model {

namespace {

constexpr bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
constexpr bool is_lower(unsigned char c) { return c >= 'a' && c <= 'z'; }
constexpr bool is_letter(unsigned char c) { return is_lower(c) || (c >= 'A' && c <= 'Z'); }
constexpr bool is_visible(unsigned char c) { return c >= 0x21 && c <= 0x7e; }

// The bytes of a token expression after its first, looked up once each:
// tokens are checked for every event a game is sent.
constexpr auto kTokenByte = [] {
    std::array<bool, 256> table{};
    for (unsigned c = 0; c < 256; ++c) {
        table[c] = is_letter(static_cast<unsigned char>(c)) || is_digit(static_cast<unsigned char>(c)) || c == '_' ||
                   c == '.' || c == ':' || c == '/' || c == '-';
    }
    return table;
}();

bool all_visible(std::string_view text, std::size_t max) {
    if (text.empty() || text.size() > max) return false;
    for (unsigned char c : text) {
        if (!is_visible(c)) return false;
    }
    return true;
}

}  // namespace

bool is_bounded_key(std::string_view text) { return text.size() <= 128 && is_identifier(text); }

bool is_slug_key(std::string_view text) {
    if (text.empty() || text.size() > 64) return false;
    bool after_separator = true;  // the first byte, like one after a separator, must be a letter or digit
    for (unsigned char c : text) {
        if (is_lower(c) || is_digit(c)) {
            after_separator = false;
        } else if (c == '-' || c == '.' || c == '_') {
            if (after_separator) return false;
            after_separator = true;
        } else {
            return false;
        }
    }
    return !after_separator;
}

std::optional<std::string_view> is_visible_token(std::optional<std::string_view> text) {
    if (!text || !all_visible(*text, 128)) return std::nullopt;
    return text;
}

bool is_visible_cursor(std::string_view text) { return all_visible(text, 2048); }

bool is_lower_case_name(std::string_view text) {
    if (text.empty() || text.size() > 64 || !is_lower(static_cast<unsigned char>(text.front()))) return false;
    for (unsigned char c : text.substr(1)) {
        if (!is_lower(c) && !is_digit(c) && c != '.' && c != '_' && c != '-') return false;
    }
    return true;
}

bool is_token_expression(std::string_view text) {
    if (text.empty()) return false;
    auto first = static_cast<unsigned char>(text.front());
    if (!is_letter(first) && !is_digit(first)) return false;
    for (unsigned char c : text.substr(1)) {
        if (!kTokenByte[c]) return false;
    }
    return true;
}

bool is_game_purchase_id(std::string_view text) {
    if (text.size() != 30 || !text.starts_with("gpu_")) return false;
    for (unsigned char c : text.substr(4)) {
        const bool crockford = is_digit(c) || (c >= 'A' && c <= 'Z' && c != 'I' && c != 'L' && c != 'O' && c != 'U');
        if (!crockford) return false;
    }
    return true;
}

std::optional<std::string_view> is_display_text(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    std::size_t count = 0;
    for (unsigned char c : *text) {
        if ((c & 0xC0) != 0x80) ++count;  // the lead byte of each character
    }
    if (count > 160 || text::contains_control_character(*text)) return std::nullopt;
    return text;
}

std::optional<std::uint32_t> parse_offset_seconds(std::optional<std::string_view> component) {
    if (!component) return 0;
    if (component->empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (unsigned char c : *component) {
        if (!is_digit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > UINT32_MAX) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

void zeroize_json_value(json::Value& value) { json::wipe_json_value(value); }

std::expected<GameBinding, std::string> GameBinding::make(std::string game_id, std::string build_id, bool multiplayer,
                                                          bool second_flag) {
    if (!is_identifier(game_id)) return std::unexpected("game_id is not a bounded identifier");
    if (!is_identifier(build_id)) return std::unexpected("build_id is not a bounded identifier");
    return GameBinding{std::move(game_id), std::move(build_id), multiplayer, second_flag};
}

std::optional<UpstreamIdentity> UpstreamIdentity::make(GameBinding binding, std::string release_id,
                                                       std::string platform) {
    if (!is_identifier(release_id) || !is_slug_key(platform)) return std::nullopt;
    return UpstreamIdentity{std::move(binding), std::move(release_id), std::move(platform)};
}

}  // namespace vantor::model

namespace vantor::http {

bool is_bounded_token(std::string_view text) { return model::all_visible(text, 256); }

}  // namespace vantor::http
