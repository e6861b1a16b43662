/*
 * Checks one JSON analytics element and copies it field by field into the protobuf event. The
 * envelope is strict: a missing or mistyped version, text field or group refuses the element. The
 * context is lenient once present, and the properties are passed on as JSON text without a look at
 * their type.
 */
#include "host/analytics/event.h"

#include "host/upstream_wire/json_build.h"
#include "json/writer.h"
#include "platform_protocol/maps.h"
#include "platform_protocol/measurement.pb.h"

namespace vantor::host::analytics {
namespace {

// Accepts unsigned whole numbers only, so -1 and 1.5 both fail. A null pointer fails too, which
// lets callers pass the result of find directly.
bool is_integer(const json::Value* value) {
    return value != nullptr && value->kind() == json::Kind::number &&
           value->as_number().cls == json::NumberClass::unsigned_integer;
}

// The pointer leads into the JSON object and is valid only as long as that object.
const std::string* text_of(const json::Value& object, std::string_view key) {
    const auto* value = object.find(key);
    return value != nullptr && value->kind() == json::Kind::string ? &value->as_string() : nullptr;
}

}  // namespace

bool build_event(const json::Value& element, platform::v1::AnalyticsIngestEvent& out) {
    if (element.kind() != json::Kind::object) return false;
    const auto* context = element.find("context");
    const auto* properties = element.find("properties");
    if (context == nullptr || properties == nullptr) return false;
    {
        std::string text;
        text.reserve(128);
        json::write_value(text, *properties);
        out.set_properties(std::move(text));
    }
    const auto* v = element.find("v");
    // The field is a signed 32-bit integer: 2147483647 is accepted, 2147483648 refused before the
    // cast could change it.
    if (!is_integer(v) || v->as_number().u > 2147483647u) return false;
    out.set_v(static_cast<std::int32_t>(v->as_number().u));

    constexpr std::string_view kTexts[] = {"eventId", "name", "occurredAt", "distinctId", "analyticsSessionId"};
    // Paired with kTexts by position, so both lists must keep the same order and length.
    std::string* fields[] = {out.mutable_event_id(), out.mutable_name(), out.mutable_occurred_at(),
                             out.mutable_distinct_id(), out.mutable_analytics_session_id()};
    for (std::size_t i = 0; i < std::size(kTexts); ++i) {
        const auto* text = text_of(element, kTexts[i]);
        if (text == nullptr) return false;
        *fields[i] = *text;
    }

    const auto* groups = element.find("groups");
    if (groups == nullptr || groups->kind() != json::Kind::object) return false;
    proto::StringMap map;
    for (const auto& member : groups->as_object()) {
        if (member.value.kind() != json::Kind::string) return false;
        // If a key occurs twice, the last value wins.
        map.insert_or_assign(member.key, member.value.as_string());
    }
    proto::write_string_map(map, *out.mutable_groups());
    // Wipes the temporary copies once the message has its own. Keys are wiped as well, so the map
    // must not be used after this loop.
    for (auto& [key, value] : map) {
        upstream_wire::wipe_text(const_cast<std::string&>(key));
        upstream_wire::wipe_text(value);
    }

    // Always written, possibly empty; members of another type are left out.
    auto& written = *out.mutable_context();
    if (context->kind() == json::Kind::object) {
        if (const auto* t = text_of(*context, "multiplayerSessionId")) written.set_multiplayer_session_id(*t);
        if (const auto* g = context->find("connectionGeneration"); is_integer(g))
            written.set_connection_generation(g->as_number().u);
        if (const auto* t = text_of(*context, "platform")) written.set_platform(*t);
        if (const auto* t = text_of(*context, "sdkVersion")) written.set_sdk_version(*t);
        if (const auto* t = text_of(*context, "appVersion")) written.set_app_version(*t);
    }
    return true;
}

}  // namespace vantor::host::analytics
