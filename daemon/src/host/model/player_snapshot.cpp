/*
 * Ties the player's snapshot records to their JSON keys and judges the contents of the checkout
 * ones. Each json_record overload builds its table of keys and members once and returns it by
 * reference; a record held in another, such as a join status's acceptance, has an overload of its
 * own. The tables give the shape, while ranges, duplicates and the fit between fields are left to
 * is_valid, which works on a record already filled. CheckoutStatus::is_valid relies on
 * CheckoutReceipt::is_valid for the receipt it holds.
 */
#include "host/model/player_snapshot.h"

#include <algorithm>
#include <array>
#include <set>

#include "text/identifiers.h"

namespace vantor::model {

using namespace json;

namespace {
// Marks a field that may be missing from the JSON: a text then stays empty, an optional unset, a
// list without entries.
constexpr auto kDefaulted = Presence::defaulted;
}  // namespace

// The tag only picks the overload. The static is built on the first call, which the language
// guards against two threads at once, and the same object serves later calls. The quoted key is
// the name in the JSON and the member pointer its target: renaming a member leaves the JSON alone,
// changing the key does not.
const RecordSpec& json_record(Tag<PlayerJoinStart>) {
    static const RecordSpec spec =
        record<PlayerJoinStart>("PlayerJoinStart", kRefuse,
                                {field<&PlayerJoinStart::attempt>("attempt"), field<&PlayerJoinStart::region>("region"),
                                 field<&PlayerJoinStart::reason>("reason")});
    return spec;
}

// The decision is read as plain text here; that it is one of the two known words is for is_valid
// to test.
const RecordSpec& json_record(Tag<PlayerJoinAcceptance>) {
    static const RecordSpec spec =
        record<PlayerJoinAcceptance>("PlayerJoinAcceptance", kRefuse,
                                     {field<&PlayerJoinAcceptance::proposal_id>("proposalId"),
                                      field<&PlayerJoinAcceptance::proposal_version>("proposalVersion"),
                                      field<&PlayerJoinAcceptance::accept_by_unix_msec>("acceptByUnixMsec"),
                                      field<&PlayerJoinAcceptance::decision>("decision")});
    return spec;
}

// A missing match id reads as an empty one, which is how a reservation without a match is told.
const RecordSpec& json_record(Tag<PlayerJoinReservation>) {
    static const RecordSpec spec = record<PlayerJoinReservation>(
        "PlayerJoinReservation", kRefuse,
        {field<&PlayerJoinReservation::world_id>("worldId"), field<&PlayerJoinReservation::session_id>("sessionId"),
         field<&PlayerJoinReservation::match_id>("matchId", kDefaulted),
         field<&PlayerJoinReservation::region>("region"),
         field<&PlayerJoinReservation::connection_generation>("connectionGeneration"),
         field<&PlayerJoinReservation::grant_version>("grantVersion")});
    return spec;
}

const RecordSpec& json_record(Tag<PlayerJoinFailure>) {
    static const RecordSpec spec = record<PlayerJoinFailure>(
        "PlayerJoinFailure", kRefuse,
        {field<&PlayerJoinFailure::code>("code"), field<&PlayerJoinFailure::retryable>("retryable")});
    return spec;
}

// The queue and the four nested records may be left out because the target kind and the stage
// decide which of them belong; is_valid tests that once the record is read.
const RecordSpec& json_record(Tag<PlayerJoinStatus>) {
    static const RecordSpec spec = record<PlayerJoinStatus>(
        "PlayerJoinStatus", kRefuse,
        {field<&PlayerJoinStatus::join_operation_id>("joinOperationId"),
         field<&PlayerJoinStatus::target_kind>("targetKind"), field<&PlayerJoinStatus::stage>("stage"),
         field<&PlayerJoinStatus::version>("version"), field<&PlayerJoinStatus::queue>("queue", kDefaulted),
         field<&PlayerJoinStatus::acceptance>("acceptance", kDefaulted),
         field<&PlayerJoinStatus::reservation>("reservation", kDefaulted),
         field<&PlayerJoinStatus::failure>("failure", kDefaulted),
         field<&PlayerJoinStatus::start>("start", kDefaulted)});
    return spec;
}

// Used by PlayerRatingProjection and by both ratings in AccountRatingCommitted, so a changed key
// here alters the JSON of all of them.
const RecordSpec& json_record(Tag<AccountRatingSnapshot>) {
    static const RecordSpec spec = record<AccountRatingSnapshot>(
        "AccountRatingSnapshot", kRefuse,
        {field<&AccountRatingSnapshot::value>("value"), field<&AccountRatingSnapshot::games>("games"),
         field<&AccountRatingSnapshot::version>("version")});
    return spec;
}

const RecordSpec& json_record(Tag<PlayerRatingProjection>) {
    static const RecordSpec spec = record<PlayerRatingProjection>(
        "PlayerRatingProjection", kRefuse,
        {field<&PlayerRatingProjection::queue>("queue"), field<&PlayerRatingProjection::system>("system"),
         field<&PlayerRatingProjection::current>("current")});
    return spec;
}

const RecordSpec& json_record(Tag<PlayerInventoryRevision>) {
    static const RecordSpec spec =
        record<PlayerInventoryRevision>("PlayerInventoryRevision", kRefuse,
                                        {field<&PlayerInventoryRevision::inventory_id>("inventoryId"),
                                         field<&PlayerInventoryRevision::version>("version")});
    return spec;
}

const RecordSpec& json_record(Tag<CheckoutReceipt>) {
    static const RecordSpec spec = record<CheckoutReceipt>(
        "CheckoutReceipt", kRefuse,
        {field<&CheckoutReceipt::receipt_id>("receiptId"),
         field<&CheckoutReceipt::completed_at_unix_msec>("completedAtUnixMsec"),
         field<&CheckoutReceipt::total_sparks>("totalSparks"), field<&CheckoutReceipt::items>("items")});
    return spec;
}

// The receipt and the error code may be missing when read, and are left out again when written
// without a value.
const RecordSpec& json_record(Tag<CheckoutStatus>) {
    static const RecordSpec spec = record<CheckoutStatus>(
        "CheckoutStatus", kRefuse,
        {field<&CheckoutStatus::request_id>("requestId"), field<&CheckoutStatus::game_id>("gameId"),
         field<&CheckoutStatus::version>("version"), field<&CheckoutStatus::state>("state"),
         field<&CheckoutStatus::receipt>("receipt", kDefaulted, Write::omit_when_absent),
         field<&CheckoutStatus::error_code>("errorCode", kDefaulted, Write::omit_when_absent)});
    return spec;
}

const RecordSpec& json_record(Tag<SparksPurchaseReceipt>) {
    static const RecordSpec spec =
        record<SparksPurchaseReceipt>("SparksPurchaseReceipt", kRefuse,
                                      {field<&SparksPurchaseReceipt::receipt_id>("receiptId"),
                                       field<&SparksPurchaseReceipt::completed_at_unix_msec>("completedAtUnixMsec"),
                                       field<&SparksPurchaseReceipt::sparks_credited>("sparksCredited"),
                                       field<&SparksPurchaseReceipt::provider>("provider")});
    return spec;
}

// Unlike CheckoutStatus, this gives no write rule for an absent receipt or error code, so the
// codec's default applies; adding the flag here could change the JSON sent out.
const RecordSpec& json_record(Tag<SparksPurchaseStatus>) {
    static const RecordSpec spec = record<SparksPurchaseStatus>(
        "SparksPurchaseStatus", kRefuse,
        {field<&SparksPurchaseStatus::request_id>("requestId"), field<&SparksPurchaseStatus::game_id>("gameId"),
         field<&SparksPurchaseStatus::version>("version"), field<&SparksPurchaseStatus::state>("state"),
         field<&SparksPurchaseStatus::receipt>("receipt", kDefaulted),
         field<&SparksPurchaseStatus::error_code>("errorCode", kDefaulted)});
    return spec;
}

// A snapshot without either purchase list still reads, with empty lists in their place.
const RecordSpec& json_record(Tag<PlayerSnapshot>) {
    static const RecordSpec spec = record<PlayerSnapshot>(
        "PlayerSnapshot", kRefuse,
        {field<&PlayerSnapshot::joins>("joins"), field<&PlayerSnapshot::ratings>("ratings"),
         field<&PlayerSnapshot::inventories>("inventories"), field<&PlayerSnapshot::purchases>("purchases", kDefaulted),
         field<&PlayerSnapshot::sparks_purchases>("sparksPurchases", kDefaulted)});
    return spec;
}

}  // namespace vantor::model

