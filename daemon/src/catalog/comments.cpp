/*
 * Turns a game's comment pages and update pages from JSON text into the records the callers show.
 * Each page reader parses the body, checks the page's own bounds and then passes the entries to
 * the per-entry functions. The two kinds of page treat a bad entry differently: one bad comment
 * fails its whole page, while a bad update is left out and the others stay. No state is kept
 * between calls; records come in by value and their strings are moved out.
 */
#include "catalog/comments.h"

#include <utility>

#include "catalog/checks.h"
#include "catalog/media_paths.h"
#include "json/codec.h"
#include "text/checks.h"
#include "text/identifiers.h"

namespace vantor::catalog {

namespace {

// Exclusive bound: 9007199254740991 passes and 9007199254740992 fails the page.
constexpr std::uint64_t kTotalBound = std::uint64_t{1} << 53;
constexpr std::size_t kLongestTime = 64;
constexpr std::size_t kCommentBody = 10'000;
constexpr std::size_t kNoteMarkdown = 20'000;

}  // namespace

std::expected<GameComment, platform::IoError> comment_from_raw(RawGameComment raw, std::string_view game_id) {
    if (!is_valid_id(raw.id) || raw.game_id != game_id || raw.created_at.size() > kLongestTime)
        return std::unexpected(invalid_response());
    GameComment out{.id = std::move(raw.id),
                    .author = std::nullopt,
                    .body = std::nullopt,
                    .score = raw.score,
                    .reply_count = raw.reply_count,
                    .created_at = {},
                    .edited = false};
    // Any other state still yields an entry with its id, score, reply count and time, but without
    // author, body or edited mark.
    if (raw.state == "visible") {
        if (raw.body_markdown) out.body = clean_text(*raw.body_markdown, kCommentBody);
        if (raw.author_display_name) out.author = clean_label(std::move(*raw.author_display_name));
        // A refused name ends up here as well as a missing one, so an absent author marks a
        // comment that is not visible.
        if (!out.author) out.author = "Player";
        // A body that cleaning removed is not shown as edited, whatever its revision and times
        // say.
        out.edited = out.body.has_value() && raw.revision > 1 &&
                     was_edited(raw.created_at,
                                raw.updated_at ? std::optional<std::string_view>(*raw.updated_at) : std::nullopt);
    }
    // Moved last, because was_edited above still reads it.
    out.created_at = std::move(raw.created_at);
    return out;
}

std::expected<std::vector<GameComment>, platform::IoError> comments_from_raw(std::vector<RawGameComment> raw,
                                                                             std::string_view game_id) {
    std::vector<GameComment> out;
    out.reserve(raw.size());
    for (auto& entry : raw) {
        auto comment = comment_from_raw(std::move(entry), game_id);
        if (!comment) return std::unexpected(comment.error());
        out.push_back(std::move(*comment));
    }
    return out;
}

std::expected<Comments, platform::IoError> read_comment_page(std::string_view body, std::string_view game_id) {
    auto page = json::read_text<CommentPage>(body);
    if (!page || page->items.size() > kCommentPageSize || page->total >= kTotalBound ||
        (page->next_cursor && page->next_cursor->size() > kLongestCursor))
        return std::unexpected(invalid_response());
    auto items = comments_from_raw(std::move(page->items), game_id);
    if (!items) return std::unexpected(items.error());
    Comments out{.total = page->total, .items = std::move(*items), .next_cursor = std::move(page->next_cursor)};
    if (out.next_cursor && out.next_cursor->empty()) out.next_cursor.reset();
    return out;
}

std::vector<RawUpdate> keep_valid_updates(std::vector<RawUpdate> entries, std::size_t n) {
    std::vector<RawUpdate> kept;
    // `n` counts the entries looked at, not those kept: with n = 4 and a bad second entry, three
    // are kept even when a good fifth follows.
    for (std::size_t i = 0; i < entries.size() && i < n; ++i) {
        if (is_valid_id(entries[i].activation_id) && entries[i].activated_at.size() <= kLongestTime)
            kept.push_back(std::move(entries[i]));
    }
    return kept;
}

Update update_from_raw(RawUpdate raw, std::optional<RawNote> fetched) {
    Update out{.id = std::move(raw.activation_id),
               .reason = std::move(raw.reason),
               .activated_at = std::move(raw.activated_at),
               .title = std::nullopt,
               .markdown = std::nullopt};
    // A fetched note rules out the entry's own note entirely: if its title is refused, the title
    // stays absent.
    if (fetched) {
        out.title = clean_label(std::move(fetched->title));
        if (fetched->markdown) {
            // A view into fetched->markdown, copied before that string goes away. Control
            // characters do not drop the text here, as they would in clean_text.
            const std::string_view trimmed = text::trim_white_space(*fetched->markdown);
            if (!trimmed.empty()) out.markdown = std::string(text::first_characters(trimmed, kNoteMarkdown));
        }
    } else if (raw.release_note) {
        out.title = clean_label(std::move(raw.release_note->title));
    }
    return out;
}

std::expected<UpdatePage, platform::IoError> read_update_page(std::string_view body, std::size_t limit) {
    auto page = json::read_text<UpdatePage>(body);
    if (!page) return std::unexpected(invalid_response());
    if (page->next_cursor && (page->next_cursor->empty() || page->next_cursor->size() > kLongestCursor))
        page->next_cursor.reset();
    page->items = keep_valid_updates(std::move(page->items), limit);
    return std::move(*page);
}

// An unreadable body and a missing note give the same result, which update_from_raw takes as no
// note fetched.
std::optional<RawNote> read_release_note(std::string_view body) {
    auto detail = json::read_text<UpdateDetail>(body);
    if (!detail) return std::nullopt;
    return std::move(detail->release_note);
}

}  // namespace vantor::catalog
