#pragma once

// The referrals command and its action, tagged by "kind".

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json/codec.h"

namespace vantor::referrals {

struct Read {
    bool operator==(const Read&) const = default;
};
struct Invite {
    std::string email;
    bool operator==(const Invite&) const = default;
};
using Action = std::variant<Read, Invite>;
const json::TaggedSpec& json_tagged(json::Tag<Action>);

}  // namespace vantor::referrals

// The commands, as alternatives of the desktop protocol's `Command`.
namespace vantor::protocol::command {

struct Referrals {
    std::string player_id{};
    referrals::Action action{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<Referrals>);

}  // namespace vantor::protocol::command
