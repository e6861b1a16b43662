/*
 * Judges the records of player events and snapshots after they have been read from JSON. Small
 * text and time helpers come first and return a 502 problem that names the failing label; the
 * is_valid tests build on them and answer only yes or no. Larger records call the tests of their
 * parts, so PlayerSnapshot relies on PlayerJoinStatus, which relies on the tests of start,
 * acceptance and reservation. The field tables at the end settle only names and shape, so a record
 * that has been read must still go through its is_valid.
 */
#include "host/model/event_checks.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <string_view>

#include "economy/sparks_purchase_checks.h"
#include "host/model/iso_time.h"
#include "host/model/player_events.h"
#include "host/model/player_snapshot.h"
#include "host/model/values.h"

namespace vantor::model {

namespace {

// 9007199254740991, the end of the range in which a double holds every integer exactly.
constexpr std::uint64_t kMaxSafe = (std::uint64_t{1} << 53) - 1;

// Only the label enters the message, never the refused value: "leave identity" gives "leave
// identity was invalid".
HostProblem invalid(std::string_view label) {
    return HostProblem::make(502, "upstream_invalid", std::string(label) + " was invalid");
}

}  // namespace

// The limit of 256 counts bytes. The empty text is refused, so callers with an optional token have
// to allow it themselves, as the reservation test does for match_id.
bool is_event_token(std::string_view text) { return !text.empty() && text.size() <= 256 && is_token_expression(text); }

bool is_channel_close_reason(std::string_view text) {
    return text == "closed" || text == "admission_ended" || text == "admission_replaced";
}

std::expected<std::string, HostProblem> require_visible_string(std::string_view label, const json::Value* value,
                                                               std::size_t max) {
    // A null pointer, meaning there is no value, gives the same problem as a value of the wrong
    // kind.
    if (!value || value->kind() != json::Kind::string) return std::unexpected(invalid(label));
    return require_visible_string(label, std::string_view(value->as_string()), max);
}

std::expected<std::string, HostProblem> require_visible_string(std::string_view label, std::string_view text,
                                                               std::size_t max) {
    // `max` is in bytes, which equals characters here because the loop below admits ASCII only.
    if (text.empty() || text.size() > max) return std::unexpected(invalid(label));
    for (unsigned char c : text) {
        // 0x21 to 0x7e are the printable ASCII characters without the space.
        if (c < 0x21 || c > 0x7e) return std::unexpected(invalid(label));
    }
    return std::string(text);
}

std::expected<UtcTime, HostProblem> parse_time_value(std::string_view label, const json::Value* value) {
    if (!value || value->kind() != json::Kind::string) return std::unexpected(invalid(label));
    return parse_time_text(label, value->as_string());
}

std::expected<UtcTime, HostProblem> parse_time_text(std::string_view label, std::string_view raw) {
    const auto read = read_iso_instant(raw);
    if (!read) return std::unexpected(invalid(label));
    const std::int64_t seconds = read->unix_seconds();
    // Rounds down for times before 1970 too, where plain division would round towards zero. For -1
    // second the day is -((1 + 86399) / 86400) = -1 and the rest is -1 + 86400 = 86399. With day 0
    // the rest would be -1 and wrap in the unsigned cast.
    const std::int64_t day = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    return UtcTime{day, static_cast<std::uint32_t>(seconds - day * 86400), read->nanoseconds()};
}

// ---- The records' tests ----

bool PlayerJoinStart::is_valid(const PlayerJoinStart& start) {
    // An attempt of 0 is refused, so counting starts at 1.
    return start.attempt != 0 && is_event_token(start.region) && is_event_token(start.reason);
}

bool PlayerJoinAcceptance::is_valid(const PlayerJoinAcceptance& acceptance) {
    return is_event_token(acceptance.proposal_id) && acceptance.proposal_version != 0 &&
           acceptance.accept_by_unix_msec > 0 &&
           (acceptance.decision == "pending" || acceptance.decision == "accepted");
}

bool PlayerJoinReservation::is_valid(const PlayerJoinReservation& reservation) {
    // match_id alone may be empty, but if it is given it has to be a token like the others.
    return is_event_token(reservation.world_id) && is_event_token(reservation.session_id) &&
           (reservation.match_id.empty() || is_event_token(reservation.match_id)) &&
           is_event_token(reservation.region) && reservation.connection_generation != 0 &&
           reservation.grant_version != 0;
}

// The stage decides which of start, acceptance, reservation and failure may be present, and a
// status with a part too many or too few is refused.
bool PlayerJoinStatus::is_valid(const PlayerJoinStatus& status) {
    if (!is_event_token(status.join_operation_id) || status.version == 0) return false;
    const bool queue_target = status.target_kind == "queue";
    // A queue name belongs to a queue target and to no other: it must be a token there and empty
    // for the five other kinds.
    if (queue_target) {
        if (!is_event_token(status.queue)) return false;
    } else {
        static constexpr std::array<std::string_view, 5> kKinds{"world", "invite", "follow", "portal", "resume"};
        if (std::ranges::find(kKinds, status.target_kind) == kKinds.end() || !status.queue.empty()) return false;
    }
    const bool acceptance = status.acceptance.has_value();
    const bool reservation = status.reservation.has_value();
    const bool failure = status.failure.has_value();
    // Has to come before the stages below, since none of them looks at `start`. A start is
    // accepted only for a queue target in "reserving" with no other part present.
    if (status.start) {
        return status.stage == "reserving" && queue_target && PlayerJoinStart::is_valid(*status.start) && !acceptance &&
               !reservation && !failure;
    }
    const std::string_view stage = status.stage;
    if (stage == "ready") {
        return !acceptance && !failure && reservation && PlayerJoinReservation::is_valid(*status.reservation);
    }
    if (stage == "failed") {
        // The order of the tests matters: `failure` guards the dereference after it.
        return !acceptance && !reservation && failure && is_event_token(status.failure->code);
    }
    // Bare stages without any part. "reserving" also lands here when there is no start, and then
    // for every target kind.
    if (stage == "expired" || stage == "resolving" || stage == "reserving" || stage == "cancelled") {
        return !acceptance && !reservation && !failure;
    }
    if (stage == "acceptance_required") {
        // The one stage that needs two parts at once, the acceptance and the reservation it is
        // about, and only for a queue target.
        return queue_target && !failure && acceptance && PlayerJoinAcceptance::is_valid(*status.acceptance) &&
               reservation && PlayerJoinReservation::is_valid(*status.reservation);
    }
    // A stage not named above is refused and not ignored.
    return false;
}

bool PlayerInventoryRevision::is_valid(const PlayerInventoryRevision& revision) {
    return is_event_token(revision.inventory_id) && revision.version != 0;
}

// The rules are those of the economy code, so that they exist in one place.
bool SparksPurchaseStatus::is_valid(const SparksPurchaseStatus& status) { return economy::is_valid(status); }

bool PlayerSnapshot::is_valid(const PlayerSnapshot& snapshot) {
    // Caps the lists before walking them. Both purchase lists have to be empty, so a snapshot
    // carrying a purchase is refused whole.
    if (snapshot.joins.size() > 16 || snapshot.ratings.size() > 64 || snapshot.inventories.size() > 64 ||
        !snapshot.purchases.empty() || !snapshot.sparks_purchases.empty())
        return false;
    // Holds views into the strings of `snapshot`, which outlives it. It is cleared between the
    // lists because ids need to be unique only within their own list.
    std::set<std::string_view> keys;
    for (const auto& join : snapshot.joins) {
        if (!PlayerJoinStatus::is_valid(join) || !keys.insert(join.join_operation_id).second) return false;
    }
    keys.clear();
    for (const auto& rating : snapshot.ratings) {
        // Uniqueness goes by queue alone: two ratings for one queue are refused even if their
        // systems differ. Version and games may be 0 but not negative.
        if (!is_event_token(rating.queue) || !is_event_token(rating.system) || rating.current.version < 0 ||
            rating.current.games < 0 || !keys.insert(rating.queue).second)
            return false;
    }
    keys.clear();
    for (const auto& inventory : snapshot.inventories) {
        if (!PlayerInventoryRevision::is_valid(inventory) || !keys.insert(inventory.inventory_id).second) return false;
    }
    return true;
}

bool AccountRatingCommitted::is_valid(const AccountRatingCommitted& committed) {
    // Walks pointers so that the five strings are not copied.
    for (const std::string* name :
         {&committed.match_id, &committed.settlement_id, &committed.session_id, &committed.queue, &committed.system}) {
        if (!is_event_token(*name)) return false;
    }
    if (committed.committed_at_unix_msec <= 0) return false;
    // The version has to grow: from 3 to 4 or 7 passes, from 3 to 3 does not.
    if (committed.before.version < 0 || committed.after.version <= committed.before.version) return false;
    std::int64_t difference = 0;
    // A plain signed subtraction could overflow, which is undefined in C++. With the largest
    // 64-bit value after and -1 before, the difference does not fit and the record is refused.
    if (__builtin_sub_overflow(committed.after.value, committed.before.value, &difference)) return false;
    // The sent delta must match the two values: 1500 before and 1488 after demand -12. The number
    // of games may stay the same but not fall.
    return difference == committed.delta && committed.after.games >= committed.before.games;
}

bool PlayerLeaveCompletion::is_valid(const PlayerLeaveCompletion& completion) {
    const auto& receipt = completion.receipt;
    // The problems' texts are dropped.
    if (!require_visible_string("leave identity", receipt.operation_id, 160) ||
        !require_visible_string("leave identity", receipt.session_id, 160))
        return false;
    // The lower limit refuses 0 and the upper one keeps the number exact for readers that use
    // doubles.
    if (receipt.connection_generation < 1 || receipt.connection_generation > kMaxSafe) return false;
    static constexpr std::array<std::string_view, 6> kProofs{
        "world_retired", "already_ended", "runtime_fenced", "runtime_removed", "complete_roster", "never_participated"};
    // Only these six proofs count; another text makes the completion invalid.
    if (std::ranges::find(kProofs, completion.proof) == kProofs.end()) return false;
    const auto accepted = parse_time_text("leave acceptance time", receipt.accepted_at);
    if (!accepted) return false;
    const auto completed = parse_time_text("leave completion time", completion.completed_at);
    if (!completed) return false;
    // Compares the parsed times and not the texts, as one instant can be written in several ways.
    // Completion at the very moment of acceptance passes.
    return *completed >= *accepted;
}

// ---- The records' fields ----

const json::RecordSpec& json_record(json::Tag<AccountRatingCommitted>) {
    using namespace json;
    // `before` and `after` are nested records with tables of their own. That they agree with
    // `delta` is left to is_valid.
    static const RecordSpec spec = record<AccountRatingCommitted>(
        "AccountRatingCommitted", kRefuse,
        {field<&AccountRatingCommitted::match_id>("matchId"),
         field<&AccountRatingCommitted::settlement_id>("settlementId"),
         field<&AccountRatingCommitted::session_id>("sessionId"), field<&AccountRatingCommitted::queue>("queue"),
         field<&AccountRatingCommitted::system>("system"), field<&AccountRatingCommitted::before>("before"),
         field<&AccountRatingCommitted::after>("after"), field<&AccountRatingCommitted::delta>("delta"),
         field<&AccountRatingCommitted::committed_at_unix_msec>("committedAtUnixMsec")});
    return spec;
}

const json::RecordSpec& json_record(json::Tag<PlayerLeaveReceipt>) {
    using namespace json;
    // acceptedAt is read as plain text; whether it is a time shows only in
    // PlayerLeaveCompletion::is_valid.
    static const RecordSpec spec = record<PlayerLeaveReceipt>(
        "PlayerLeaveReceipt", kRefuse,
        {field<&PlayerLeaveReceipt::operation_id>("operationId"), field<&PlayerLeaveReceipt::session_id>("sessionId"),
         field<&PlayerLeaveReceipt::connection_generation>("connectionGeneration"),
         field<&PlayerLeaveReceipt::accepted_at>("acceptedAt")});
    return spec;
}

const json::RecordSpec& json_record(json::Tag<PlayerLeaveCompletion>) {
    using namespace json;
    // Nests the receipt, so one read yields both times that is_valid compares.
    static const RecordSpec spec = record<PlayerLeaveCompletion>(
        "PlayerLeaveCompletion", kRefuse,
        {field<&PlayerLeaveCompletion::receipt>("receipt"), field<&PlayerLeaveCompletion::completed_at>("completedAt"),
         field<&PlayerLeaveCompletion::proof>("proof")});
    return spec;
}

}  // namespace vantor::model
