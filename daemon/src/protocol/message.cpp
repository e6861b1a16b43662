#include "protocol/message.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

namespace vantor::protocol {

namespace json = boost::json;

namespace {

std::optional<json::value> parse_strict(std::string_view body) {
    boost::system::error_code ec;
    json::parse_options options;  // strict RFC 8259, UTF-8 checked, depth 32 by default
    options.max_depth = 128;
    json::value value = json::parse(body, ec, {}, options);
    if (ec) return std::nullopt;
    return value;
}

std::optional<std::uint64_t> as_unsigned(const json::value* value) {
    if (value == nullptr) return std::nullopt;
    if (value->is_uint64()) return value->get_uint64();
    if (value->is_int64() && value->get_int64() >= 0) return static_cast<std::uint64_t>(value->get_int64());
    return std::nullopt;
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
    auto value = parse_strict(body);
    if (!value || !value->is_object()) return std::unexpected(invalid_message());
    const json::object& object = value->get_object();
    auto version = as_unsigned(object.if_contains("version"));
    const json::value* command = object.if_contains("command");
    if (!version || *version > UINT32_MAX || command == nullptr) return std::unexpected(invalid_message());

    Request request;
    request.version = static_cast<std::uint32_t>(*version);
    if (command->is_string()) {
        auto kind = command_kind_from_name(std::string_view(command->get_string()));
        if (!kind) return std::unexpected(invalid_message());
        request.command.kind = *kind;
        return request;
    }
    if (!command->is_object() || command->get_object().size() != 1) return std::unexpected(invalid_message());
    const auto& entry = *command->get_object().begin();
    auto kind = command_kind_from_name(std::string_view(entry.key()));
    if (!kind) return std::unexpected(invalid_message());
    request.command.kind = *kind;
    request.command.fields = json::serialize(entry.value());
    return request;
}

platform::IoResult<Response> decode_response(std::string_view body) {
    auto value = parse_strict(body);
    if (!value || !value->is_object()) return std::unexpected(invalid_message());
    const json::object& object = value->get_object();
    const json::value* state = object.if_contains("state");
    auto version = as_unsigned(object.if_contains("version"));
    if (state == nullptr || !state->is_string() || !version) return std::unexpected(invalid_message());
    return Response{std::string(state->get_string()), *version, json::serialize(*value)};
}

}  // namespace vantor::protocol
