#pragma once

// Private versions: a game release shared through an invitation, and the
// command that redeems one.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/codec.h"

namespace vantor::private_version {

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
    sign_in_required,
    restricted,
    unavailable,
    invalid_request,
    invalid_response,
    rate_limited,
};
const json::EnumSpec& json_enum(json::Tag<Problem>);

// A private-version invitation: a secret test token (43 characters of
// URL-safe Base64 that decode to 32 bytes).
struct Invitation {
    json::SecretText text;
};

bool is_sound_test_token(std::string_view text);

}  // namespace vantor::private_version

namespace vantor::json {
template <>
struct CodecFor<private_version::Invitation> {
    static const Codec& get();
};
}  // namespace vantor::json

// The command, as an alternative of the desktop protocol's `Command`.
namespace vantor::protocol::command {

struct PrivateVersionRedeem {
    std::string player_id{};
    private_version::Invitation invitation{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<PrivateVersionRedeem>);

}  // namespace vantor::protocol::command
