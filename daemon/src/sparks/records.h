#pragma once

// The Sparks command and its action, tagged by "kind".

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json/codec.h"

namespace vantor::sparks {

struct Read {
    bool operator==(const Read&) const = default;
};
struct Buy {
    std::string pack_id;
    bool operator==(const Buy&) const = default;
};
struct Resume {
    bool operator==(const Resume&) const = default;
};
struct Cancel {
    bool operator==(const Cancel&) const = default;
};
struct Finish {
    bool operator==(const Finish&) const = default;
};
using Action = std::variant<Read, Buy, Resume, Cancel, Finish>;
const json::TaggedSpec& json_tagged(json::Tag<Action>);

}  // namespace vantor::sparks

// The commands, as alternatives of the desktop protocol's `Command`.
namespace vantor::protocol::command {

struct Sparks {
    std::string player_id{};
    sparks::Action action{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<Sparks>);

}  // namespace vantor::protocol::command
