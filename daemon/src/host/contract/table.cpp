/*
 * Holds the operation table as constant data and answers questions about its rows: which row has a
 * name, whether its answer is replayed, whether an adapter's time-out fits, and how its enum
 * values are spelled. Rows are filled by position in the field order of OperationContract, so two
 * neighbouring numbers swapped still compile. The deadline checks fetch their row through
 * registered, which uses find and ends the process when the row is gone, then compare through
 * fits. Nothing here is written at run time, so reads need no lock and pointers into the table
 * stay valid.
 */
#include "host/contract/table.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace vantor::host::contract {

// clang-format off
const std::array<OperationContract, kOperationCount> kOperationContracts{{
    {"prepare_matchmaking", "vantor.matchmaking@1", "player.matchmaking.prepare@1", Idempotency::none, Retry::safe_transient, Encoding::protobuf, "", 4096, 4096, 15000, 60000, 1, false},
    {"get_ranking", "vantor.rankings@1", "player.rankings@1", Idempotency::none, Retry::safe_transient, Encoding::protobuf, "", 16384, 4096, 25000, 60000, 3, false},
    {"get_ranking_leaderboard", "vantor.rankings@1", "player.rankings@1", Idempotency::none, Retry::safe_transient, Encoding::protobuf, "", 16384, 65536, 25000, 60000, 3, false},
    {"get_ranking_standing", "vantor.rankings@1", "player.rankings@1", Idempotency::none, Retry::safe_transient, Encoding::protobuf, "", 16384, 4096, 25000, 60000, 3, false},
    {"open_world_channel", "vantor.channels@1", "player.channels@1", Idempotency::none, Retry::safe_transient, Encoding::protobuf, "", 65536, 131072, 25000, 60000, 1, false},
    {"send_channel_message", "vantor.channels@1", "player.channels@1", Idempotency::required, Retry::safe_transient, Encoding::protobuf, "", 65536, 131072, 25000, 60000, 1, false},
    {"channel_messages_page", "vantor.channels@1", "player.channels@1", Idempotency::none, Retry::safe_transient, Encoding::protobuf, "", 65536, 131072, 25000, 60000, 1, false},
    {"close_world_channel", "vantor.channels@1", "player.channels@1", Idempotency::none, Retry::safe_transient, Encoding::protobuf, "", 65536, 131072, 25000, 60000, 1, false},
    {"get_game_permissions", "vantor.messaging@1", "player.messaging@1", Idempotency::none, Retry::safe_transient, Encoding::protobuf, "", 65536, 131072, 25000, 60000, 1, false},
    {"request_game_consent", "vantor.messaging@1", "player.consent@1", Idempotency::required, Retry::safe_transient, Encoding::protobuf, "", 65536, 131072, 60000, 60000, 1, false},
    {"friends_page", "vantor.messaging@1", "player.friends@1", Idempotency::none, Retry::safe_transient, Encoding::protobuf, "", 65536, 131072, 25000, 60000, 1, false},
    {"conversations_page", "vantor.messaging@1", "player.messaging@1", Idempotency::none, Retry::safe_transient, Encoding::protobuf, "", 65536, 131072, 25000, 60000, 1, false},
    {"messages_page", "vantor.messaging@1", "player.messaging@1", Idempotency::none, Retry::safe_transient, Encoding::protobuf, "", 65536, 131072, 25000, 60000, 1, false},
    {"send_message", "vantor.messaging@1", "player.messaging@1", Idempotency::required, Retry::safe_transient, Encoding::protobuf, "", 65536, 131072, 25000, 60000, 1, false},
    {"mark_messages_read", "vantor.messaging@1", "player.messaging@1", Idempotency::required, Retry::safe_transient, Encoding::protobuf, "", 65536, 131072, 25000, 60000, 1, false},
    {"join_world", "vantor.matchmaking@1", "player.matchmaking@1", Idempotency::required, Retry::safe_transient, Encoding::protobuf, "", 16384, 32768, 25000, 60000, 4, true},
    {"find_session", "vantor.matchmaking@1", "player.matchmaking@1", Idempotency::required, Retry::safe_transient, Encoding::protobuf, "", 16384, 32768, 15000, 60000, 4, true},
    {"find_party_session", "vantor.matchmaking@1", "player.matchmaking@1", Idempotency::required, Retry::safe_transient, Encoding::protobuf, "", 16384, 32768, 15000, 60000, 4, true},
    {"get_session", "vantor.matchmaking@1", "player.matchmaking@1", Idempotency::optional, Retry::safe_transient, Encoding::protobuf, "", 16384, 32768, 10000, 60000, 4, false},
    {"get_rating", "vantor.matchmaking@1", "player.matchmaking@1", Idempotency::none, Retry::safe_transient, Encoding::protobuf, "", 16384, 16384, 10000, 60000, 3, false},
    {"get_standing", "vantor.matchmaking@1", "player.matchmaking@1", Idempotency::none, Retry::safe_transient, Encoding::protobuf, "", 16384, 4096, 10000, 60000, 3, false},
    {"get_leaderboard", "vantor.matchmaking@1", "player.matchmaking@1", Idempotency::none, Retry::safe_transient, Encoding::protobuf, "", 16384, 65536, 10000, 60000, 3, false},
    {"capture_analytics", "vantor.analytics@1", "player.analytics@1", Idempotency::required, Retry::never, Encoding::protobuf, "", 16384, 4096, 25000, 60000, 1, false},
    {"accept_proposal", "vantor.matchmaking@1", "player.matchmaking@1", Idempotency::required, Retry::safe_transient, Encoding::protobuf, "", 16384, 32768, 15000, 60000, 4, true},
    {"decline_proposal", "vantor.matchmaking@1", "player.matchmaking@1", Idempotency::required, Retry::safe_transient, Encoding::protobuf, "", 16384, 32768, 15000, 60000, 4, true},
    {"cancel_search", "vantor.matchmaking@1", "player.matchmaking@1", Idempotency::required, Retry::safe_transient, Encoding::protobuf, "", 16384, 32768, 15000, 60000, 4, true},
    {"leave_session", "vantor.matchmaking@1", "player.matchmaking@1", Idempotency::required, Retry::safe_transient, Encoding::protobuf, "", 16384, 16384, 15000, 60000, 4, true},
    {"get_leave_status", "vantor.matchmaking@1", "player.matchmaking@1", Idempotency::none, Retry::safe_transient, Encoding::protobuf, "", 16384, 16384, 10000, 60000, 4, false},
    {"reissue_launch", "vantor.matchmaking@1", "player.matchmaking@1", Idempotency::required, Retry::safe_transient, Encoding::protobuf, "", 16384, 32768, 15000, 60000, 4, true},
    {"get_launch_delivery", "vantor.matchmaking@1", "player.matchmaking@1", Idempotency::required, Retry::safe_transient, Encoding::opaque_secret, "", 16384, 65536, 15000, 60000, 2, true},
    {"request_checkout", "vantor.store.checkout@1", "player.store.checkout@1", Idempotency::required, Retry::safe_transient, Encoding::protobuf, "", 4096, 131072, 25000, 60000, 3, true},
    {"ack_checkout_outcome", "vantor.store.checkout@1", "player.store.checkout@1", Idempotency::required, Retry::safe_transient, Encoding::protobuf, "", 4096, 16384, 25000, 60000, 3, true},
    {"request_sparks_purchase", "vantor.store.sparks_purchase@1", "player.store.sparks_purchase@1", Idempotency::required, Retry::safe_transient, Encoding::protobuf, "", 4096, 131072, 25000, 60000, 3, true},
    {"ack_sparks_purchase_outcome", "vantor.store.sparks_purchase@1", "player.store.sparks_purchase@1", Idempotency::required, Retry::safe_transient, Encoding::protobuf, "", 4096, 16384, 25000, 60000, 3, true},
    {"store_items_page", "vantor.store.read@1", "player.store.read@1", Idempotency::none, Retry::safe_transient, Encoding::protobuf, "", 4096, 131072, 10000, 60000, 3, false},
    {"owner_inventory_page", "vantor.items@1", "player.items@1", Idempotency::none, Retry::safe_transient, Encoding::protobuf, "vantor.items.inventory.v1", 4096, 131072, 10000, 60000, 3, false},
    {"player_data_read", "vantor.player_data@1", "player.data@1", Idempotency::none, Retry::safe_transient, Encoding::protobuf, "", 1024, 81920, 25000, 60000, 3, false},
    {"party_snapshot", "vantor.party@1", "player.party@1", Idempotency::none, Retry::safe_transient, Encoding::protobuf, "", 1024, 262144, 25000, 60000, 3, false},
    {"party_set_data", "vantor.party@1", "player.party@1", Idempotency::required, Retry::safe_transient, Encoding::protobuf, "", 4096, 262144, 25000, 60000, 3, true},
    {"party_set_member_data", "vantor.party@1", "player.party@1", Idempotency::required, Retry::safe_transient, Encoding::protobuf, "", 4096, 262144, 25000, 60000, 3, true},
    {"present_party_ui", "vantor.party@1", "player.party@1", Idempotency::none, Retry::never, Encoding::protobuf, "", 1024, 1024, 60000, 60000, 1, false},
    {"get_router_status", "vantor.router@1", "player.router@1", Idempotency::none, Retry::safe_transient, Encoding::protobuf, "", 1024, 524288, 30000, 60000, 3, false},
    {"request_router_reply", "vantor.router@1", "player.router@1", Idempotency::none, Retry::safe_transient, Encoding::protobuf, "", 393216, 524288, 30000, 60000, 2, false},
    {"request_router_speech", "vantor.router@1", "player.router@1", Idempotency::none, Retry::safe_transient, Encoding::protobuf, "", 32768, 4194304, 30000, 60000, 1, false},
    {"request_router_transcription", "vantor.router@1", "player.router@1", Idempotency::none, Retry::safe_transient, Encoding::protobuf, "", 1258291, 524288, 30000, 60000, 1, false},
    {"request_router_image", "vantor.router@1", "player.router@1", Idempotency::none, Retry::safe_transient, Encoding::protobuf, "", 4718592, 6291456, 30000, 60000, 1, false},
    {"report_router_exchange", "vantor.router@1", "player.router@1", Idempotency::none, Retry::safe_transient, Encoding::protobuf, "", 32768, 524288, 30000, 60000, 2, false},
}};
// clang-format on

