#pragma once

// The passport command.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json/codec.h"

// The commands, as alternatives of the desktop protocol's `Command`.
namespace vantor::protocol::command {

struct Passport {
    std::string player_id{};
    std::optional<std::string> cursor{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<Passport>);

}  // namespace vantor::protocol::command
