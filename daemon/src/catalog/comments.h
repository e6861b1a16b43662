#pragma once

// A game's comment pages and update pages as the desktop shows them: the
// page readers' checks and the entry conversions.

#include <cstddef>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "catalog/records.h"
#include "catalog/web_records.h"
#include "platform/io_error.h"

namespace vantor::catalog {

inline constexpr std::size_t kCommentPageSize = 10;
inline constexpr std::size_t kLongestCursor = 2048;

// Fails when the id is bad, the comment is another game's or its time is
// longer than 64 bytes; only a visible comment shows its author and body.
std::expected<GameComment, platform::IoError> comment_from_raw(RawGameComment raw, std::string_view game_id);
// Stops at the first entry that fails.
std::expected<std::vector<GameComment>, platform::IoError> comments_from_raw(std::vector<RawGameComment> raw,
                                                                             std::string_view game_id);
// A whole comment page answer of `game_id`.
std::expected<Comments, platform::IoError> read_comment_page(std::string_view body, std::string_view game_id);

// Of the first `n` entries, those with a valid id and a short time.
std::vector<RawUpdate> keep_valid_updates(std::vector<RawUpdate> entries, std::size_t n);
// The update with the note fetched for it, if any: only that note gives the
// markdown; the title falls back on the entry's own note.
Update update_from_raw(RawUpdate raw, std::optional<RawNote> fetched);
// A whole update page answer: at most `limit` kept entries; a cursor that is
// empty or too long is dropped rather than failing the page.
std::expected<UpdatePage, platform::IoError> read_update_page(std::string_view body, std::size_t limit);
// The note of an update's detail answer, or none.
std::optional<RawNote> read_release_note(std::string_view body);

}  // namespace vantor::catalog
