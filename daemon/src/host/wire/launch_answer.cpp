/*
 * Copies the launch payload from JSON into a protocol message, one checked member at a time, and
 * encodes the message once all of them have passed. The helpers throw Refused at the first value
 * that does not fit, and a single catch turns that into the 502 problem. The message is declared
 * outside the try because it is encoded after it, with a guard bound to it that wipes it on each
 * way out.
 */
#include "host/wire/launch_answer.h"

#include <limits>
#include <string>

#include "platform_protocol/encoders.h"
#include "platform_protocol/launch.pb.h"
#include "platform_protocol/wire.h"

namespace vantor::host::wire {

namespace {

namespace v1 = platform::v1;

// Carries no detail, since each refusal ends in the same problem.
struct Refused {};

// The one helper that checks its parent's kind. The others call find directly, so they must be
// given an object that came from here or was already used as a parent here.
const json::Value& object_member(const json::Value& object, std::string_view key) {
    const json::Value* value = object.kind() == json::Kind::object ? object.find(key) : nullptr;
    if (value == nullptr || value->kind() != json::Kind::object) throw Refused{};
    return *value;
}

// Returns a reference into the payload, valid as long as the payload is neither changed nor
// destroyed.
const std::string& text(const json::Value& object, std::string_view key) {
    const json::Value* value = object.find(key);
    if (value == nullptr || value->kind() != json::Kind::string) throw Refused{};
    return value->as_string();
}

// Absent or null: the empty text.
std::string optional_text(const json::Value& object, std::string_view key) {
    const json::Value* value = object.find(key);
    if (value == nullptr || value->is_null()) return {};
    if (value->kind() != json::Kind::string) throw Refused{};
    return value->as_string();
}

// The bound belongs to the target field: with a max of 0xFFFFFFFF, 4294967295 passes and
// 4294967296 is refused, so the caller's cast to 32 bits loses nothing.
std::uint64_t unsigned_number(const json::Value& object, std::string_view key, std::uint64_t max) {
    const json::Value* value = object.find(key);
    if (value == nullptr || value->kind() != json::Kind::number ||
        value->as_number().cls != json::NumberClass::unsigned_integer || value->as_number().u > max)
        throw Refused{};
    return value->as_number().u;
}

// Accepts both integer classes, since a value may be held as signed or as unsigned. An unsigned 5
// comes back as 5, an unsigned 9223372036854775808 is one too large and is refused, and so is a
// number of another class, such as a fraction.
std::int64_t signed_number(const json::Value& object, std::string_view key) {
    const json::Value* value = object.find(key);
    if (value == nullptr || value->kind() != json::Kind::number) throw Refused{};
    const auto& number = value->as_number();
    if (number.cls == json::NumberClass::signed_integer) return number.i;
    if (number.cls == json::NumberClass::unsigned_integer && number.u <= std::numeric_limits<std::int64_t>::max())
        return static_cast<std::int64_t>(number.u);
    throw Refused{};
}

}  // namespace

std::expected<std::vector<std::uint8_t>, HostProblem> encode_launch_payload(const json::Value& payload) {
    v1::LaunchPayload m;
    // Its texts carry the player's session, ticket and receipt.
    const proto::WipedOnExit wipe_later(m);
    try {
        // The nested objects are looked up before anything is copied. This first lookup also
        // proves that the payload itself is an object, which the direct reads of its members below
        // rely on.
        const auto& principal = object_member(payload, "principal");
        const auto& game = object_member(payload, "game");
        const auto& allocation = object_member(payload, "allocation");
        const auto& endpoint = object_member(allocation, "endpoint");
        const auto& grant = object_member(payload, "joinGrant");
        const auto& artifact = object_member(payload, "clientArtifact");
        m.set_v(static_cast<std::uint32_t>(unsigned_number(payload, "v", 0xFFFFFFFFu)));
        m.set_type(text(payload, "type"));
        m.set_aud(text(payload, "aud"));
        m.set_receipt_id(text(payload, "receiptId"));
        m.mutable_principal()->set_user_id(text(principal, "userId"));
        m.mutable_game()->set_game_id(text(game, "gameId"));
        m.mutable_game()->set_game_slug(text(game, "gameSlug"));
        auto& a = *m.mutable_allocation();
        a.set_build_id(text(allocation, "buildId"));
        a.set_release_id(text(allocation, "releaseId"));
        a.set_world_id(text(allocation, "worldId"));
        a.set_session_id(text(allocation, "sessionId"));
        // The target takes the full 64 bits, so the bound is the largest value and just the number
        // class can refuse it.
        a.set_connection_generation(unsigned_number(allocation, "connectionGeneration", UINT64_MAX));
        auto& e = *a.mutable_endpoint();
        e.set_host(text(endpoint, "host"));
        e.set_port(static_cast<std::uint32_t>(unsigned_number(endpoint, "port", 0xFFFFFFFFu)));
        // A missing web address is written as an empty text, the same as one that is empty in the
        // payload; a number or an object is still refused.
        e.set_web_url(optional_text(endpoint, "webUrl"));
        m.mutable_join_grant()->set_ticket(text(grant, "ticket"));
        auto& c = *m.mutable_client_artifact();
        c.set_uri(text(artifact, "uri"));
        c.set_sha256(text(artifact, "sha256"));
        c.set_composition_id(optional_text(artifact, "compositionId"));
        c.set_schema_hash(optional_text(artifact, "schemaHash"));
        // The times are signed, so a negative value passes; neither is compared with the other or
        // with the clock.
        m.set_issued_at(signed_number(payload, "issuedAt"));
        m.set_expires_at(signed_number(payload, "expiresAt"));
    } catch (const Refused&) {
        return std::unexpected(HostProblem::make(502, "response_invalid", "operation response was invalid"));
    }
    // The bytes are built before the locals are destroyed, so the guard wipes the message only
    // after it has been encoded.
    return proto::encode_launch_payload(m);
}

}  // namespace vantor::host::wire
