/*
 * Turns the core's status record into an encoded host status message, checking the kind of each
 * field before copying it. The two small readers return nothing for a missing or mistyped value,
 * so the encoder can pass them the result of a lookup directly. The first field that does not fit
 * ends the work with the 502 problem, and the half-built message is dropped.
 */
#include "host/wire/status.h"

#include <limits>

#include "platform_protocol/encoders.h"
#include "platform_protocol/host.pb.h"
#include "platform_protocol/maps.h"

namespace vantor::host {

namespace {

HostProblem invalid() { return HostProblem::make(502, "response_invalid", "operation response was invalid"); }

// Takes a null pointer as "no value", so a failed lookup needs no check by the caller. A number of
// another class gives nothing too, rather than being rounded or wrapped.
std::optional<std::uint64_t> unsigned_of(const json::Value* value) {
    if (value == nullptr || value->kind() != json::Kind::number) return std::nullopt;
    const auto& number = value->as_number();
    if (number.cls != json::NumberClass::unsigned_integer) return std::nullopt;
    return number.u;
}

// The pointer borrows from the JSON value and is good only while that value lives and is
// unchanged.
const std::string* string_of(const json::Value* value) {
    if (value == nullptr || value->kind() != json::Kind::string) return nullptr;
    return &value->as_string();
}

}  // namespace

namespace response {

std::expected<std::optional<std::uint64_t>, HostProblem> optional_u64_field(const json::Value& result,
                                                                            std::string_view key) {
    // A result that is not an object counts as having no such field, so it gives "none" and not an
    // error.
    const auto* value = result.kind() == json::Kind::object ? result.find(key) : nullptr;
    if (value == nullptr || value->is_null()) return std::optional<std::uint64_t>{};
    const auto number = unsigned_of(value);
    if (!number) return std::unexpected(invalid());
    return number;
}

}  // namespace response

namespace wire {

std::expected<std::vector<std::uint8_t>, HostProblem> encode_status_response(const json::Value& status) {
    if (status.kind() != json::Kind::object) return std::unexpected(invalid());
    platform::v1::HostStatusResponse message;
    const auto* operations = status.find("operations");
    if (operations == nullptr || operations->kind() != json::Kind::object) return std::unexpected(invalid());
    // An empty object passes and adds no counters, but one operation without both counts refuses
    // the whole status.
    for (const auto& member : operations->as_object()) {
        if (member.value.kind() != json::Kind::object) return std::unexpected(invalid());
        const auto calls = unsigned_of(member.value.find("calls"));
        const auto errors = unsigned_of(member.value.find("errors"));
        if (!calls || !errors) return std::unexpected(invalid());
        proto::add_operation_counters(message, member.key, *calls, *errors);
    }
    const auto version = unsigned_of(status.find("interface_version"));
    // The range is checked before the cast: 4294967295 passes, while 4294967296 would become 0 in
    // 32 bits.
    if (!version || *version > std::numeric_limits<std::uint32_t>::max()) return std::unexpected(invalid());
    message.set_interface_version(static_cast<std::uint32_t>(*version));
    const auto* lifecycle = string_of(status.find("lifecycle"));
    if (lifecycle == nullptr) return std::unexpected(invalid());
    message.set_lifecycle(*lifecycle);
    const auto* ticket = status.find("active_ticket");
    if (ticket == nullptr || ticket->kind() != json::Kind::boolean) return std::unexpected(invalid());
    message.set_active_ticket(ticket->as_bool());
    const auto* matchmaking = string_of(status.find("matchmaking_status"));
    if (matchmaking == nullptr) return std::unexpected(invalid());
    message.set_matchmaking_status(*matchmaking);
    // Two layers: the outer one holds the 502, the inner one says whether there is a generation.
    // Without one, the field stays unset rather than 0.
    const auto generation = response::optional_u64_field(status, "allocation_generation");
    if (!generation) return std::unexpected(generation.error());
    if (*generation) message.set_allocation_generation(**generation);
    const auto quotes = unsigned_of(status.find("quote_contexts"));
    const auto replays = unsigned_of(status.find("replay_entries"));
    if (!quotes || !replays) return std::unexpected(invalid());
    message.set_quote_contexts(*quotes);
    message.set_replay_entries(*replays);
    return proto::encode_host_status_response(message);
}

}  // namespace wire

}  // namespace vantor::host
