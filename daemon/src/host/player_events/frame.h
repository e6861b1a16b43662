#pragma once

// A player event frame checked whole: the line rule, the strict reading, one
// payload under a type that admits it, and the payload's own test. The
// payload is a variant, so a checked frame always holds exactly one.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "host/player_events/records.h"
#include "json/error.h"

namespace vantor::player_events {

enum class FrameError : std::uint8_t { Malformed = 0, TooLarge = 1, Invalid = 2 };

inline constexpr std::size_t kMaxFrameBytes = 65'536;

// The heartbeat's empty payload.
struct Heartbeat {
    bool operator==(const Heartbeat&) const = default;
};

// In the order of the frame's payload members, the heartbeat last.
using PlayerEventPayload =
    std::variant<model::PlayerSnapshot, PlayerResync, model::PlayerJoinStatus, model::PlayerLeaveCompletion,
                 model::AccountRatingCommitted, model::PlayerInventoryRevision, model::CheckoutStatus,
                 model::SparksPurchaseStatus, MessagingRevision, ChannelHint, PartyChanged, FriendsChanged, Heartbeat>;

struct PlayerEventFrame {
    std::string type;
    std::string cursor;
    std::string player_id;
    std::string host_runtime_epoch;
    PlayerEventPayload payload;
    std::int64_t occurred_at_unix_msec = 0;
    std::uint64_t projection_version = 0;
    std::uint8_t v = 1;
    bool operator==(const PlayerEventFrame&) const = default;
};

// The record from one JSON value; after it only spaces, tabs, line feeds
// and carriage returns.
json::Result<WirePlayerEventFrame> frame_from_json(std::string_view text);

std::expected<PlayerEventFrame, FrameError> parse_frame(std::string_view text);
inline std::expected<PlayerEventFrame, FrameError> parse_frame(std::span<const std::uint8_t> bytes) {
    return parse_frame(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace vantor::player_events
