#pragma once

// The onboarding command and its action, tagged by "kind"; the snapshot and
// problem codes that answer it.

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

// ---- What the daemon answers ----

struct Profile {
    std::optional<std::string> handle;  // none until set up
    std::string display_name;
    std::uint64_t version = 0;  // a change names it as its expected version
    bool needs_profile_setup = false;
    bool operator==(const Profile&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Profile>);

enum class AgeBand : std::uint8_t { child, teen, adult };
const json::EnumSpec& json_enum(json::Tag<AgeBand>);

struct Snapshot {
    std::string user_id;
    Profile profile;
    std::optional<AgeBand> age_band;
    bool operator==(const Snapshot&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Snapshot>);

enum class Problem : std::uint8_t {
    sign_in_required,
    unavailable,
    invalid_response,
    invalid_request,
    handle_taken,
    handle_locked,
    version_conflict,
    age_declaration_locked,
    forbidden,
    busy,
};
const json::EnumSpec& json_enum(json::Tag<Problem>);

}  // namespace vantor::onboarding

// The commands, as alternatives of the desktop protocol's `Command`.
namespace vantor::protocol::command {

struct Onboarding {
    std::string player_id{};
    onboarding::Action action{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<Onboarding>);

}  // namespace vantor::protocol::command
