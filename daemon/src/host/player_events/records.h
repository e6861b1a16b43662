#pragma once

// The player event frame as its text is read: one line of JSON, the header
// and at most one payload member, and the hint records only frames carry.
// Read from text only, strictly: a repeated or unknown key refuses it.

#include <cstdint>
#include <optional>
#include <string>

#include "host/model/player_events.h"
#include "host/model/player_snapshot.h"
#include "json/codec.h"

namespace vantor::player_events {

struct PlayerResync {
    std::string reason;
    bool operator==(const PlayerResync&) const = default;
};
const json::RecordSpec& json_record(json::Tag<PlayerResync>);

struct MessagingRevision {
    std::uint64_t revision = 0;
    bool operator==(const MessagingRevision&) const = default;
};
const json::RecordSpec& json_record(json::Tag<MessagingRevision>);

struct ChannelHint {
    std::string handle_id;
    std::optional<std::uint64_t> revision;
    std::optional<std::string> reason;
    bool operator==(const ChannelHint&) const = default;
};
const json::RecordSpec& json_record(json::Tag<ChannelHint>);

// Only {} or []: the member's presence is the news.
struct FriendsChanged {
    bool operator==(const FriendsChanged&) const = default;
};
const json::RecordSpec& json_record(json::Tag<FriendsChanged>);

struct PartyChanged {
    bool operator==(const PartyChanged&) const = default;
};
const json::RecordSpec& json_record(json::Tag<PartyChanged>);

struct WirePlayerEventFrame {
    std::uint8_t v = 0;
    std::string type;
    std::string cursor;
    std::string player_id;
    std::string host_runtime_epoch;
    std::int64_t occurred_at_unix_msec = 0;
    std::uint64_t projection_version = 0;
    std::optional<model::PlayerSnapshot> snapshot;
    std::optional<PlayerResync> resync;
    std::optional<model::PlayerJoinStatus> join;
    std::optional<model::PlayerLeaveCompletion> leave_completion;
    std::optional<model::AccountRatingCommitted> rating;
    std::optional<model::PlayerInventoryRevision> inventory;
    std::optional<model::CheckoutStatus> purchase;
    std::optional<model::SparksPurchaseStatus> sparks_purchase;
    std::optional<MessagingRevision> dm;
    std::optional<ChannelHint> channel;
    std::optional<PartyChanged> party;
    std::optional<FriendsChanged> friends;
    bool operator==(const WirePlayerEventFrame&) const = default;
};
const json::RecordSpec& json_record(json::Tag<WirePlayerEventFrame>);

}  // namespace vantor::player_events
