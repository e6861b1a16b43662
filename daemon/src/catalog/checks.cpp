#include "catalog/checks.h"

#include <algorithm>
#include <ranges>
#include <vector>

#include "catalog/media_paths.h"
#include "json/date_time.h"
#include "text/checks.h"
#include "text/identifiers.h"

namespace vantor::catalog {

namespace {

bool is_size(std::string_view s) { return s == "1920" || s == "512"; }

}  // namespace

std::optional<json::DateTime> parse_date_time(std::string_view text) {
    if (text.size() > 10 && text[10] == ' ') {
        std::string copy(text);
        copy[10] = 'T';
        return json::DateTime::parse_rfc3339(copy);
    }
    return json::DateTime::parse_rfc3339(text);
}

std::vector<std::string_view> path_segments(std::string_view path) {
    std::vector<std::string_view> pieces;
    for (auto piece : std::views::split(path, '/')) pieces.emplace_back(piece.begin(), piece.end());
    return pieces;
}

platform::IoError invalid_response() {
    return platform::IoError::custom(platform::ErrorKind::InvalidData, "invalid public catalog response");
}

bool is_valid_handle(std::string_view handle) {
    if (handle.size() < 3 || handle.size() > 24 || handle[0] < 'a' || handle[0] > 'z') return false;
    return std::ranges::all_of(handle,
                               [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

std::optional<std::string> keep_id_token(std::optional<std::string> text) {
    if (!text || !text::is_id_token(*text)) return std::nullopt;
    return text;
}

std::optional<std::string> clean_label(std::string text) {
    const std::string_view trimmed = text::trim_white_space(text);
    if (trimmed.empty() || text::count_characters(trimmed) > 200 || text::contains_control_character(trimmed))
        return std::nullopt;
    return std::string(trimmed);
}

std::optional<std::string> clean_text(std::string_view text, std::size_t limit) {
    const std::string_view trimmed = text::trim_white_space(text);
    if (trimmed.empty()) return std::nullopt;
    if (text::has_control_character_except(trimmed, "\n")) return std::nullopt;
    return std::string(text::first_characters(trimmed, limit));
}

bool was_edited(std::string_view first, std::optional<std::string_view> second) {
    const auto a = parse_date_time(first);
    if (!a || !second) return false;
    const auto b = parse_date_time(*second);
    if (!b) return false;
    // Whole milliseconds of the difference, fractions dropped.
    const std::int64_t seconds = b->unix_seconds() - a->unix_seconds();
    const std::int64_t nanos = static_cast<std::int64_t>(b->nanoseconds()) - a->nanoseconds();
    const std::int64_t millis = seconds * 1000 + nanos / 1'000'000;
    return millis >= 60'001;
}

bool is_sha256_hex(std::string_view text) {
    return text.size() == 64 &&
           std::ranges::all_of(text, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool is_game_image_path(std::string_view path) {
    const auto s = path_segments(path);
    return s.size() == 11 && s[0].empty() && s[1] == "v1" && s[2] == "store" && s[3] == "games" && is_valid_id(s[4]) &&
           s[5] == "publications" && is_valid_id(s[6]) && s[7] == "images" && is_valid_id(s[8]) && s[9] == "variants" &&
           is_size(s[10]);
}

bool is_item_image_path(std::string_view path) {
    const auto s = path_segments(path);
    return s.size() == 13 && s[0].empty() && s[1] == "v1" && s[2] == "games" && is_valid_id(s[3]) && s[4] == "store" &&
           s[5] == "items" && is_valid_id(s[6]) && s[7] == "publications" && is_valid_id(s[8]) && s[9] == "images" &&
           is_valid_id(s[10]) && s[11] == "variants" && is_size(s[12]);
}

bool is_idea_image_path(std::string_view path) {
    const auto s = path_segments(path);
    return s.size() == 6 && s[0].empty() && s[1] == "v1" && s[2] == "ideas" && is_valid_id(s[3]) && s[4] == "images" &&
           is_valid_id(s[5]);
}

std::optional<std::string> me_image_path(std::string_view path) {
    constexpr std::string_view kMe = "/v1/me/";
    if (!path.starts_with(kMe)) return std::nullopt;
    std::string candidate = "/v1/";
    candidate += path.substr(kMe.size());
    if (!is_game_image_path(candidate) && !is_item_image_path(candidate)) return std::nullopt;
    return candidate;
}

bool is_me_image_path(std::string_view path) { return me_image_path(path).has_value(); }

std::optional<std::pair<std::string, std::string>> screen_image_url(ImageOrigins origins, std::string_view url) {
    const auto parsed = text::parse_url(url);
    if (!parsed || !parsed->username.empty() || !parsed->password.empty() || parsed->query || parsed->fragment)
        return std::nullopt;
    std::string p = parsed->path;
    if (auto mapped = me_image_path(p)) {
        if (!parsed->same_origin(origins.api_base)) return std::nullopt;
        return std::pair{std::move(p), std::move(*mapped)};
    }
    if (!parsed->same_origin(origins.api_base) && !parsed->same_origin(origins.cdn_base)) return std::nullopt;
    std::string f = p;
    return std::pair{std::move(p), std::move(f)};
}

}  // namespace vantor::catalog
