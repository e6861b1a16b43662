#pragma once

// One player event as the frame text the feed keeps: the header, the cursor
// made of the epoch and the version, and at most one payload member, written
// compactly and checked as the game will read it.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "host/player_events/frame.h"
#include "json/value.h"

namespace vantor::player_projection {

struct FramePayload {
    std::string_view member;  // "snapshot", "join", ...
    json::Value value;
};

// The text when `player_events::parse_frame` keeps it, else its error.
std::expected<std::string, player_events::FrameError> build_frame(
    std::string_view player_id, std::string_view host_runtime_epoch, std::uint64_t projection_version,
    std::int64_t occurred_at_unix_msec, std::string_view type, std::optional<FramePayload> payload);

}  // namespace vantor::player_projection