namespace {

// The rows of the vantor.messaging@1 and vantor.channels@1 contracts, for which host_replays
// answers false whatever the row says. That changes the outcome for four of them: send_message,
// mark_messages_read, request_game_consent and send_channel_message require an idempotency key;
// the other seven have neither that nor the replay flag. A required row added to either contract
// is replayed unless it is listed here too.
constexpr std::array<std::string_view, 11> kMessagingAndChannels{
    "friends_page",         "send_message",         "messages_page",        "open_world_channel",
    "conversations_page",   "mark_messages_read",   "close_world_channel",  "send_channel_message",
    "get_game_permissions", "request_game_consent", "channel_messages_page"};

// A row the build must have; its absence is a defect, not a run-time state.
const OperationContract& registered(std::string_view name, const char* what) {
    // The callers below pass literal names, so a null here means a row was renamed or removed
    // without its caller.
    const auto* row = find(name);
    if (row == nullptr) {
        // Printed before the abort, which runs no destructors or exit handlers, so that the text
        // says which contract was wanted.
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
    return *row;
}

// Accepts time-outs from `minimum` to the row's deadline less the margin, both ends included. With
// a minimum of 1 and a deadline of 25000, 20000 passes because 20000 + 5000 = 25000, and 20001
// fails. A deadline below `minimum` + 5000 leaves no value that passes.
bool fits(std::uint64_t minimum, std::uint64_t timeout_ms, const OperationContract& row) {
    constexpr std::uint64_t kMargin = 5000;
    // With a minimum of 1 this is the test that refuses zero.
    if (timeout_ms < minimum) return false;
    // Must stand before the addition: unsigned sums wrap, so the largest 64-bit value plus 5000
    // would become 4999 and pass as a short time-out.
    if (timeout_ms > std::numeric_limits<std::uint64_t>::max() - kMargin) return false;
    return timeout_ms + kMargin <= row.deadline_ms;
}

}  // namespace

// The switch has no default label, so a compiler that warns about unhandled enumerators points
// here when one is added. The returned views refer to string literals and do not expire.
std::string_view idempotency_text(Idempotency idempotency) {
    switch (idempotency) {
    case Idempotency::none: return "none";
    case Idempotency::optional: return "optional";
    case Idempotency::required: return "required";
    }
    // Reached only by a value outside the three enumerators, such as one made by a cast; without a
    // return here the function would run off its end.
    return "none";
}

// Every value but never reads as safe_transient, so a third enumerator would take that text
// without a warning.
std::string_view retry_text(Retry retry) { return retry == Retry::never ? "never" : "safe_transient"; }

// Two-way like retry_text, with protobuf as the fallback. In the table only get_launch_delivery is
// opaque_secret.
std::string_view encoding_text(Encoding encoding) {
    return encoding == Encoding::opaque_secret ? "opaque_secret" : "protobuf";
}

// A linear scan that compares whole names, case included; an unknown or empty name gives null,
// which the caller must test. The array's size is fixed by kOperationCount: with a count larger
// than the rows written, the rest would be blank rows and an empty name would find one.
const OperationContract* find(std::string_view name) {
    const auto found = std::ranges::find(kOperationContracts, name, &OperationContract::name);
    return found == kOperationContracts.end() ? nullptr : &*found;
}

// The row's replay flag is not the whole answer: capture_analytics has it false, yet is replayed
// because its key is required. get_session, where the key is optional and the flag false, is not.
bool host_replays(const OperationContract& row) {
    // Comes first because it overrides both tests below; after them, send_message would already
    // have been answered true.
    if (std::ranges::find(kMessagingAndChannels, row.name) != kMessagingAndChannels.end()) return false;
    if (row.replay) return true;
    return row.idempotency == Idempotency::required;
}

// Measured against party_snapshot, whose 25000 ms deadline the two party setters share, so 1 to
// 20000 passes. The 60000 ms of present_party_ui plays no part. If one setter's deadline were
// lowered alone, this check would not follow it.
bool party_deadline_fits(std::uint64_t timeout_ms) {
    return fits(1, timeout_ms, registered("party_snapshot", "registered party contract"));
}

// One row stands for all the vantor.router@1 rows, each with a 30000 ms deadline, so 1 to 25000
// passes.
bool router_deadline_fits(std::uint64_t timeout_ms) {
    return fits(1, timeout_ms, registered("request_router_reply", "registered Vantor Router contract"));
}

// The lower bound of 20000 meets the upper one, 25000 - 5000, so exactly 20000 passes: 19999 is
// under the minimum and 20001 eats into the margin. Lowering the row's deadline would refuse every
// time-out; raising it to 30000 would admit 20000 to 25000.
bool analytics_deadline_fits(std::uint64_t timeout_ms) {
    return fits(20000, timeout_ms, registered("capture_analytics", "registered analytics contract"));
}

// Passes 1 to 20000, from the 25000 ms deadline of send_message. The other messaging rows have the
// same deadline except request_game_consent, which has 60000.
bool messaging_deadline_fits(std::uint64_t timeout_ms) {
    return fits(1, timeout_ms, registered("send_message", "registered messaging contract"));
}

}  // namespace vantor::host::contract
