/*
 * Holds the decoded actions as plain value types. Each namespace has one struct per kind and a
 * std::variant over them, and the alternative held says which action it is; json_tagged gives the
 * table that connects the variant with its JSON form. The defaulted comparisons make two actions
 * equal when they hold the same alternative with equal members.
 */
#pragma once

// The actions of the mods, onboarding, game-purchase, ideas, idea, idea-board
// and game-checkout commands, each tagged by "kind". The clients write them
// with "kind" first and every field in order, an absent optional as null.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json/codec.h"
#include "protocol/command_enums.h"

namespace vantor::protocol {

// The variants without fields are struct variants: they refuse any member
// beside "kind".
namespace mods {
// Has no members, so two values are equal whenever both are Status. What sets it apart from the
// other empty structs is its type alone, which is why each kind needs its own.
struct Status {
    bool operator==(const Status&) const = default;
};
struct Check {
    bool operator==(const Check&) const = default;
};
struct Install {
    bool operator==(const Install&) const = default;
};
struct Play {
    bool operator==(const Play&) const = default;
};
struct Remove {
    bool operator==(const Remove&) const = default;
};
struct InstallPrerequisite {
    // The initial value only gives a default-constructed struct a defined state; it does not show
    // that the client chose this game.
    Prerequisite game = Prerequisite::tf2;
    bool operator==(const InstallPrerequisite&) const = default;
};
using Action = std::variant<Status, Check, Install, Play, Remove, InstallPrerequisite>;
// Declared beside the structs because argument-dependent lookup on Tag<Action> searches the
// namespaces of the variant's alternatives. The namespace also keeps this Action apart from those
// of the other features.
const json::TaggedSpec& json_tagged(json::Tag<Action>);
}  // namespace mods

namespace onboarding {
struct Read {
    bool operator==(const Read&) const = default;
};
struct SaveBirthday {
    std::string birthday;  // its date form is the feature's to check
    bool operator==(const SaveBirthday&) const = default;
};
struct SetupProfile {
    std::string handle;
    std::string display_name;
    std::uint64_t expected_version = 0;
    bool operator==(const SetupProfile&) const = default;
};
struct UpdateProfile {
    std::string display_name;
    std::uint64_t expected_version = 0;
    bool operator==(const UpdateProfile&) const = default;
};
using Action = std::variant<Read, SaveBirthday, SetupProfile, UpdateProfile>;
const json::TaggedSpec& json_tagged(json::Tag<Action>);
}  // namespace onboarding

namespace game_purchase {
struct Read {
    bool operator==(const Read&) const = default;
};
struct Buy {
    bool operator==(const Buy&) const = default;
};
struct Resume {
    bool operator==(const Resume&) const = default;
};
using Action = std::variant<Read, Buy, Resume>;
const json::TaggedSpec& json_tagged(json::Tag<Action>);
}  // namespace game_purchase

namespace ideas {
// An empty status or cursor means that the client gave none, while sort holds a value in every
// List and starts as top.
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
}  // namespace ideas
using IdeasQuery = std::variant<ideas::List, ideas::One>;
namespace ideas {
// The namespace is reopened for this declaration because IdeasQuery is an alias of a std::variant:
// argument-dependent lookup reaches ideas through List and One, but does not look in
// vantor::protocol itself.
const json::TaggedSpec& json_tagged(json::Tag<IdeasQuery>);
}  // namespace ideas

namespace idea {
struct Read {
    bool operator==(const Read&) const = default;
};
// Carries the value itself, so one kind serves both for true and for false.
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
// The game may be left out here; Link is the action that names a claim and a game together.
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
// For the two optionals an empty string is not the same as none: a title of "" is a given title,
// while nullopt leaves the title as it is.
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
}  // namespace idea

namespace board {
struct Post {
    std::string title;
    std::string body;
    std::vector<std::string> tags;
    std::vector<std::string> image_ids;
    std::string key;
    bool operator==(const Post&) const = default;
};
// Base64 turns 3 bytes into 4 characters, and the whole request body may hold at most
// kRequestReadCap, 7,344,128 bytes. At that ratio 5,508,096 image bytes would fill it alone, so an
// image has to be smaller than that to leave room for the rest of the JSON.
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
}  // namespace board
using BoardAction = std::variant<board::Post, board::Image, board::Mine, board::Candidates>;
namespace board {
// Placed in board for the same lookup reason as the table of IdeasQuery.
const json::TaggedSpec& json_tagged(json::Tag<BoardAction>);
}  // namespace board

namespace game_checkout {
struct Confirm {
    std::string prompt_id;
    std::uint64_t version = 0;
    bool operator==(const Confirm&) const = default;
};
// Cancel, Check and Dismiss have the same single member but must stay separate types, since
// nothing except the alternative held tells the three actions apart.
struct Cancel {
    std::string prompt_id;
    bool operator==(const Cancel&) const = default;
};
struct Check {
    std::string prompt_id;
    bool operator==(const Check&) const = default;
};
struct Dismiss {
    std::string prompt_id;
    bool operator==(const Dismiss&) const = default;
};
using Action = std::variant<Confirm, Cancel, Check, Dismiss>;
const json::TaggedSpec& json_tagged(json::Tag<Action>);
}  // namespace game_checkout

}  // namespace vantor::protocol
