/*
 * Decodes a response body without knowing its state's fields: it checks "state" and "version",
 * then writes the object out again as compact text. The version's value is returned, not compared.
 */
#include "protocol/message.h"

#include <optional>

#include "json/value.h"

namespace vantor::protocol {

namespace {

// Sets the repeated flag but never clears it, so one flag can serve several lookups. The pointer
// returned points into the object and is null if the key is missing.
const json::Value* only_member(const json::Value& object, std::string_view key, bool& repeated) {
    const json::Value* found = nullptr;
    for (const auto& m : object.as_object()) {
        if (m.key != key) continue;
        if (found != nullptr) repeated = true;
        found = &m.value;
    }
    return found;
}

std::optional<std::uint64_t> as_unsigned(const json::Value* value) {
    if (value == nullptr || value->kind() != json::Kind::number) return std::nullopt;
    const auto& n = value->as_number();
    if (n.cls != json::NumberClass::unsigned_integer) return std::nullopt;
    return n.u;
}

}  // namespace

platform::IoResult<Response> decode_response(std::string_view body) {
    auto value = json::parse_content(body);
    if (!value || value->kind() != json::Kind::object) return std::unexpected(invalid_message());
    bool repeated = false;
    const json::Value* state = only_member(*value, "state", repeated);
    auto version = as_unsigned(only_member(*value, "version", repeated));
    if (repeated || state == nullptr || state->kind() != json::Kind::string || !version) {
        return std::unexpected(invalid_message());
    }
    // Written back with "state" first, as the daemon writes it.
    json::Object ordered;
    // For example {"version":16,"state":"ready"} becomes {"state":"ready","version":16}; the other
    // members keep their order.
    ordered.push_back({"state", *state});
    for (const auto& m : value->as_object()) {
        if (m.key != "state") ordered.push_back(m);
    }
    return Response{state->as_string(), *version, json::to_text(json::Value(std::move(ordered)))};
}

}  // namespace vantor::protocol
