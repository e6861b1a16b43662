#include "protocol/message.h"

#include "json/value.h"

namespace vantor::protocol {

namespace {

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

std::uint32_t command_size_limit(const Command& command) noexcept { return command_size_limit(command.kind); }

std::string encode_request(const Request& request) {
    std::string out;
    out.reserve(64 + request.command.fields.size());
    out += "{\"version\":";
    out += std::to_string(request.version);
    out += ",\"command\":";
    std::string_view name = command_name(request.command.kind);
    if (request.command.fields.empty()) {
        out += '"';
        out += name;
        out += '"';
    } else {
        out += "{\"";
        out += name;
        out += "\":";
        out += request.command.fields;
        out += '}';
    }
    out += '}';
    return out;
}

platform::IoResult<Request> decode_request(std::string_view body) {
    auto value = json::parse_content(body);
    if (!value || value->kind() != json::Kind::object) return std::unexpected(invalid_message());
    bool repeated = false;
    for (const auto& m : value->as_object()) {
        if (m.key != "version" && m.key != "command") return std::unexpected(invalid_message());
    }
    auto version = as_unsigned(only_member(*value, "version", repeated));
    const json::Value* command = only_member(*value, "command", repeated);
    if (repeated || !version || *version > UINT32_MAX || command == nullptr) return std::unexpected(invalid_message());

    Request request;
    request.version = static_cast<std::uint32_t>(*version);
    if (command->kind() == json::Kind::string) {
        auto kind = command_kind_from_name(command->as_string());
        if (!kind) return std::unexpected(invalid_message());
        request.command.kind = *kind;
        return request;
    }
    if (command->kind() != json::Kind::object || command->as_object().size() != 1) {
        return std::unexpected(invalid_message());
    }
    const auto& entry = command->as_object().front();
    auto kind = command_kind_from_name(entry.key);
    if (!kind) return std::unexpected(invalid_message());
    request.command.kind = *kind;
    if (!entry.value.is_null()) request.command.fields = json::to_text(entry.value);
    return request;
}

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
    ordered.push_back({"state", *state});
    for (const auto& m : value->as_object()) {
        if (m.key != "state") ordered.push_back(m);
    }
    return Response{state->as_string(), *version, json::to_text(json::Value(std::move(ordered)))};
}

}  // namespace vantor::protocol
