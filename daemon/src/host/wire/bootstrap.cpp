/*
 * Checks a JSON bootstrap record member by member, copies it into a protocol message and encodes
 * that. The helpers return std::expected and their errors are passed up as they are, so each
 * refusal is the same 502 problem. The capabilities, the interface version and the game and build
 * ids must be there; the other members may be missing. The message is local, so a refusal late in
 * the record leaves nothing half-written for the caller.
 */
#include "host/wire/bootstrap.h"

#include <array>
#include <limits>
#include <optional>
#include <string>

#include "platform_protocol/bootstrap.pb.h"
#include "platform_protocol/encoders.h"

namespace vantor::host::wire {

namespace {

HostProblem invalid() { return HostProblem::make(502, "response_invalid", "operation response was invalid"); }

// Gives null for a parent that is not an object, so a record that is an array or a string fails as
// if its required members were missing.
const json::Value* field(const json::Value& object, std::string_view key) {
    return object.kind() == json::Kind::object ? object.find(key) : nullptr;
}

// Absent or null: none; a string: it; anything else fails the record.
std::expected<std::optional<std::string>, HostProblem> string_field(const json::Value& object, std::string_view key) {
    const json::Value* value = field(object, key);
    if (value == nullptr || value->is_null()) return std::optional<std::string>{};
    if (value->kind() != json::Kind::string) return std::unexpected(invalid());
    return value->as_string();
}

// Stricter than string_field: an absent member or a null is refused here. An empty string passes
// both.
std::expected<std::string, HostProblem> str_field(const json::Value& object, std::string_view key) {
    const json::Value* value = field(object, key);
    if (value == nullptr || value->kind() != json::Kind::string) return std::unexpected(invalid());
    return value->as_string();
}

}  // namespace

std::expected<std::vector<std::uint8_t>, HostProblem> encode_bootstrap_context(const json::Value& bootstrap) {
    platform::v1::HostBootstrapResponse message;
    const json::Value* capabilities = field(bootstrap, "capabilities");
    // The list itself is required, but an empty one passes; its entries keep their order and
    // duplicates.
    if (capabilities == nullptr || capabilities->kind() != json::Kind::array) return std::unexpected(invalid());
    for (const auto& capability : capabilities->as_array()) {
        if (capability.kind() != json::Kind::string) return std::unexpected(invalid());
        message.add_capabilities(capability.as_string());
    }
    // Kept as an optional so that an absent member stays apart from false. A null is refused here,
    // unlike in the optional texts, because only a boolean passes the kind check.
    std::optional<bool> guest;
    if (const json::Value* value = field(bootstrap, "guest")) {
        if (value->kind() != json::Kind::boolean) return std::unexpected(invalid());
        guest = value->as_bool();
    }
    // The number class is tested before u is read, and the range before the cast: 4294967295
    // passes, while 4294967296 is refused instead of being cut to 0.
    const json::Value* version = field(bootstrap, "interface_version");
    if (version == nullptr || version->kind() != json::Kind::number ||
        version->as_number().cls != json::NumberClass::unsigned_integer ||
        version->as_number().u > std::numeric_limits<std::uint32_t>::max())
        return std::unexpected(invalid());
    message.set_interface_version(static_cast<std::uint32_t>(version->as_number().u));
    auto game_id = str_field(bootstrap, "game_id");
    if (!game_id) return std::unexpected(game_id.error());
    auto build_id = str_field(bootstrap, "build_id");
    if (!build_id) return std::unexpected(build_id.error());
    message.set_game_id(std::move(*game_id));
    message.set_build_id(std::move(*build_id));

    using Setter = void (platform::v1::HostBootstrapResponse::*)(const std::string&);
    struct Optional {
        std::string_view key;
        Setter set;
    };
    using M = platform::v1::HostBootstrapResponse;
    // The casts choose the std::string overload, since the name of an overloaded setter alone does
    // not say which one is meant. The count must equal the entries: a smaller one does not
    // compile, and a larger one adds entries with an empty key and a null setter.
    const std::array<Optional, 11> optionals = {{
        {"game_display_name", static_cast<Setter>(&M::set_game_display_name)},
        {"artifact_sha256", static_cast<Setter>(&M::set_artifact_sha256)},
        {"artifact_composition_id", static_cast<Setter>(&M::set_artifact_composition_id)},
        {"schema_hash", static_cast<Setter>(&M::set_schema_hash)},
        {"protocol_version", static_cast<Setter>(&M::set_protocol_version)},
        {"user_id", static_cast<Setter>(&M::set_user_id)},
        {"display_name", static_cast<Setter>(&M::set_display_name)},
        {"sync_compatibility_id", static_cast<Setter>(&M::set_sync_compatibility_id)},
        {"prediction_compatibility_id", static_cast<Setter>(&M::set_prediction_compatibility_id)},
        {"execution_mode", static_cast<Setter>(&M::set_execution_mode)},
        {"release_id", static_cast<Setter>(&M::set_release_id)},
    }};
    for (const auto& optional : optionals) {
        auto value = string_field(bootstrap, optional.key);
        if (!value) return std::unexpected(value.error());
        // The check above unwraps the expected; this one tests the optional inside it. An absent
        // or null member calls no setter, while an empty string does.
        if (*value) (message.*optional.set)(**value);
    }
    if (guest) message.set_guest(*guest);
    return proto::encode_host_bootstrap_response(message);
}

}  // namespace vantor::host::wire
