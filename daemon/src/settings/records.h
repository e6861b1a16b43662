#pragma once

// The settings command and its action, tagged by "kind".

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json/codec.h"
#include "json/value.h"

namespace vantor::settings {

struct Preferences {
    bool operator==(const Preferences&) const = default;
};
struct SavePreferences {
    std::string language;
    std::string content_region;
    std::uint64_t expected_version = 0;
    bool operator==(const SavePreferences&) const = default;
};
struct IdeaEmail {
    bool operator==(const IdeaEmail&) const = default;
};
struct SetIdeaEmail {
    bool enabled = false;
    std::string key;
    bool operator==(const SetIdeaEmail&) const = default;
};
using Action = std::variant<Preferences, SavePreferences, IdeaEmail, SetIdeaEmail>;
const json::TaggedSpec& json_tagged(json::Tag<Action>);

}  // namespace vantor::settings

// The commands, as alternatives of the desktop protocol's `Command`.
namespace vantor::protocol::command {

struct Settings {
    std::string player_id{};
    settings::Action action{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<Settings>);

}  // namespace vantor::protocol::command
