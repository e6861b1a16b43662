/*
 * Defines plain value types for an assistant turn and a comment listing, whose json_record
 * overloads describe them to the JSON layer.
 */
#pragma once

// Records that commands carry besides their actions.

#include <optional>
#include <string>

#include "json/codec.h"
#include "protocol/command_enums.h"

namespace vantor::protocol {

// The page a turn of the assistant was asked from.
struct TurnContext {
    // Absent and empty are different values: nullopt is left out of the JSON and does not compare
    // equal to an empty string.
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
    // std::optional needs the complete type, so TurnContext is defined above. No context at all is
    // unequal to a context whose three fields are absent.
    std::optional<TurnContext> context;
    std::string key;
    bool operator==(const TurnRequest&) const = default;
};
const json::RecordSpec& json_record(json::Tag<TurnRequest>);

struct CommentsQuery {
    CommentSort sort = CommentSort::new_;
    std::optional<std::string> cursor;
    std::optional<std::string> parent;
    bool operator==(const CommentsQuery&) const = default;
};
const json::RecordSpec& json_record(json::Tag<CommentsQuery>);

}  // namespace vantor::protocol
