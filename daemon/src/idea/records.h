#pragma once

// The idea commands, the idea's action and the idea board's, each tagged by
// "kind"; the per-idea view and the board's replies; and the problem codes of
// both commands.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ideas/records.h"
#include "json/codec.h"

namespace vantor::idea {

struct Read {
    bool operator==(const Read&) const = default;
};
struct Like {
    bool liked = false;
    bool operator==(const Like&) const = default;
};
struct Comment {
    std::string body;
    std::string key;
    bool operator==(const Comment&) const = default;
};
struct DeleteComment {
    std::string comment_id;
    bool operator==(const DeleteComment&) const = default;
};
struct Claim {
    std::optional<std::string> game_id;
    bool operator==(const Claim&) const = default;
};
struct Release {
    std::string claim_id;
    bool operator==(const Release&) const = default;
};
struct Link {
    std::string claim_id;
    std::string game_id;
    bool operator==(const Link&) const = default;
};
struct Edit {
    std::optional<std::string> title;  // none: unchanged
    std::optional<std::string> body;
    std::uint64_t expected_revision = 0;
    std::string key;
    bool operator==(const Edit&) const = default;
};
struct Delete {
    std::string key;
    bool operator==(const Delete&) const = default;
};
using Action = std::variant<Read, Like, Comment, DeleteComment, Claim, Release, Link, Edit, Delete>;
const json::TaggedSpec& json_tagged(json::Tag<Action>);

// What this player may do with the idea.
struct Viewer {
    std::optional<std::string> own_claim_id;
    bool can_claim = false;
    bool can_edit = false;
    bool can_delete = false;
    std::uint64_t revision = 0;  // what an edit names as its expected revision
    bool operator==(const Viewer&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Viewer>);

// One idea as one player sees it.
struct Snapshot {
    std::string player_id;
    std::string idea_id;
    bool liked = false;
    std::uint64_t likes = 0;
    std::optional<Viewer> viewer;
    bool operator==(const Snapshot&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Snapshot>);

// Why an idea or idea-board action failed.
enum class Problem : std::uint8_t {
    sign_in_required,
    unavailable,
    invalid_response,
    invalid_request,
    not_found,
    forbidden,
    age_restricted,
    social_restricted,
    handle_required,
    text_not_allowed,
    conflict,
    rate_limited,
    daily_limit,
    idea_duplicate,
    image_not_ready,
    images_unavailable,
    idea_claimed,
    already_claimed,
    claim_limit,
    reclaim_limit,
    claim_not_active,
    game_already_linked,
    game_not_eligible,
};
const json::EnumSpec& json_enum(json::Tag<Problem>);

}  // namespace vantor::idea

namespace vantor::idea {

enum class BoardList : std::uint8_t { likes, claims };
const json::EnumSpec& json_enum(json::Tag<BoardList>);

struct Post {
    std::string title;
    std::string body;
    std::vector<std::string> tags;
    std::vector<std::string> image_ids;
    std::string key;
    bool operator==(const Post&) const = default;
};
struct Image {
    std::string content_type;
    std::string data;  // base64
    bool operator==(const Image&) const = default;
};
struct Mine {
    BoardList list = BoardList::likes;
    std::optional<std::string> cursor;
    bool operator==(const Mine&) const = default;
};
struct Candidates {
    std::string idea_id;
    bool operator==(const Candidates&) const = default;
};
using BoardAction = std::variant<Post, Image, Mine, Candidates>;
const json::TaggedSpec& json_tagged(json::Tag<BoardAction>);

// The player's own claim on an idea, as the platform reports it.
struct OwnClaim {
    std::string state;
    std::string deadline_at;
    bool operator==(const OwnClaim&) const = default;
};
const json::RecordSpec& json_record(json::Tag<OwnClaim>);

struct MineItem {
    ideas::Idea idea;
    std::optional<OwnClaim> claim;
    bool operator==(const MineItem&) const = default;
};
const json::RecordSpec& json_record(json::Tag<MineItem>);

// The variants of `BoardReply`, each answering the action of its name.
namespace reply {
struct Posted {
    std::string player_id;
    std::string idea_id;
    bool operator==(const Posted&) const = default;
};
struct Image {
    std::string player_id;
    std::string image_id;
    bool operator==(const Image&) const = default;
};
struct Mine {
    std::string player_id;
    std::vector<MineItem> items;
    std::optional<std::string> next_cursor;
    bool operator==(const Mine&) const = default;
};
struct Candidates {
    std::string player_id;
    std::vector<catalog::Game> games;
    bool operator==(const Candidates&) const = default;
};
}  // namespace reply
using BoardReply = std::variant<reply::Posted, reply::Image, reply::Mine, reply::Candidates>;

namespace reply {
const json::TaggedSpec& json_tagged(json::Tag<BoardReply>);
}  // namespace reply

}  // namespace vantor::idea

// The commands, as alternatives of the desktop protocol's `Command`.
namespace vantor::protocol::command {

struct Idea {
    std::string player_id{};
    std::string idea_id{};
    idea::Action action{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<Idea>);
struct IdeaBoard {
    std::string player_id{};
    idea::BoardAction action{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<IdeaBoard>);

}  // namespace vantor::protocol::command
