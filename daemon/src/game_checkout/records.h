#pragma once

// The game checkout's commands and its action, tagged by "kind".

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json/codec.h"

namespace vantor::game_checkout {

struct Confirm {
    std::string prompt_id;
    std::uint64_t version = 0;
    bool operator==(const Confirm&) const = default;
};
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

}  // namespace vantor::game_checkout

// The commands, as alternatives of the desktop protocol's `Command`.
namespace vantor::protocol::command {

struct GameCheckoutWatch {};
struct GameCheckout {
    std::string player_id{};
    game_checkout::Action action{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<GameCheckout>);

}  // namespace vantor::protocol::command
