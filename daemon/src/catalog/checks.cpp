/*
 * Decides which identifiers, texts, times and picture addresses the catalogue accepts, and cleans
 * those it keeps. The functions hold no shared state and can be called in any order; a refused
 * value comes back as false or as an empty optional. The image path tests all rest on
 * `path_segments` and `matches_shape`, and `screen_image_url` builds on them to pair a picture's
 * path with the path to fetch. Text is measured in characters, not bytes, through
 * `character_length`.
 */
#include "catalog/checks.h"

#include <algorithm>
#include <array>
#include <ranges>
#include <vector>

#include "json/date_time.h"
#include "text/identifiers.h"
#include "text/url.h"
#include "text/utf8.h"

namespace vantor::catalog {

// The pieces are views into `path`, which must outlive them. Empty pieces are kept: "/v1/ideas"
// gives "", "v1" and "ideas", and a trailing slash adds one more empty piece.
std::vector<std::string_view> path_segments(std::string_view path) {
    std::vector<std::string_view> pieces;
    for (auto piece : std::views::split(path, '/')) pieces.emplace_back(piece.begin(), piece.end());
    return pieces;
}

namespace {

// `shape` segments: "" and literals match exactly, "{id}" an identifier,
// "{size}" 512 or 1920.
bool matches_shape(std::string_view path, std::initializer_list<std::string_view> shape) {
    const auto pieces = path_segments(path);
    // Equal counts keep `pieces[i++]` within range below, and refuse a path with an extra slash at
    // either end.
    if (pieces.size() != shape.size()) return false;
    std::size_t i = 0;
    for (std::string_view want : shape) {
        std::string_view got = pieces[i++];
        if (want == "{id}") {
            if (!is_valid_id(got)) return false;
        } else if (want == "{size}") {
            if (got != "512" && got != "1920") return false;
        } else if (got != want) {
            return false;
        }
    }
    return true;
}

// The length of the character at `i` (an ill-formed sequence counts as one).
std::size_t character_length(std::string_view s, std::size_t i) {
    // The length is negative for an ill-formed sequence; its size is still the number of bytes to
    // step over.
    int length = text::sequence_length(s, i);
    return static_cast<std::size_t>(length < 0 ? -length : length);
}

std::size_t count_characters(std::string_view s) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size(); i += character_length(s, i)) ++count;
    return count;
}

// Below U+0020 (but line feed when allowed) or U+007F..U+009F.
bool has_refused_control(std::string_view utf8, bool allow_line_feed) {
    // Goes by character because U+0080 to U+009F take two bytes in UTF-8, and their second byte
    // alone also occurs inside ordinary letters.
    for (std::size_t i = 0; i < utf8.size(); i += character_length(utf8, i)) {
        char32_t c = text::first_character(utf8.substr(i));
        if (c == U'\n' && allow_line_feed) continue;
        if (text::is_control_character(c)) return true;
    }
    return false;
}

}  // namespace

bool is_valid_id(std::string_view id) { return model::is_identifier(id); }

