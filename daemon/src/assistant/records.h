#pragma once

// The assistant's commands: its action, tagged by "kind", and the turn
// request with the page it was asked from; and what comes back: the replies,
// threads and turns, the events of a streamed turn and their result blocks.
//
// Thread ids are "sth_" and turn ids "sat_" followed by 26 characters of
// digits and upper-case letters other than I, L, O and U; the records carry
// them as text and the feature checks them.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "catalog/records.h"
#include "json/codec.h"
#include "json/kept_values.h"

namespace vantor::assistant {

// The variants live apart so that their names (Status, Thread) stay free for
// the records the daemon sends back.
namespace action {
struct Status {
    bool operator==(const Status&) const = default;
};
struct Thread {
    std::string thread_id;
    bool operator==(const Thread&) const = default;
};
struct ClearHistory {
    std::string key;
    bool operator==(const ClearHistory&) const = default;
};
}  // namespace action

using Action = std::variant<action::Status, action::Thread, action::ClearHistory>;
namespace action {
const json::TaggedSpec& json_tagged(json::Tag<Action>);
}  // namespace action

// The page a turn of the assistant was asked from; written with only the
// keys present ({} when none is).
struct TurnContext {
    std::optional<std::string> path;
    std::optional<std::string> game_id;
    std::optional<std::string> idea_id;
    bool operator==(const TurnContext&) const = default;
};
const json::RecordSpec& json_record(json::Tag<TurnContext>);

struct TurnRequest {
    std::string message;
    std::optional<std::string> thread_id;  // none: the turn starts a thread
    std::string consent_version;
    TurnContext context;  // always written; missing reads as empty, null is refused
    std::string key;
    bool operator==(const TurnRequest&) const = default;
};
const json::RecordSpec& json_record(json::Tag<TurnRequest>);

// ---- Result blocks ----

struct GamePick {
    catalog::Game game;
    std::string why;
    bool operator==(const GamePick&) const = default;
};
const json::RecordSpec& json_record(json::Tag<GamePick>);

struct ItemPick {
    catalog::StoreItem item;
    std::string why;
    bool operator==(const ItemPick&) const = default;
};
const json::RecordSpec& json_record(json::Tag<ItemPick>);

namespace block {
// Both lists keep their picks under "items".
struct Games {
    std::vector<GamePick> items;
    bool operator==(const Games&) const = default;
};
struct Items {
    std::vector<ItemPick> items;
    bool operator==(const Items&) const = default;
};
struct Create {
    std::string prompt;
    bool operator==(const Create&) const = default;
};
}  // namespace block

using Block = std::variant<block::Games, block::Items, block::Create>;
namespace block {
const json::TaggedSpec& json_tagged(json::Tag<Block>);
}  // namespace block

// ---- Replies, threads and turns ----

enum class TurnOutcome : std::uint8_t { answered, refused };
const json::EnumSpec& json_enum(json::Tag<TurnOutcome>);

struct TurnReply {
    std::string text;
    TurnOutcome outcome = TurnOutcome::answered;
    std::vector<Block> blocks;
    // Passed on unread; written with object keys in byte order.
    std::vector<json::TreeValue> actions;
    bool operator==(const TurnReply&) const = default;
};
const json::RecordSpec& json_record(json::Tag<TurnReply>);

struct Turn {
    std::string thread_id;
    std::string turn_id;
    std::string message;
    std::string created_at;  // as the service wrote it
    TurnReply reply;
    bool operator==(const Turn&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Turn>);

struct Thread {
    std::string thread_id;
    std::vector<Turn> turns;
    bool operator==(const Thread&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Thread>);

namespace reply {
struct Status {
    std::string player_id;
    bool available = false;
    std::optional<std::string> unavailable_reason;
    std::string consent_version;
    bool consented = false;
    bool operator==(const Status&) const = default;
};
struct Thread {
    std::string player_id;
    assistant::Thread thread;
    bool operator==(const Thread&) const = default;
};
struct Cleared {
    std::string player_id;
    bool operator==(const Cleared&) const = default;
};
}  // namespace reply

using Reply = std::variant<reply::Status, reply::Thread, reply::Cleared>;
namespace reply {
const json::TaggedSpec& json_tagged(json::Tag<Reply>);
}  // namespace reply

enum class Problem : std::uint8_t {
    sign_in_required,
    unavailable,
    invalid_request,
    invalid_response,
    consent_required,
    age_restricted,
    social_restricted,
    not_found,
    rate_limited,
    assistant_unavailable,
    daily_cap,
    environment_budget,
};
const json::EnumSpec& json_enum(json::Tag<Problem>);

// ---- The events of a streamed turn, tagged by "type" ----

enum class ToolStatus : std::uint8_t { running, done, error };
const json::EnumSpec& json_enum(json::Tag<ToolStatus>);

namespace event {
struct Start {
    std::string thread_id;
    std::string turn_id;
    bool replay = false;
    bool operator==(const Start&) const = default;
};
struct Text {
    std::string text;
    bool operator==(const Text&) const = default;
};
struct Tool {
    std::string id;
    std::string name;
    ToolStatus status = ToolStatus::running;
    std::string label;
    bool operator==(const Tool&) const = default;
};
struct Blocks {
    std::vector<Block> blocks;
    bool operator==(const Blocks&) const = default;
};
struct Action {
    std::uint8_t index = 0;  // its place among the reply's actions
    json::TreeValue action;
    bool operator==(const Action&) const = default;
};
struct Done {
    Turn turn;
    bool operator==(const Done&) const = default;
};
struct Error {
    std::string code;  // open text
    std::optional<std::string> reason;
    bool operator==(const Error&) const = default;
};
}  // namespace event

using TurnEvent =
    std::variant<event::Start, event::Text, event::Tool, event::Blocks, event::Action, event::Done, event::Error>;
namespace event {
const json::TaggedSpec& json_tagged(json::Tag<TurnEvent>);
}  // namespace event

}  // namespace vantor::assistant

// The commands, as alternatives of the desktop protocol's `Command`.
namespace vantor::protocol::command {

struct Assistant {
    std::string player_id{};
    assistant::Action action{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<Assistant>);
struct AssistantTurn {
    std::string player_id{};
    assistant::TurnRequest turn{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<AssistantTurn>);

}  // namespace vantor::protocol::command
