/*
 * Describes the JSON form of a private version: a Snapshot holds one Version, which holds a list
 * of Targets. All three records skip unknown keys, so a sender may add keys without breaking this
 * reader.
 */
#include "protocol/private_version.h"

namespace vantor::protocol::private_version {

using namespace json;

const RecordSpec& json_record(Tag<Target>) {
    static const RecordSpec spec = record<Target>(
        "Target", UnknownKeys::skip, {field<&Target::platform>("platform"), field<&Target::version>("version")});
    return spec;
}

const RecordSpec& json_record(Tag<Version>) {
    static const RecordSpec spec = record<Version>(
        "Version", UnknownKeys::skip,
        {field<&Version::environment_id>("environmentId"), field<&Version::game_id>("gameId"),
         field<&Version::release_id>("releaseId"), field<&Version::game_name>("gameName"),
         field<&Version::creator_id>("creatorId"), field<&Version::minimum_age>("minimumAge"),
         field<&Version::targets>("targets"), field<&Version::expires_at>("expiresAt")});
    return spec;
}

// The "version" key holds a whole Version object here, but a plain string in Target.
const RecordSpec& json_record(Tag<Snapshot>) {
    static const RecordSpec spec = record<Snapshot>(
        "Snapshot", UnknownKeys::skip, {field<&Snapshot::player_id>("playerId"), field<&Snapshot::version>("version")});
    return spec;
}

// The names double as the "problem" value of the private_version_rejected response, so changing
// one changes what clients receive.
const EnumSpec& json_enum(Tag<Problem>) {
    static const EnumSpec spec = enum_spec(enum_names<Problem>({{Problem::sign_in_required, "sign_in_required"}, {Problem::restricted, "restricted"}, {Problem::unavailable, "unavailable"}, {Problem::invalid_request, "invalid_request"}, {Problem::invalid_response, "invalid_response"}, {Problem::rate_limited, "rate_limited"}}));
    return spec;
}

}  // namespace vantor::protocol::private_version
