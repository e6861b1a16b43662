#pragma once

// The game page's commands: the page action, the discovery queue's action and
// the store events, each tagged by "kind" where it is an action; the player's
// standing on a game, the saved games and the discovery queue; and the
// problem codes of the game-page commands.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json/checked_codecs.h"
#include "json/codec.h"
#include "json/value.h"

namespace vantor::game_page {

struct Read {
    bool operator==(const Read&) const = default;
};
struct Save {
    bool saved = false;
    bool operator==(const Save&) const = default;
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
using Action = std::variant<Read, Save, Like, Comment>;
const json::TaggedSpec& json_tagged(json::Tag<Action>);

// Whether the player saved and liked one game, and its likes.
struct Snapshot {
    std::string player_id;
    std::string game_id;
    bool saved = false;
    bool liked = false;
    std::uint64_t likes = 0;
    bool operator==(const Snapshot&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Snapshot>);

struct SavedGames {
    std::string player_id;
    std::vector<std::string> game_ids;
    std::vector<std::string> account_game_ids;
    bool complete = false;  // false: only a first part of the lists was fetched
    bool operator==(const SavedGames&) const = default;
};
const json::RecordSpec& json_record(json::Tag<SavedGames>);

// Why the daemon answers no game page, saved games, discovery queue or front
// page.
enum class Problem : std::uint8_t {
    sign_in_required,
    unavailable,
    invalid_response,
    invalid_request,
    not_found,
    not_addable,
    conflict,
    forbidden,
    rate_limited,
};
const json::EnumSpec& json_enum(json::Tag<Problem>);

}  // namespace vantor::game_page

namespace vantor::game_page {

enum class FeedbackAction : std::uint8_t { impression, open, skip, not_interested };
const json::EnumSpec& json_enum(json::Tag<FeedbackAction>);

struct Start {
    bool operator==(const Start&) const = default;
};
struct Feedback {
    std::string queue_id;
    std::string game_id;
    FeedbackAction action = FeedbackAction::impression;
    bool operator==(const Feedback&) const = default;
};
using DiscoveryAction = std::variant<Start, Feedback>;
const json::TaggedSpec& json_tagged(json::Tag<DiscoveryAction>);

struct Discovery {
    std::string player_id;
    std::optional<std::string> queue_id;
    std::vector<std::string> game_ids;  // in the order of offering
    bool operator==(const Discovery&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Discovery>);

}  // namespace vantor::game_page

namespace vantor::store_events {

enum class EventAction : std::uint8_t {
    impression,
    open,
    view,
    play,
    download,
    install,
    save,
    hide,
    not_interested,
};
const json::EnumSpec& json_enum(json::Tag<EventAction>);

enum class Surface : std::uint8_t {
    front_page,
    discovery,
    browse,
    search,
    tag,
    library,
    game_shelf,
    creator,
    social,
    direct,
};
const json::EnumSpec& json_enum(json::Tag<Surface>);

// What a player did with a game in the store, sent on in batches.
struct Event {
    EventAction action = EventAction::impression;
    std::string game_id;
    Surface surface = Surface::front_page;
    std::optional<std::string> served_id;
    std::optional<std::string> row;
    std::optional<std::string> list;
    std::optional<std::uint16_t> position;
    bool operator==(const Event&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Event>);

// The event as the platform's store service takes it: absent fields left
// out, keys in byte order.
json::Value platform_event(const Event& event);

}  // namespace vantor::store_events

// Read straight from the request text: only null may stand under the name.
namespace vantor::json {

template <>
struct CodecFor<store_events::EventAction> {
    static const Codec& get() { return direct_enum_codec<store_events::EventAction>(); }
};
template <>
struct CodecFor<store_events::Surface> {
    static const Codec& get() { return direct_enum_codec<store_events::Surface>(); }
};

}  // namespace vantor::json

// The commands, as alternatives of the desktop protocol's `Command`.
namespace vantor::protocol::command {

struct Remix {
    std::string player_id{};
    std::string game_id{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<Remix>);
struct WebGame {
    std::string player_id{};
    std::string game_id{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<WebGame>);
struct GamePage {
    std::string player_id{};
    std::string game_id{};
    game_page::Action action{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<GamePage>);
struct SavedGames {
    std::string player_id{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<SavedGames>);
struct FrontPage {
    std::optional<std::string> player_id{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<FrontPage>);
struct StoreEvents {
    std::optional<std::string> player_id{};
    std::vector<store_events::Event> events{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<StoreEvents>);
struct Discovery {
    std::string player_id{};
    game_page::DiscoveryAction action{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<Discovery>);

}  // namespace vantor::protocol::command