namespace vantor::model {

// The snapshot member is a json::Value, so contents that do not fit PlayerSnapshot do not show
// here, only when it is read again as one.
const json::RecordSpec& json_record(json::Tag<SnapshotResponse>) {
    using namespace json;
    static const RecordSpec spec = record<SnapshotResponse>(
        "SnapshotResponse", kRefuse,
        {field<&SnapshotResponse::player_id>("playerId"), field<&SnapshotResponse::game_id>("gameId"),
         field<&SnapshotResponse::cursor>("cursor"), field<&SnapshotResponse::snapshot>("snapshot")});
    return spec;
}

}  // namespace vantor::model

namespace vantor::player_projection {

// Stands in the namespace of Page so that argument-dependent lookup on Tag<Page> finds it. The
// items stay json::Value, so one of an unexpected shape does not spoil the page.
const json::RecordSpec& json_record(json::Tag<Page>) {
    using namespace json;
    static const RecordSpec spec =
        record<Page>("Page", kRefuse, {field<&Page::items>("items"), field<&Page::next_cursor>("nextCursor")});
    return spec;
}

}  // namespace vantor::player_projection

namespace vantor::model {

namespace {
// 9007199254740991: up to here a double holds each whole number exactly, so a reader that keeps
// JSON numbers as doubles does not round.
constexpr std::uint64_t kMaxSafe = (std::uint64_t{1} << 53) - 1;
}  // namespace

bool CheckoutReceipt::is_valid(const CheckoutReceipt& receipt) {
    if (!text::is_id_token(receipt.receipt_id)) return false;
    // The lower bound is tested first, so the cast sees only positive times. A total of 0 passes.
    if (receipt.completed_at_unix_msec < 1 || static_cast<std::uint64_t>(receipt.completed_at_unix_msec) > kMaxSafe ||
        receipt.total_sparks > kMaxSafe)
        return false;
    if (receipt.items.empty() || receipt.items.size() > 16) return false;
    // Both sets hold views into the receipt's own strings, which outlive them. `owned` is kept
    // across the items, so an id listed under two offers is refused just like one repeated within
    // an offer.
    std::set<std::string_view> offers;
    std::set<std::string_view> owned;
    for (const auto& item : receipt.items) {
        // insert gives false in `second` for an id already present, so testing and recording are
        // one step.
        if (!text::is_id_token(item.offer_id) || !offers.insert(item.offer_id).second) return false;
        if (item.owned_item_ids.empty() || item.owned_item_ids.size() > 64) return false;
        for (const auto& id : item.owned_item_ids) {
            if (!text::is_id_token(id) || !owned.insert(id).second) return false;
        }
    }
    // The limit in the loop is for one item: two items of 40 ids each pass it, and their 80
    // together are refused here.
    return owned.size() <= 64;
}

bool CheckoutStatus::is_valid(const CheckoutStatus& status) {
    if (!text::is_id_token(status.request_id) || !text::is_id_token(status.game_id)) return false;
    if (status.version < 1 || status.version > kMaxSafe) return false;
    if (status.receipt && !CheckoutReceipt::is_valid(*status.receipt)) return false;
    // Both sides must agree: purchased without a receipt gives false != true, a receipt in another
    // state true != false, and either is refused.
    if (status.receipt.has_value() != (status.state == item_purchase::CheckoutState::purchased)) return false;
    static constexpr std::array<std::string_view, 4> kCodes{"denied", "expired", "ambiguous", "insufficient_funds"};
    // No code at all passes; a code that is present must equal one of the four exactly, letter
    // case included.
    return !status.error_code || std::ranges::find(kCodes, *status.error_code) != kCodes.end();
}

}  // namespace vantor::model
