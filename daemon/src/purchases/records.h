#pragma once

// The purchase-history command and its action, tagged by "kind".

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json/codec.h"

namespace vantor::purchases {

struct Page {
    std::optional<std::string> cursor;
    bool operator==(const Page&) const = default;
};
struct Refund {
    std::string command_id;
    bool operator==(const Refund&) const = default;
};
using Action = std::variant<Page, Refund>;
const json::TaggedSpec& json_tagged(json::Tag<Action>);

}  // namespace vantor::purchases

// The commands, as alternatives of the desktop protocol's `Command`.
namespace vantor::protocol::command {

struct Purchases {
    std::string player_id{};
    purchases::Action action{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<Purchases>);

}  // namespace vantor::protocol::command
