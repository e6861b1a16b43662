#pragma once

// The records of the player event feed beside the snapshot's: a committed
// rating change and a completed session leave, with their validity tests.

#include <cstdint>
#include <string>

#include "host/model/player_snapshot.h"
#include "json/codec.h"

namespace vantor::model {

struct AccountRatingCommitted {
    std::string match_id;
    std::string settlement_id;
    std::string session_id;
    std::string queue;
    std::string system;
    AccountRatingSnapshot before;
    AccountRatingSnapshot after;
    std::int64_t delta = 0;
    std::int64_t committed_at_unix_msec = 0;
    bool operator==(const AccountRatingCommitted&) const = default;

    // Event-token names, a positive commit time, a rising version from a
    // non-negative one, an exact (non-overflowing) delta and no fewer games.
    static bool is_valid(const AccountRatingCommitted& committed);
};
const json::RecordSpec& json_record(json::Tag<AccountRatingCommitted>);

struct PlayerLeaveReceipt {
    std::string operation_id;
    std::string session_id;
    std::uint64_t connection_generation = 0;
    std::string accepted_at;
    bool operator==(const PlayerLeaveReceipt&) const = default;
};
const json::RecordSpec& json_record(json::Tag<PlayerLeaveReceipt>);

struct PlayerLeaveCompletion {
    PlayerLeaveReceipt receipt;
    std::string completed_at;
    std::string proof;
    bool operator==(const PlayerLeaveCompletion&) const = default;

    // Visible identities of at most 160 bytes, a generation of 1 to
    // 2^53 - 1, a known proof, and a completion not before the acceptance.
    static bool is_valid(const PlayerLeaveCompletion& completion);
};
const json::RecordSpec& json_record(json::Tag<PlayerLeaveCompletion>);

}  // namespace vantor::model
