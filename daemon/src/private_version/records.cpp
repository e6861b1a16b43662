#include "private_version/records.h"

#include "json/checked_codecs.h"
#include "json/secret_writer.h"
#include "json/source.h"
#include "json/writer.h"

namespace vantor::private_version {

namespace {

int base64url(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

}  // namespace

using namespace json;

const RecordSpec& json_record(Tag<Target>) {
    static const RecordSpec spec = record<Target>(
        "Target", UnknownKeys::skip, {field<&Target::platform>("platform"), field<&Target::version>("version")});
    return spec;
}

const RecordSpec& json_record(Tag<Version>) {
    static const RecordSpec spec =
        record<Version>("Version", UnknownKeys::skip,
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
    static const EnumSpec spec = enum_spec(enum_names<Problem>({{Problem::sign_in_required, "sign_in_required"},
                                                                {Problem::restricted, "restricted"},
                                                                {Problem::unavailable, "unavailable"},
                                                                {Problem::invalid_request, "invalid_request"},
                                                                {Problem::invalid_response, "invalid_response"},
                                                                {Problem::rate_limited, "rate_limited"}}));
    return spec;
}

bool is_sound_test_token(std::string_view text) {
    // 43 characters hold 258 bits: 32 bytes and two bits that must be zero,
    // which also makes the text the one canonical encoding.
    if (text.size() != 43) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        int v = base64url(text[i]);
        if (v < 0 || (i == 42 && (v & 0x3) != 0)) return false;
    }
    return true;
}

}  // namespace vantor::private_version

namespace vantor::json {

const Codec& CodecFor<private_version::Invitation>::get() {
    static const Codec codec{[](Source& source, void* out) {
                                 return read_checked_secret(source,
                                                            static_cast<private_version::Invitation*>(out)->text,
                                                            private_version::is_sound_test_token, "invalid invitation");
                             },
                             [](std::string& out, const void* in) {
                                 write_secret(out, static_cast<const private_version::Invitation*>(in)->text);
                             },
                             [](const void*) { return false; }, [](const void*) { return false; }};
    return codec;
}

}  // namespace vantor::json

namespace vantor::protocol::command {

using namespace json;

std::vector<FieldSpec> command_fields(Tag<PrivateVersionRedeem>) {
    return {field<&PrivateVersionRedeem::player_id>("player_id"),
            field<&PrivateVersionRedeem::invitation>("invitation")};
}

}  // namespace vantor::protocol::command
