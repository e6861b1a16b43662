/*
 * Defines the value types for a shared release, nested from Snapshot through Version to Target,
 * and the problems reported in place of a snapshot. Each type is declared before the one that
 * holds it by value.
 */
#pragma once

// Private versions: a game release shared through an invitation.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/codec.h"

namespace vantor::protocol::private_version {

struct Target {
    std::string platform;
    std::string version;
    bool operator==(const Target&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Target>);

struct Version {
    std::string environment_id;
    std::string game_id;
    std::string release_id;
    std::string game_name;
    std::string creator_id;
    // None differs from 0: it means that no age was given. A given age fits in 0 to 255.
    std::optional<std::uint8_t> minimum_age;
    std::vector<Target> targets;
    json::DateTime expires_at;
    bool operator==(const Version&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Version>);

struct Snapshot {
    std::string player_id;
    Version version;
    bool operator==(const Snapshot&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Snapshot>);

enum class Problem : std::uint8_t {
    sign_in_required, restricted, unavailable, invalid_request, invalid_response, rate_limited,
};
const json::EnumSpec& json_enum(json::Tag<Problem>);

}  // namespace vantor::protocol::private_version
