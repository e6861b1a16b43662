#pragma once

// The platform's game permission record as the social consent code needs
// it: the path it is fetched from, the microphone switch of a game, and the
// entry a declared permission shows in the consent prompt.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.h"
#include "social/records.h"

namespace vantor::consent {

inline constexpr std::string_view kGamePermissionsPath = "/v1/me/game-permissions/";

// The request path of a game's permission record. The identifier goes into
// the path as it is, so only one that cannot leave that path segment (or
// change the request's query or fragment) passes: 1 to 128 bytes of visible
// ASCII without '#', '%', '/', ':', '?' or '\', and not dots only.
std::expected<std::string, social::Problem> permission_key(std::string_view game_id);

struct MicrophoneState {
    std::string state;  // "denied", "missing", "granted" or "revoked"
    std::uint64_t revision = 0;
    bool operator==(const MicrophoneState&) const = default;
};

// The state of the build's microphone permission with the record's
// revision; none when the build does not declare the microphone. A record
// for another game or build, or a state outside the four, is
// invalid_response.
std::expected<std::optional<MicrophoneState>, social::Problem> read_microphone_state(const json::Value& record,
                                                                                     std::string_view game_id,
                                                                                     std::string_view build_id);

// The prompt's entry for a permission from its catalogue item: both texts
// trimmed of white space, none when either is not text or is blank.
std::optional<social::PermissionCopy> permission_entry(std::string_view name, const json::Value& catalog_item);

}  // namespace vantor::consent
