#pragma once

// The idea commands: the idea's action and the idea board's, each tagged by
// "kind".

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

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

}  // namespace vantor::idea

namespace vantor::board {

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

}  // namespace vantor::board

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
    board::BoardAction action{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<IdeaBoard>);

}  // namespace vantor::protocol::command
