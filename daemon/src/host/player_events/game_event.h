#pragma once

// A kept frame text as the message a running game reads: checked again, then
// taken apart into a `PlayerEvent` and encoded. Names no protobuf header.

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "host/player_events/frame.h"

namespace vantor::player_events {

// The encoded `PlayerEvent`, without a length in front, or the frame's
// error. The same text gives the same bytes.
std::expected<std::vector<std::uint8_t>, FrameError> frame_to_game_event(std::string_view text);

// A checked frame, consumed.
std::vector<std::uint8_t> encode_game_event(PlayerEventFrame&& frame);

}  // namespace vantor::player_events
