#pragma once

// The player's state as the host projects it for a running game: join
// operations, rating projections, inventory revisions and the statuses of
// store checkouts and Sparks purchases, read from parsed values. Shape only:
// the host core judges the contents after reading.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "economy/sparks_purchase.h"
#include "item_purchase/records.h"
#include "json/codec.h"
#include "json/value.h"

namespace vantor::model {

struct PlayerJoinStart {
    std::uint32_t attempt = 0;
    std::string region;
    std::string reason;
    bool operator==(const PlayerJoinStart&) const = default;

    // A non-zero attempt, then an event-token region and reason.
    static bool is_valid(const PlayerJoinStart& start);
};
const json::RecordSpec& json_record(json::Tag<PlayerJoinStart>);

struct PlayerJoinAcceptance {
    std::string proposal_id;
    std::uint64_t proposal_version = 0;
    std::int64_t accept_by_unix_msec = 0;
    std::string decision;
    bool operator==(const PlayerJoinAcceptance&) const = default;

    // An event-token proposal, a non-zero version, a positive deadline and
    // a "pending" or "accepted" decision.
    static bool is_valid(const PlayerJoinAcceptance& acceptance);
};
const json::RecordSpec& json_record(json::Tag<PlayerJoinAcceptance>);

struct PlayerJoinReservation {
    std::string world_id;
    std::string session_id;
    std::string match_id;  // left out: empty
    std::string region;
    std::uint64_t connection_generation = 0;
    std::uint64_t grant_version = 0;
    bool operator==(const PlayerJoinReservation&) const = default;

    // Event-token world, session and region, no match or an event-token
    // one, and non-zero generation and grant version.
    static bool is_valid(const PlayerJoinReservation& reservation);
};
const json::RecordSpec& json_record(json::Tag<PlayerJoinReservation>);

struct PlayerJoinFailure {
    std::string code;
    bool retryable = false;
    bool operator==(const PlayerJoinFailure&) const = default;
};
const json::RecordSpec& json_record(json::Tag<PlayerJoinFailure>);

struct PlayerJoinStatus {
    std::string join_operation_id;
    std::string target_kind;
    std::string stage;
    std::uint64_t version = 0;
    std::string queue;  // left out: empty
    std::optional<PlayerJoinAcceptance> acceptance;
    std::optional<PlayerJoinReservation> reservation;
    std::optional<PlayerJoinFailure> failure;
    std::optional<PlayerJoinStart> start;
    bool operator==(const PlayerJoinStatus&) const = default;

    // The target kind fits the queue, and the stage the nested records
    // (a start only while reserving for a queue).
    static bool is_valid(const PlayerJoinStatus& status);
};
const json::RecordSpec& json_record(json::Tag<PlayerJoinStatus>);

struct AccountRatingSnapshot {
    std::int64_t value = 0;
    std::int64_t games = 0;
    std::int64_t version = 0;
    bool operator==(const AccountRatingSnapshot&) const = default;
};
const json::RecordSpec& json_record(json::Tag<AccountRatingSnapshot>);

struct PlayerRatingProjection {
    std::string queue;
    std::string system;
    AccountRatingSnapshot current;
    bool operator==(const PlayerRatingProjection&) const = default;
};
const json::RecordSpec& json_record(json::Tag<PlayerRatingProjection>);

struct PlayerInventoryRevision {
    std::string inventory_id;
    std::uint64_t version = 0;
    bool operator==(const PlayerInventoryRevision&) const = default;

    // An event-token inventory and a non-zero version.
    static bool is_valid(const PlayerInventoryRevision& revision);
};
const json::RecordSpec& json_record(json::Tag<PlayerInventoryRevision>);

// A store checkout's receipt as the player events carry it: the time as a
// number, where the quote's receipt carries text.
struct CheckoutReceipt {
    std::string receipt_id;
    std::int64_t completed_at_unix_msec = 0;
    std::uint64_t total_sparks = 0;
    std::vector<item_purchase::CheckoutReceiptItem> items;
    bool operator==(const CheckoutReceipt&) const = default;

    // An id-token receipt id, a time of 1 to 2^53 - 1 ms, a total below
    // 2^53, 1 to 16 items of distinct offers, each owning 1 to 64 items,
    // no owned item twice and at most 64 in all.
    static bool is_valid(const CheckoutReceipt& receipt);
};
const json::RecordSpec& json_record(json::Tag<CheckoutReceipt>);

struct CheckoutStatus {
    std::string request_id;
    std::string game_id;
    std::uint64_t version = 0;
    item_purchase::CheckoutState state = item_purchase::CheckoutState::awaiting_approval;
    std::optional<CheckoutReceipt> receipt;
    std::optional<std::string> error_code;
    bool operator==(const CheckoutStatus&) const = default;

    // Id-token ids, a version of 1 to 2^53 - 1, a valid receipt exactly when
    // purchased, and no error code but "denied", "expired", "ambiguous" or
    // "insufficient_funds".
    static bool is_valid(const CheckoutStatus& status);
};
const json::RecordSpec& json_record(json::Tag<CheckoutStatus>);

struct SparksPurchaseReceipt {
    std::string receipt_id;
    std::int64_t completed_at_unix_msec = 0;
    std::uint64_t sparks_credited = 0;
    economy::SparksPurchaseProvider provider = economy::SparksPurchaseProvider::stripe;
    bool operator==(const SparksPurchaseReceipt&) const = default;
};
const json::RecordSpec& json_record(json::Tag<SparksPurchaseReceipt>);

struct SparksPurchaseStatus {
    std::string request_id;
    std::string game_id;
    std::uint64_t version = 0;
    economy::SparksPurchaseState state = economy::SparksPurchaseState::awaiting_approval;
    std::optional<SparksPurchaseReceipt> receipt;
    std::optional<std::string> error_code;
    bool operator==(const SparksPurchaseStatus&) const = default;

    // Id-token ids, a version of 1 to 2^53 - 1, the error code and the
    // receipt the state calls for, and a receipt within range.
    static bool is_valid(const SparksPurchaseStatus& status);
};
const json::RecordSpec& json_record(json::Tag<SparksPurchaseStatus>);

struct PlayerSnapshot {
    std::vector<PlayerJoinStatus> joins;
    std::vector<PlayerRatingProjection> ratings;
    std::vector<PlayerInventoryRevision> inventories;
    std::vector<CheckoutStatus> purchases;  // left out: none
    std::vector<SparksPurchaseStatus> sparks_purchases;
    bool operator==(const PlayerSnapshot&) const = default;

    // Bounded lists, no purchases, every entry valid and no key twice in a
    // list (join operation, rating queue, inventory).
    static bool is_valid(const PlayerSnapshot& snapshot);
};
const json::RecordSpec& json_record(json::Tag<PlayerSnapshot>);

// The platform's player-state answer; `snapshot` is read again as a
// PlayerSnapshot, as a gate, and passed on as received.
struct SnapshotResponse {
    std::string player_id;
    std::string game_id;
    std::string cursor;
    json::Value snapshot;  // null is a value here
    bool operator==(const SnapshotResponse&) const = default;
};
const json::RecordSpec& json_record(json::Tag<SnapshotResponse>);

}  // namespace vantor::model

namespace vantor::player_projection {

// One page of the game's purchase requests, each item kept whole for the
// host core to classify.
struct Page {
    std::vector<json::Value> items;
    std::string next_cursor;
    bool operator==(const Page&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Page>);

}  // namespace vantor::player_projection
