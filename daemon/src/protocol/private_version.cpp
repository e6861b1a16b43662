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

const RecordSpec& json_record(Tag<Snapshot>) {
    static const RecordSpec spec = record<Snapshot>(
        "Snapshot", UnknownKeys::skip, {field<&Snapshot::player_id>("playerId"), field<&Snapshot::version>("version")});
    return spec;
}

const EnumSpec& json_enum(Tag<Problem>) {
    static const EnumSpec spec{
        {"sign_in_required", "restricted", "unavailable", "invalid_request", "invalid_response", "rate_limited"}};
    return spec;
}

}  // namespace vantor::protocol::private_version
