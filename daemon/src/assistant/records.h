#pragma once

// The assistant's commands: its action, tagged by "kind", and the turn
// request with the page it was asked from.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json/codec.h"

namespace vantor::assistant {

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
using Action = std::variant<Status, Thread, ClearHistory>;
const json::TaggedSpec& json_tagged(json::Tag<Action>);

// The page a turn of the assistant was asked from.
struct TurnContext {
    std::optional<std::string> path;
    std::optional<std::string> game_id;
    std::optional<std::string> idea_id;
    bool operator==(const TurnContext&) const = default;
};
const json::RecordSpec& json_record(json::Tag<TurnContext>);

struct TurnRequest {
    std::string message;
    std::optional<std::string> thread_id;
    std::string consent_version;
    std::optional<TurnContext> context;
    std::string key;
    bool operator==(const TurnRequest&) const = default;
};
const json::RecordSpec& json_record(json::Tag<TurnRequest>);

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
