#pragma once

// The onboarding command and its action, tagged by "kind".

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json/codec.h"

namespace vantor::onboarding {

struct Read {
    bool operator==(const Read&) const = default;
};
struct SaveBirthday {
    std::string birthday;  // its date form is the feature's to check
    bool operator==(const SaveBirthday&) const = default;
};
struct SetupProfile {
    std::string handle;
    std::string display_name;
    std::uint64_t expected_version = 0;
    bool operator==(const SetupProfile&) const = default;
};
struct UpdateProfile {
    std::string display_name;
    std::uint64_t expected_version = 0;
    bool operator==(const UpdateProfile&) const = default;
};
using Action = std::variant<Read, SaveBirthday, SetupProfile, UpdateProfile>;
const json::TaggedSpec& json_tagged(json::Tag<Action>);

}  // namespace vantor::onboarding

// The commands, as alternatives of the desktop protocol's `Command`.
namespace vantor::protocol::command {

struct Onboarding {
    std::string player_id{};
    onboarding::Action action{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<Onboarding>);

}  // namespace vantor::protocol::command
