/*
 * Turns the JSON results of the matchmaking operations into protocol messages. The operation name
 * selects a message type and a fill function, and encoded runs the two together: it makes the
 * message, lets the function fill it and encodes it. The fill functions read through small helpers
 * that throw Refused on a value that does not fit, and encoded catches this and answers with a 502
 * problem. A fill function must therefore be called inside that try.
 */
#include "host/wire/matchmaking_answers.h"

#include <algorithm>
#include <array>

#include "platform_protocol/join.pb.h"
#include "platform_protocol/matchmaking.pb.h"
#include "platform_protocol/wire.h"

namespace vantor::host::wire {

namespace {

namespace v1 = platform::v1;

// Thrown from the helpers, at times through a setter callback, and caught in encoded; it has no
// content because each refusal gives the same problem.
struct Refused {};

HostProblem response_invalid() { return HostProblem::make(502, "response_invalid", "operation response was invalid"); }

// Null also for a parent that is not an object, so the fill functions can pass on a nested value
// unchecked and the first required member inside it is refused.
const json::Value* member(const json::Value& object, std::string_view key) {
    return object.kind() == json::Kind::object ? object.find(key) : nullptr;
}

// Required: present and a string.
std::string required_string(const json::Value& object, std::string_view key) {
    const json::Value* value = member(object, key);
    if (value == nullptr || value->kind() != json::Kind::string) throw Refused{};
    return value->as_string();
}

// Returns the full 64-bit range; a caller with a narrower field has to check the bound itself.
std::uint64_t required_unsigned(const json::Value& object, std::string_view key) {
    const json::Value* value = member(object, key);
    if (value == nullptr || value->kind() != json::Kind::number ||
        value->as_number().cls != json::NumberClass::unsigned_integer)
        throw Refused{};
    return value->as_number().u;
}

// Absent or null: not set.
template <typename Set>
void optional_string(const json::Value& object, std::string_view key, Set set) {
    const json::Value* value = member(object, key);
    if (value == nullptr || value->is_null()) return;
    if (value->kind() != json::Kind::string) throw Refused{};
    set(value->as_string());
}

// After the test for absent or null, the value goes through required_unsigned, which looks it up
// again and checks its kind. So null leaves the field unset, 7 is set, and the string "7" or a
// negative number is refused.
template <typename Set>
void optional_unsigned(const json::Value& object, std::string_view key, Set set) {
    const json::Value* value = member(object, key);
    if (value == nullptr || value->is_null()) return;
    set(required_unsigned(object, key));
}

// Fills the whole answer of leave_session and also the receipt nested in get_leave_status, so a
// change to its required members affects both.
void leave_receipt(const json::Value& value, v1::SessionLeaveReceipt& out) {
    out.set_operation_id(required_string(value, "operationId"));
    out.set_session_id(required_string(value, "sessionId"));
    out.set_connection_generation(required_unsigned(value, "connectionGeneration"));
    out.set_accepted_at(required_string(value, "acceptedAt"));
}

// Shared by the operations in kTicketOperations. Just the ticket id and the status are required at
// the top level, so one function serves tickets at different stages; the status text is not
// checked against a list.
void ticket(const json::Value& result, v1::MatchmakingTicket& out) {
    out.set_ticket_id(required_string(result, "ticketId"));
    out.set_status(required_string(result, "status"));
    // The setter is wrapped in a lambda so that it runs only for a present value; otherwise the
    // field stays unset instead of becoming empty.
    optional_string(result, "region", [&](const std::string& v) { out.set_region(v); });
    optional_string(result, "proposalId", [&](const std::string& v) { out.set_proposal_id(v); });
    optional_unsigned(result, "proposalVersion", [&](std::uint64_t v) { out.set_proposal_version(v); });
    optional_string(result, "placementKind", [&](const std::string& v) { out.set_placement_kind(v); });
    optional_string(result, "acceptanceState", [&](const std::string& v) { out.set_acceptance_state(v); });
    optional_string(result, "acceptBy", [&](const std::string& v) { out.set_accept_by(v); });
    // The allocation may be absent or null, but once it is there its four required members must
    // all fit. An allocation of {} is refused, and so is a plain string, at the build id.
    if (const json::Value* allocation = member(result, "allocation"); allocation != nullptr && !allocation->is_null()) {
        // Calling mutable_allocation marks the submessage as present, so it must stay inside this
        // branch.
        auto& a = *out.mutable_allocation();
        a.set_build_id(required_string(*allocation, "buildId"));
        a.set_connection_generation(required_unsigned(*allocation, "connectionGeneration"));
        a.set_session_id(required_string(*allocation, "sessionId"));
        a.set_world_id(required_string(*allocation, "worldId"));
        optional_string(*allocation, "matchId", [&](const std::string& v) { a.set_match_id(v); });
    }
    optional_string(result, "reason", [&](const std::string& v) { out.set_reason(v); });
    // The target field has 32 bits: 4294967295 is set, while 4294967296 is refused, since the cast
    // would turn it into 0. The throw leaves the lambda and optional_unsigned and ends in the
    // catch of encoded.
    optional_unsigned(result, "estimatedWaitSeconds", [&](std::uint64_t v) {
        if (v >= (std::uint64_t{1} << 32)) throw Refused{};
        out.set_estimated_wait_seconds(static_cast<std::uint32_t>(v));
    });
}

// Two of the keys here are written with underscores, unlike the ticket's; the lookup needs the
// exact spelling.
void preparation(const json::Value& result, v1::MatchmakingPreparation& out) {
    out.set_queue(required_string(result, "queue"));
    const json::Value* regions = member(result, "measured_regions");
    // The list is required but may be empty; a single entry that is not a string refuses the whole
    // answer.
    if (regions == nullptr || regions->kind() != json::Kind::array) throw Refused{};
    for (const auto& region : regions->as_array()) {
        if (region.kind() != json::Kind::string) throw Refused{};
        out.add_measured_regions(region.as_string());
    }
    out.set_fresh_until(required_string(result, "fresh_until"));
}

void leave_status(const json::Value& result, v1::LeaveStatusResponse& out) {
    const json::Value* receipt = member(result, "receipt");
    // Catches just a missing receipt. A null one passes this test and is then refused in
    // leave_receipt, because a null has no members.
    if (receipt == nullptr) throw Refused{};
    leave_receipt(*receipt, *out.mutable_receipt());
    optional_string(result, "completedAt", [&](const std::string& v) { out.set_completed_at(v); });
    optional_string(result, "proof", [&](const std::string& v) { out.set_proof(v); });
}

// Read by both public functions, so a ticket operation is added in this one place. The count must
// equal the names: a larger one would leave empty entries, and an empty operation name would then
// match.
constexpr std::array<std::string_view, 8> kTicketOperations = {"join_world",    "find_session",    "find_party_session",
                                                               "get_session",   "accept_proposal", "decline_proposal",
                                                               "cancel_search", "reissue_launch"};

// M cannot be deduced from the arguments, so each call names it and passes the fill function that
// takes it. The message is local and dropped on a refusal, so a partly filled one is never
// encoded.
template <typename M, typename Fill>
std::expected<std::vector<std::uint8_t>, HostProblem> encoded(const json::Value& result, Fill fill) {
    M message;
    try {
        fill(result, message);
    } catch (const Refused&) {
        return std::unexpected(response_invalid());
    }
    return proto::encode(message);
}

}  // namespace

// Must accept the same names as encode_matchmaking_answer. The ticket operations share their list,
// but the other three are written out in both functions and have to be changed together.
bool has_matchmaking_answer(std::string_view name) {
    return std::ranges::find(kTicketOperations, name) != kTicketOperations.end() || name == "prepare_matchmaking" ||
           name == "leave_session" || name == "get_leave_status";
}

std::expected<std::vector<std::uint8_t>, HostProblem> encode_matchmaking_answer(std::string_view name,
                                                                                const json::Value& result) {
    if (std::ranges::find(kTicketOperations, name) != kTicketOperations.end())
        return encoded<v1::MatchmakingTicket>(result, ticket);
    if (name == "prepare_matchmaking") return encoded<v1::MatchmakingPreparation>(result, preparation);
    if (name == "leave_session") return encoded<v1::SessionLeaveReceipt>(result, leave_receipt);
    if (name == "get_leave_status") return encoded<v1::LeaveStatusResponse>(result, leave_status);
    // Reached for a name that has_matchmaking_answer denies; it gets the same problem as a result
    // that does not fit.
    return std::unexpected(response_invalid());
}

}  // namespace vantor::host::wire
