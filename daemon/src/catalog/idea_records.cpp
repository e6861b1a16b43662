/*
 * Converts the idea service's JSON records into ideas, claims and comments for the desktop. A list
 * body is first read as a page of raw values, and each element is then read and converted on its
 * own, so a bad entry is dropped without losing its neighbours. idea_from_raw checks and cleans
 * one idea and hands its raw claims back beside it, for idea_claims to convert separately. Input
 * is moved along the way, so a value can be converted only once.
 */
#include "catalog/idea_records.h"

#include <algorithm>
#include <ranges>

#include "catalog/checks.h"
#include "catalog/media_paths.h"
#include "json/codec.h"

namespace vantor::catalog {

namespace {

constexpr std::size_t kLongestTime = 64;
constexpr std::size_t kLookedAt = 50;

// Tags are compared byte by byte and not lowercased first: "co-op" passes, "Co-op" does not.
bool is_tag(std::string_view tag) {
    return !tag.empty() && tag.size() <= 32 && std::ranges::all_of(tag, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

template <typename T>
std::optional<T> read_entry(json::Value value) {
    auto read = json::read_value<T>(std::move(value));
    if (!read) return std::nullopt;
    return std::move(*read);
}

// A valid handle wins over the display name and gets an "@" in front. A handle that fails the
// check is not fatal: the cleaned display name is tried next.
std::optional<std::string> claimant_of(const std::optional<ideas::RawPerson>& person) {
    if (!person) return std::nullopt;
    if (person->handle && is_valid_handle(*person->handle)) return "@" + *person->handle;
    if (person->display_name) return clean_label(*person->display_name);
    return std::nullopt;
}

bool is_short_time(const std::string& time) { return !time.empty() && time.size() <= kLongestTime; }

}  // namespace

std::optional<std::pair<ideas::Idea, std::vector<json::Value>>> idea_from_raw(const text::Url& api_base,
                                                                              ideas::RawIdea raw) {
    // The time is checked for length only and not parsed; an empty one passes here, unlike the
    // times of a claim.
    if (!is_valid_id(raw.id) || raw.created_at.size() > kLongestTime) return std::nullopt;
    ideas::Idea idea;
    // A removed idea takes no title, body, tags or images from the record, so an empty title does
    // not reject it. Its id, time, author and counts are still filled in below.
    if (raw.deleted) {
        idea.title = "Removed idea";
    } else {
        auto title = clean_text(raw.title, 120);
        if (!title) return std::nullopt;
        idea.title = std::move(*title);
        // Only the title is required. A body that does not survive cleaning becomes empty text and
        // the idea stays.
        idea.body = clean_text(raw.body, 5000).value_or(std::string());
        for (auto& tag : raw.tags) {
            // The limit counts accepted tags. With seven tags of which the second is malformed,
            // the first and the third to sixth are kept.
            if (idea.tags.size() == 5) break;
            if (is_tag(tag)) idea.tags.push_back(std::move(tag));
        }
        idea.images = idea_image_paths(raw.images, api_base);
    }
    if (raw.author && raw.author->display_name) idea.author = clean_label(std::move(*raw.author->display_name));
    idea.id = std::move(raw.id);
    idea.created_at = std::move(raw.created_at);
    idea.like_count = raw.like_count;
    idea.active_claim_count = raw.active_claim_count;
    idea.made_count = raw.made_count;
    idea.comment_count = raw.comment_count;
    idea.status = raw.status;
    return std::pair{std::move(idea), std::move(raw.claims)};
}

std::optional<ideas::Idea> read_idea(const text::Url& api_base, json::Value value) {
    auto raw = read_entry<ideas::RawIdea>(std::move(value));
    if (!raw) return std::nullopt;
    auto converted = idea_from_raw(api_base, std::move(*raw));
    if (!converted) return std::nullopt;
    return std::move(converted->first);
}

std::optional<ideas::Idea> read_idea_value(const text::Url& api_base, json::Value value) {
    return read_idea(api_base, std::move(value));
}

std::vector<ideas::IdeaClaim> idea_claims(std::vector<json::Value> claims) {
    std::vector<ideas::IdeaClaim> out;
    for (auto& value : claims | std::views::take(kLookedAt)) {
        auto claim = read_entry<ideas::RawClaim>(std::move(value));
        // State, id and both times must all pass, or the claim is skipped. A skipped claim still
        // uses up one of the values looked at.
        if (!claim || (claim->state != "active" && claim->state != "expired") || !is_valid_id(claim->id) ||
            !is_short_time(claim->claimed_at) || !is_short_time(claim->deadline_at))
            continue;
        // A claimant without a usable name leaves this field empty and does not drop the claim.
        auto claimant = claimant_of(claim->claimant);
        out.push_back(ideas::IdeaClaim{.id = std::move(claim->id),
                                       .state = std::move(claim->state),
                                       .claimed_at = std::move(claim->claimed_at),
                                       .deadline_at = std::move(claim->deadline_at),
                                       .claimant = std::move(claimant)});
    }
    return out;
}

std::expected<ideas::reply::Page, platform::IoError> read_idea_list(const text::Url& api_base, std::string_view body) {
    auto page = json::read_text<ideas::RawIdeaPage>(body);
    // The count is taken before conversion, so 51 items refuse the whole page even if some of them
    // would not have read.
    if (!page || page->items.size() > kIdeaPageLimit || (page->next_cursor && page->next_cursor->size() > 2048))
        return std::unexpected(invalid_response());
    ideas::reply::Page out{.items = ideas::ideas_from_values(api_base, std::move(page->items)),
                           .next_cursor = std::move(page->next_cursor)};
    // An empty cursor is turned into none, so a cursor that is set always holds text.
    if (out.next_cursor && out.next_cursor->empty()) out.next_cursor.reset();
    return out;
}

std::vector<ideas::IdeaComment> read_idea_comments(std::string_view body) {
    auto page = json::read_text<ideas::RawIdeaPage>(body);
    if (!page) return {};
    return ideas::comments_from_values(std::move(page->items));
}

}  // namespace vantor::catalog

namespace vantor::ideas {

std::optional<IdeaComment> idea_comment_from_raw(RawComment raw) {
    if (!catalog::is_valid_id(raw.id) || raw.created_at.size() > 64) return std::nullopt;
    // A comment is nothing without its body, so one that fails cleaning drops the comment.
    auto body = catalog::clean_text(raw.body, 2000);
    if (!body) return std::nullopt;
    IdeaComment out{.id = std::move(raw.id),
                    .author = std::nullopt,
                    .author_id = std::nullopt,
                    .body = std::move(*body),
                    .created_at = std::move(raw.created_at)};
    if (raw.author) {
        if (raw.author->display_name) out.author = catalog::clean_label(std::move(*raw.author->display_name));
        // The id is kept only for authors of kind "player" with a valid id. Other authors can
        // still have a name.
        if (raw.author->kind == "player" && raw.author->player_id && catalog::is_valid_id(*raw.author->player_id))
            out.author_id = std::move(raw.author->player_id);
    }
    return out;
}

std::vector<Idea> ideas_from_values(const text::Url& api_base, std::vector<json::Value> items) {
    std::vector<Idea> out;
    // Sets no limit of its own; read_idea_list has checked the count before calling.
    for (auto& value : items) {
        if (auto idea = catalog::read_idea(api_base, std::move(value))) out.push_back(std::move(*idea));
    }
    return out;
}

std::vector<IdeaComment> comments_from_values(std::vector<json::Value> items) {
    std::vector<IdeaComment> out;
    for (auto& value : items | std::views::take(50)) {
        auto raw = json::read_value<RawComment>(std::move(value));
        if (!raw) continue;
        if (auto comment = idea_comment_from_raw(std::move(*raw))) out.push_back(std::move(*comment));
    }
    return out;
}

}  // namespace vantor::ideas
