#pragma once

// Ideas: the query a client sends for a list of ideas or for one, and the
// daemon's reply with the ideas, their claims, comments and the games made
// from them.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "catalog/records.h"
#include "json/codec.h"

namespace vantor::ideas {

enum class IdeaStatus : std::uint8_t { open, being_made, made };
const json::EnumSpec& json_enum(json::Tag<IdeaStatus>);

enum class IdeaSort : std::uint8_t { top, new_ };
const json::EnumSpec& json_enum(json::Tag<IdeaSort>);

struct List {
    IdeaSort sort = IdeaSort::top;
    std::optional<IdeaStatus> status;
    std::optional<std::string> cursor;
    bool operator==(const List&) const = default;
};
struct One {
    std::string id;
    bool operator==(const One&) const = default;
};
using IdeasQuery = std::variant<List, One>;
const json::TaggedSpec& json_tagged(json::Tag<IdeasQuery>);

struct Idea {
    std::string id;
    std::string title;
    std::string body;
    std::vector<std::string> tags;
    std::uint64_t like_count = 0;
    std::optional<std::string> author;
    std::string created_at;
    IdeaStatus status = IdeaStatus::open;
    std::uint64_t active_claim_count = 0;
    std::uint64_t made_count = 0;
    std::uint64_t comment_count = 0;
    std::vector<std::string> images;
    bool operator==(const Idea&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Idea>);

struct IdeaClaim {
    std::string id;
    std::string state;  // the platform's word, kept as it comes
    std::string claimed_at;
    std::string deadline_at;
    std::optional<std::string> claimant;
    bool operator==(const IdeaClaim&) const = default;
};
const json::RecordSpec& json_record(json::Tag<IdeaClaim>);

struct IdeaComment {
    std::string id;
    std::optional<std::string> author;
    std::optional<std::string> author_id;
    std::string body;
    std::string created_at;
    bool operator==(const IdeaComment&) const = default;
};
const json::RecordSpec& json_record(json::Tag<IdeaComment>);

// The variants of `IdeasReply`: the answers to a `list` and a `one` query.
namespace reply {
struct Page {
    std::vector<Idea> items;
    std::optional<std::string> next_cursor;
    bool operator==(const Page&) const = default;
};
struct One {
    Idea idea;
    std::vector<IdeaComment> comments;
    std::vector<catalog::Game> made;
    std::vector<IdeaClaim> claims;
    bool operator==(const One&) const = default;
};
}  // namespace reply
using IdeasReply = std::variant<reply::Page, reply::One>;

// Declared where argument-dependent lookup looks for the variant's
// alternatives.
namespace reply {
const json::TaggedSpec& json_tagged(json::Tag<IdeasReply>);
}  // namespace reply

}  // namespace vantor::ideas

// The commands, as alternatives of the desktop protocol's `Command`.
namespace vantor::protocol::command {

struct Ideas {
    ideas::IdeasQuery query{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<Ideas>);

}  // namespace vantor::protocol::command
