#include "protocol/command.h"
#include "protocol/request_writer.h"

#include "json/secret_writer.h"
#include "json/writer.h"

namespace vantor::protocol {

VANTOR_LARGE_MOVE_ONLY_VARIANT_MEMBERS(Command);

using namespace json;

namespace {

// A record without fields is a unit variant: the members of its object are
// ignored. Any other refuses members it does not know.
template <typename T>
VariantSpec command_variant(std::string_view name) {
    if constexpr (std::is_empty_v<T>) {
        return unit_variant<Command, T>(name);
    } else {
        return struct_variant<Command, T>(name, command_fields(Tag<T>{}), UnknownKeys::refuse);
    }
}

}  // namespace

const TaggedSpec& json_tagged(Tag<Command>) {
#define VANTOR_COMMAND_VARIANT(kind, record, limit, deadline, family, raced) command_variant<command::record>(#kind),
    static const TaggedSpec spec =
        externally_tagged<Command>("Command", {VANTOR_DESKTOP_COMMANDS(VANTOR_COMMAND_VARIANT)});
#undef VANTOR_COMMAND_VARIANT
    return spec;
}

const RecordSpec& json_record(Tag<Request>) {
    static const RecordSpec spec = record<Request>(
        "Request", UnknownKeys::refuse, {field<&Request::version>("version"), field<&Request::command>("command")});
    return spec;
}

std::uint32_t command_size_limit(const Command& command) noexcept {
    bool image = false;
    if (const auto* board = std::get_if<command::IdeaBoard>(&command)) {
        image = std::holds_alternative<idea::Image>(board->action);
    }
    return command_size_limit(command_kind(command), image);
}

platform::IoResult<Request> request_deserialize(std::string_view body) {
    auto request = read_text<Request>(body, {.dialect = &kRequestDialect, .refuse_unknown_keys = true});
    if (!request) return std::unexpected(invalid_message());
    return std::move(*request);
}

std::string request_serialize(const Request& request) { return request_serialize(request.version, request.command); }

std::string request_serialize(std::uint32_t version, const Command& command) {
    std::string out;
    request_serialize_into(out, version, command);
    return out;
}

void request_serialize_into(std::string& out, std::uint32_t version, const Command& command) {
    // The envelope's two fields, in their order; the command by its own writer.
    out += "{\"version\":";
    write_u64(out, version);
    out += ",\"command\":";
    write(out, command);
    out += '}';
}

bool request_serialize_within(std::string& out, std::uint32_t version, const Command& command, std::size_t limit) {
    std::size_t size = 0;
    {
        json::SecretsMeasured measured(limit);
        std::string probe;
        request_serialize_into(probe, version, command);
        size = probe.size();
    }
    if (size > limit) return false;
    out.reserve(size);
    request_serialize_into(out, version, command);
    return true;
}

}  // namespace vantor::protocol
