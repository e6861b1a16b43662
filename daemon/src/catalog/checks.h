#pragma once

// The catalogue's shared rules for identifiers, display texts, digests and
// image paths, and its one error for a bad answer of the platform.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/date_time.h"
#include "platform/io_error.h"
#include "text/url.h"

namespace vantor::catalog {

// The two origins a catalogue image may come from.
struct ImageOrigins {
    const text::Url& api_base;
    const text::Url& cdn_base;
};

// Kind invalid data, "invalid public catalog response".
platform::IoError invalid_response();

// 3 to 24 bytes of a-z, 0-9 and '_', beginning with a letter.
bool is_valid_handle(std::string_view handle);
// The text when it passes the id-token rule, else none.
std::optional<std::string> keep_id_token(std::optional<std::string> text);

// Trimmed, 1 to 200 characters, no control character; never shortened.
std::optional<std::string> clean_label(std::string text);
// Trimmed, not empty, no control character but line feed; cut to `limit`
// characters.
std::optional<std::string> clean_text(std::string_view text, std::size_t limit);
// RFC 3339 with 'T', 't' or a space between the date and the time.
std::optional<json::DateTime> parse_date_time(std::string_view text);
// Both times parse and the second is at least 60,001 ms after the first.
bool was_edited(std::string_view first, std::optional<std::string_view> second);

// Exactly 64 bytes of 0-9 and a-f.
bool is_sha256_hex(std::string_view text);

// A path split at every '/': "/v1/x" gives "", "v1", "x".
std::vector<std::string_view> path_segments(std::string_view path);

bool is_game_image_path(std::string_view path);
bool is_item_image_path(std::string_view path);
bool is_idea_image_path(std::string_view path);
// The public form of a path under "/v1/me/" that names a game or item image.
std::optional<std::string> me_image_path(std::string_view path);
bool is_me_image_path(std::string_view path);

// The URL's path P and the path F to fetch: an absolute URL without user,
// password, query or fragment, on the API origin for a signed-in image and
// on the API or CDN origin otherwise.
std::optional<std::pair<std::string, std::string>> screen_image_url(ImageOrigins origins, std::string_view url);

}  // namespace vantor::catalog