bool is_valid_handle(std::string_view handle) {
    // The length is tested first, so `front()` is never called on an empty handle. "a_1" passes,
    // "1ab" and "ab" do not.
    if (handle.size() < 3 || handle.size() > 24 || handle.front() < 'a' || handle.front() > 'z') return false;
    return std::ranges::all_of(handle,
                               [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

std::optional<std::string> keep_id_token(std::optional<std::string> text) {
    if (!text || !text::is_id_token(*text)) return std::nullopt;
    return text;
}

std::optional<std::string> clean_label(std::string text) {
    std::string_view trimmed = text::trim_white_space(text);
    // Length and controls are judged after trimming, so white space around the label does not
    // count toward the 200 characters. A longer label is refused, not cut.
    if (trimmed.empty() || count_characters(trimmed) > 200 || has_refused_control(trimmed, false)) return std::nullopt;
    // Equal sizes mean nothing was trimmed, so the string itself is returned without building a
    // second one.
    if (trimmed.size() == text.size()) return text;
    return std::string(trimmed);
}

std::optional<std::string> clean_text(std::string_view text, std::size_t limit) {
    std::string_view trimmed = text::trim_white_space(text);
    // Tests the whole text, including what the limit would cut off. Line feeds are allowed here,
    // unlike in a label.
    if (trimmed.empty() || has_refused_control(trimmed, true)) return std::nullopt;
    std::size_t at = 0;
    // Cuts between characters, never inside one. With a limit of 3, "héllo" moves `at` by 1, 2 and
    // 1 bytes and keeps "hél", 4 bytes long.
    for (std::size_t taken = 0; taken < limit && at < trimmed.size(); ++taken) at += character_length(trimmed, at);
    return std::string(trimmed.substr(0, at));
}

std::optional<json::DateTime> parse_date_time(std::string_view text) {
    // Also takes a space where RFC 3339 normally has the "T" between date and time.
    return json::DateTime::parse_rfc3339(text, json::DateTime::Rfc3339Options{.space_separator = true});
}

// True when the second time is more than 60,000 whole milliseconds after the first. An absent or
// unreadable time, or a second time before the first, counts as not edited.
bool was_edited(std::string_view first, std::optional<std::string_view> second) {
    auto created = parse_date_time(first);
    if (!created || !second) return false;
    auto updated = parse_date_time(*second);
    if (!updated) return false;
    // Whole milliseconds of the difference, fractions dropped toward zero.
    // Times centuries apart are plainly far enough apart, and would overflow
    // in nanoseconds.
    const std::int64_t seconds = updated->unix_seconds() - created->unix_seconds();
    // The nanosecond parts shift the difference by less than a second, so from 62 up or 58 down
    // the whole seconds settle it. Only 59, 60 and 61 need the exact sum.
    if (seconds > 61) return true;
    if (seconds < 59) return false;
    const std::int64_t nanos = seconds * 1'000'000'000 + (static_cast<std::int64_t>(updated->nanoseconds()) -
                                                          static_cast<std::int64_t>(created->nanoseconds()));
    // 60 seconds and 1,500,000 nanoseconds give 60,001 and count as edited; 60 seconds and 999,999
    // nanoseconds give 60,000 and do not.
    return nanos / 1'000'000 >= 60'001;
}

bool is_sha256_hex(std::string_view text) {
    return text.size() == 64 &&
           std::ranges::all_of(text, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool is_game_image_path(std::string_view path) {
    // The first "" stands for the nothing before the leading slash, so a path without that slash
    // fails.
    return matches_shape(
        path, {"", "v1", "store", "games", "{id}", "publications", "{id}", "images", "{id}", "variants", "{size}"});
}

bool is_item_image_path(std::string_view path) {
    return matches_shape(path, {"", "v1", "games", "{id}", "store", "items", "{id}", "publications", "{id}", "images",
                                "{id}", "variants", "{size}"});
}

bool is_idea_image_path(std::string_view path) {
    return matches_shape(path, {"", "v1", "ideas", "{id}", "images", "{id}"});
}

std::optional<std::string> me_image_path(std::string_view path) {
    constexpr std::string_view kMe = "/v1/me/";
    if (!path.starts_with(kMe)) return std::nullopt;
    // "/v1/me/store/games/…" becomes "/v1/store/games/…". The result is returned only when it has
    // the game or item image shape, so an idea image under "/v1/me/" gives none.
    std::string candidate = "/v1/" + std::string(path.substr(kMe.size()));
    if (is_game_image_path(candidate) || is_item_image_path(candidate)) return candidate;
    return std::nullopt;
}

bool is_me_image_path(std::string_view path) { return me_image_path(path).has_value(); }

platform::IoError invalid_response() {
    return platform::IoError::custom(platform::ErrorKind::InvalidData, "invalid public catalog response");
}

bool matches_expected_file(std::optional<ExpectedFile> expected, std::string_view digest,
                           std::optional<std::uint64_t> size) {
    if (!expected) return false;
    // An unknown size is not held against the file: the digest alone then decides. With nothing
    // expected there is no match at all.
    const bool same = expected->digest == digest && (!size || *size == expected->size);
    expected.reset();
    return same;
}

// Gives the path as written and the path to fetch. They differ only for a "/v1/me/" image, whose
// second path is the public one.
std::optional<std::pair<std::string, std::string>> screen_image_url(ImageOrigins origins, std::string_view url) {
    auto parsed = text::parse_url(url);
    if (!parsed || !parsed->username.empty() || !parsed->password.empty() || parsed->query || parsed->fragment ||
        parsed->opaque_path)
        return std::nullopt;
    std::string path = parsed->path;
    if (auto me = me_image_path(path)) {
        // A "/v1/me/" image must be on the API origin; the CDN is accepted only for the other
        // paths, below.
        if (!parsed->same_origin(origins.api_base)) return std::nullopt;
        return std::pair{std::move(path), std::move(*me)};
    }
    if (!parsed->same_origin(origins.api_base) && !parsed->same_origin(origins.cdn_base)) return std::nullopt;
    std::string fetch = path;
    return std::pair{std::move(path), std::move(fetch)};
}

}  // namespace vantor::catalog
