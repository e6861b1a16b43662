#pragma once

// The idea commands' own rules, pure: the texts and tags a player sends, an
// image's base64 and its file signature, the platform's failed answers, the
// idea and change answers, and the upload slot the daemon is sent to.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "idea/records.h"
#include "json/value.h"

namespace vantor::ideas {

inline constexpr std::size_t kMaxImageBytes = 5'242'880;
inline constexpr std::size_t kMaxSlotHeaders = 12;

// Characters are code points; trimming removes Unicode white space.
// Not blank, at most 2,000 characters untrimmed, no NUL.
bool is_valid_comment_body(std::string_view text);
// 1 to 120 characters once trimmed, no NUL.
bool is_valid_idea_title(std::string_view text);
// 1 to 128 bytes: an ASCII letter or digit, then letters, digits, '-', '.',
// ':' or '_'.
bool is_valid_game_id(std::string_view text);
// At most five; each trimmed 1 to 32 characters, a letter or number first,
// then letters, numbers, space, '&', '\'', '+' or '-'; no two the same once
// fully lower-cased.
bool are_valid_tags(std::span<const std::string> tags);
// No text equals an earlier one, byte for byte.
bool all_distinct(std::span<const std::string> texts);
// A tag as the idea reader keeps it: ASCII letters lower-cased, digits
// kept, each run of any other characters one '-' ("Co-op" and "co op" give
// "co-op"). A post sends its tags in this form, so an idea reads back with
// the tags it was posted with.
std::string reader_tag(std::string_view tag);

// Strict base64 (standard alphabet, canonical padding, no white space) of
// 1 to 5,242,880 bytes that begin with the signature of the declared type
// ("image/png", "image/jpeg" or "image/webp", exactly); none otherwise.
std::optional<std::vector<std::uint8_t>> decode_image(std::string_view content_type, std::string_view base64);
// Only the decoding: none for anything but canonical padded base64. `limit`
// caps the decoded size before anything is allocated.
std::optional<std::vector<std::uint8_t>> decode_strict_base64(std::string_view text, std::size_t limit);
// Whether the bytes begin as a file of that type does.
bool has_image_signature(std::string_view content_type, std::span<const std::uint8_t> bytes);

// A failed answer's problem by its status and its "/error/code" text.
idea::Problem problem_from_status(std::uint16_t status, std::string_view code);
// The text at "/error/code" of a body, or empty text.
std::string error_code(std::string_view body);

// What the idea answer tells this player.
struct ViewerState {
    std::uint64_t likes = 0;
    bool liked = false;
    std::optional<std::string> own_claim_id;
    std::uint64_t revision = 0;
    bool can_claim = false;
    bool can_edit = false;
    bool can_delete = false;
};
std::expected<ViewerState, idea::Problem> read_viewer_state(const json::Value& answer, std::string_view idea_id);
// An edit's or a delete's answer: this idea, a revision of at least 1, and
// the expected deleted flag.
bool is_idea_change(const json::Value& answer, std::string_view idea_id, bool deleted);
// A like answer: an unsigned "total" and "liked" as wanted.
std::optional<std::uint64_t> read_like_total(const json::Value& answer, bool wanted);

// Where and how an uploaded image goes.
struct UploadSlot {
    std::string image_id;
    std::string upload_url;
    std::vector<std::pair<std::string, std::string>> headers;  // by name, bytes ascending
};
// The slot answer, checked; the first 12 headers by name are kept.
std::expected<UploadSlot, idea::Problem> read_upload_slot(const json::Value& answer);

}  // namespace vantor::ideas
