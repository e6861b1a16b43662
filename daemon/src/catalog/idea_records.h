#pragma once

// Ideas, their comments and claims as the desktop shows them, converted from
// the idea service's records. Entries that fail are left out of their lists.

#include <expected>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "ideas/records.h"
#include "ideas/web_records.h"
#include "json/value.h"
#include "platform/io_error.h"
#include "text/url.h"

namespace vantor::catalog {

inline constexpr std::size_t kIdeaPageLimit = 50;

// The idea and its raw claims, or none when the id, the time or the title
// fails. `api_base` is the origin idea images may come from.
std::optional<std::pair<ideas::Idea, std::vector<json::Value>>> idea_from_raw(const text::Url& api_base,
                                                                              ideas::RawIdea raw);
// One raw idea as a JSON value; the claims are dropped.
std::optional<ideas::Idea> read_idea(const text::Url& api_base, json::Value value);
std::optional<ideas::Idea> read_idea_value(const text::Url& api_base, json::Value value);

// The claims of one idea that are active or expired, of its first 50.
std::vector<ideas::IdeaClaim> idea_claims(std::vector<json::Value> claims);

// An idea list answer: at most 50 items and a cursor of at most 2048 bytes,
// else the invalid answer; unreadable ideas are left out.
std::expected<ideas::reply::Page, platform::IoError> read_idea_list(const text::Url& api_base, std::string_view body);
// The comments of an idea's comment answer; none of them when it does not
// read as a page.
std::vector<ideas::IdeaComment> read_idea_comments(std::string_view body);

}  // namespace vantor::catalog

namespace vantor::ideas {

std::optional<IdeaComment> idea_comment_from_raw(RawComment raw);
std::vector<Idea> ideas_from_values(const text::Url& api_base, std::vector<json::Value> items);
// Looks at the first 50 elements only.
std::vector<IdeaComment> comments_from_values(std::vector<json::Value> items);

}  // namespace vantor::ideas
