#pragma once

// The settings command and its action, tagged by "kind"; the reply and
// problem codes that answer it.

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

// ---- What the daemon answers ----

namespace reply {
struct Preferences {
    std::string player_id;
    std::string language;        // may be empty
    std::string content_region;  // may be empty
    std::uint64_t version = 0;
    bool operator==(const Preferences&) const = default;
};
struct IdeaEmail {
    std::string player_id;
    bool enabled = false;
    bool operator==(const IdeaEmail&) const = default;
};
}  // namespace reply

using Reply = std::variant<reply::Preferences, reply::IdeaEmail>;
namespace reply {
const json::TaggedSpec& json_tagged(json::Tag<Reply>);
}  // namespace reply

enum class Problem : std::uint8_t {
    sign_in_required,
    unavailable,
    invalid_response,
    invalid_request,
    version_conflict,
    forbidden,
    rate_limited,
};
const json::EnumSpec& json_enum(json::Tag<Problem>);

}  // namespace vantor::settings

// The commands, as alternatives of the desktop protocol's `Command`.
namespace vantor::protocol::command {

struct Settings {
    std::string player_id{};
    settings::Action action{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<Settings>);

}  // namespace vantor::protocol::command
