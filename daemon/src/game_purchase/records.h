#pragma once

// The game-purchase command and its action, tagged by "kind".

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json/codec.h"

namespace vantor::game_purchase {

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

}  // namespace vantor::game_purchase

// The commands, as alternatives of the desktop protocol's `Command`.
namespace vantor::protocol::command {

struct GamePurchase {
    std::string player_id{};
    std::string game_id{};
    game_purchase::Action action{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<GamePurchase>);

}  // namespace vantor::protocol::command
