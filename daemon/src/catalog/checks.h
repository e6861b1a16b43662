#pragma once

// The daemon's shared rules for what the catalogue sends: identifiers,
// handles, display texts, digests and the shapes of image paths, and the
// catalogue's one error for a bad answer. Pure; every reader that shows
// catalogue data uses these and no looser copy.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/date_time.h"
#include "platform/io_error.h"
#include "text/url.h"

namespace vantor::catalog {

// 1 to 160 bytes: an ASCII letter or digit, then letters, digits, '-', '.',
// ':' or '_'.
bool is_valid_id(std::string_view id);
// 3 to 24 bytes: 'a'-'z', then 'a'-'z', '0'-'9' or '_'.
bool is_valid_handle(std::string_view handle);
// The text when it is an id token (1 to 128 bytes, letters, digits, '-', '_',
// the first a letter or digit).
std::optional<std::string> keep_id_token(std::optional<std::string> text);

// Trimmed of Unicode white space; absent when empty, longer than 200
// characters or holding a control character (below U+0020, U+007F..U+009F).
std::optional<std::string> clean_label(std::string text);
// Trimmed; absent when empty or holding a control character other than line
// feed; else its first `limit` characters.
std::optional<std::string> clean_text(std::string_view text, std::size_t limit);

// RFC 3339 with a 'T', 't' or space between date and time.
std::optional<json::DateTime> parse_date_time(std::string_view text);
// Both RFC 3339 (a 'T', 't' or space between date and time) and the second
// at least 60,001 ms after the first.
bool was_edited(std::string_view first, std::optional<std::string_view> second);
// Exactly 64 bytes of '0'-'9' and 'a'-'f'.
bool is_sha256_hex(std::string_view text);

// A path's pieces between slashes ("" first for an absolute path).
std::vector<std::string_view> path_segments(std::string_view path);

// /v1/store/games/{id}/publications/{id}/images/{id}/variants/{512|1920}
bool is_game_image_path(std::string_view path);
// /v1/games/{id}/store/items/{id}/publications/{id}/images/{id}/variants/{512|1920}
bool is_item_image_path(std::string_view path);
// /v1/ideas/{id}/images/{id}
bool is_idea_image_path(std::string_view path);
// "/v1/me/…" of a game or item image: the same path without "me/".
std::optional<std::string> me_image_path(std::string_view path);
bool is_me_image_path(std::string_view path);

// The two origins an image may come from.
struct ImageOrigins {
    const text::Url& api_base;
    const text::Url& cdn_base;
};
// The URL's path P and the path F to fetch: an absolute URL without user,
// password, query or fragment, on the API origin for a signed-in ("/v1/me/")
// image and on the API or CDN origin otherwise.
std::optional<std::pair<std::string, std::string>> screen_image_url(ImageOrigins origins, std::string_view url);

// Invalid data, "invalid public catalog response".
platform::IoError invalid_response();

// What a verified download expects of its file.
struct ExpectedFile {
    std::string digest;
    std::uint64_t size = 0;
};
// The expectation is present, its digest equals `digest` and, when a size is
// given, its size equals it.
bool matches_expected_file(std::optional<ExpectedFile> expected, std::string_view digest,
                           std::optional<std::uint64_t> size);

}  // namespace vantor::catalog
