#pragma once

// The platform's player messages as the JSON values the host core's intakes
// read: the player-state snapshot answer, the pages of unacknowledged
// purchase requests and the realtime feed's binary frames. Each message is
// converted whole or refused whole; the refusal says nothing more. Names no
// protobuf header.

#include <cstdint>
#include <expected>
#include <span>

#include "json/value.h"

namespace vantor::platform::v1 {
class RealtimeEnvelope;
class PlayerJoinStatus;
class AccountRatingSnapshot;
}  // namespace vantor::platform::v1

namespace vantor::platform_event_wire {

struct Refused {
    bool operator==(const Refused&) const = default;
};

using Converted = std::expected<json::Value, Refused>;
using Bytes = std::span<const std::uint8_t>;

// A frame holds at most this many envelopes.
inline constexpr std::size_t kMaxEnvelopes = 500;

// {"cursor", "gameId", "playerId", "snapshot": {"inventories", "joins",
// "ratings"}}; refused without a snapshot or a rating's current value.
Converted snapshot_to_json(Bytes body);
// {"items": checkout records, "nextCursor"}; a state outside the named ones
// is kept as its number.
Converted recovery_page_to_json(Bytes body);
// {"cursor", "events": [{"data", "type"}], "type"}.
Converted realtime_frame_to_json(Bytes body);

// One envelope, consumed: its type must name the payload it carries.
Converted event_to_json(platform::v1::RealtimeEnvelope&& envelope);
// Never refuses; unset optional members are left out.
json::Value join_status_to_json(platform::v1::PlayerJoinStatus&& status);
json::Value rating_snapshot_to_json(const platform::v1::AccountRatingSnapshot& snapshot);

}  // namespace vantor::platform_event_wire
