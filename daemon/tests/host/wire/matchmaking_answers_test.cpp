// The matchmaking family's answers in their messages, read back by protoc.

#include "host/wire/matchmaking_answers.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/peer_script.h"
#include "tests/support/temp_dir.h"

namespace vantor::host::wire {
namespace {

using testing::shell_output;
using testing::shell_quote;

// Returns one string for both outcomes, the error code when the encoder refuses the result and
// protoc's text when it does not, so a table row can expect either kind. The JSON itself must be
// well formed: a refused answer is one that parses but does not fit its message.
std::string decoded(std::string_view name, std::string_view result) {
    auto value = json::parse_tree(result);
    EXPECT_TRUE(value) << result;
    auto bytes = encode_matchmaking_answer(name, *value);
    if (!bytes) return bytes.error().code;
    testing::TempDir dir;
    const auto file = dir.path() / "answer";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // protoc opens the file. Binary mode matters where text streams translate line ends: byte 0x0A
    // is the tag of a length-delimited field 1 and must not gain a carriage return.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    // Encoded protobuf carries field numbers but no message name, so the type has to be chosen
    // here. The last arm serves the five operations that answer with a ticket, and would also take
    // a name that is not listed.
    const std::string message = name == "prepare_matchmaking" ? "MatchmakingPreparation"
                                : name == "leave_session"     ? "SessionLeaveReceipt"
                                : name == "get_leave_status"  ? "LeaveStatusResponse"
                                                              : "MatchmakingTicket";
    // protoc's text ends each field with a line feed, which the shell reading drops.
    return shell_output("protoc --decode=vantor.platform.v1." + message + " --proto_path=" +
                        shell_quote(VANTOR_PROTO_DIR) + " matchmaking.proto < " + shell_quote(file.string())) +
           "\n";
}

// protoc prints fields by field number, not in the order of the JSON keys: acceptBy comes before
// placementKind in the proposal row, yet accept_by is printed last. Null members and an empty
// measured_regions list print nothing.
TEST(MatchmakingAnswers, ProtocReadsEachMessage) {
    struct Case {
        const char* name;
        const char* result;
        const char* expected;
    };
    // The wait is an unsigned 32-bit field: 4294967295 is its largest value, and 4294967296 must
    // be refused instead of wrapping to 0. Numbers are not taken from strings either, so a
    // connectionGeneration of "4" fails both at the top level of a receipt and inside
    // get_leave_status.
    for (
        const auto& c : std::vector<Case>{
            {"find_session", R"({"ticketId":"t-1","status":"searching","estimatedWaitSeconds":4294967295})",
             "ticket_id: \"t-1\"\nstatus: \"searching\"\nestimated_wait_seconds: 4294967295\n"},
            {"get_session", R"({"ticketId":"t-1","status":"searching","estimatedWaitSeconds":4294967296})",
             "response_invalid"},
            {"join_world",
             R"({"ticketId":"t-1","status":"allocated","allocation":{"buildId":"b","connectionGeneration":4,"sessionId":"s","worldId":"w"}})",
             "ticket_id: \"t-1\"\nstatus: \"allocated\"\nallocation {\n  build_id: \"b\"\n  connection_generation: 4\n"
             "  session_id: \"s\"\n  world_id: \"w\"\n}\n"},
            {"cancel_search", R"({"ticketId":"t-1","status":"cancelled","allocation":null,"region":null})",
             "ticket_id: \"t-1\"\nstatus: \"cancelled\"\n"},
            {"cancel_search", R"({"ticketId":"t-1","status":"cancelled","allocation":"x"})", "response_invalid"},
            {"cancel_search", R"({"ticketId":"t-1","status":"cancelled","region":5})", "response_invalid"},
            {"accept_proposal", R"({"ticketId":"t-1","status":""})", "ticket_id: \"t-1\"\n"},
            {"accept_proposal",
             R"({"ticketId":"t-1","status":"proposed","proposalId":"p","proposalVersion":3,"acceptBy":"2030-01-02T03:04:05.123Z","placementKind":"new","acceptanceState":"open","region":"eu"})",
             "ticket_id: \"t-1\"\nstatus: \"proposed\"\nregion: \"eu\"\nproposal_id: \"p\"\nproposal_version: 3\n"
             "placement_kind: \"new\"\nacceptance_state: \"open\"\naccept_by: \"2030-01-02T03:04:05.123Z\"\n"},
            {"prepare_matchmaking", R"({"queue":"duo","measured_regions":[],"fresh_until":"2030-01-01T00:00:00Z"})",
             "queue: \"duo\"\nfresh_until: \"2030-01-01T00:00:00Z\"\n"},
            {"prepare_matchmaking", R"({"queue":"duo","measured_regions":["eu",1],"fresh_until":"x"})",
             "response_invalid"},
            {"leave_session",
             R"({"operationId":"op","sessionId":"s","connectionGeneration":4,"acceptedAt":"2030-01-01T00:00:00Z"})",
             "operation_id: \"op\"\nsession_id: \"s\"\nconnection_generation: 4\naccepted_at: "
             "\"2030-01-01T00:00:00Z\"\n"},
            {"leave_session", R"({"operationId":"op","sessionId":"s","connectionGeneration":"4","acceptedAt":"t"})",
             "response_invalid"},
            {"get_leave_status",
             R"({"receipt":{"operationId":"op","sessionId":"s","connectionGeneration":"4","acceptedAt":"t"}})",
             "response_invalid"},
            {"get_leave_status",
             R"({"receipt":{"operationId":"op","sessionId":"s","connectionGeneration":4,"acceptedAt":"t"},"completedAt":"u","proof":"world_retired"})",
             "receipt {\n  operation_id: \"op\"\n  session_id: \"s\"\n  connection_generation: 4\n  accepted_at: "
             "\"t\"\n}\n"
             "completed_at: \"u\"\nproof: \"world_retired\"\n"},
        })
        EXPECT_EQ(decoded(c.name, c.result), c.expected) << c.name << " " << c.result;
}

}  // namespace
}  // namespace vantor::host::wire
