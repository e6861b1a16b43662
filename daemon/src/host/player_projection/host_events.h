#pragma once

// The host's own events (its world channels') as the game's event stream
// writes them: frames of the host feed's epoch, numbered as the feed
// numbered them, so that a cursor the host answered names its frame.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/channels/registry.h"
#include "host/player_projection/projection.h"

namespace vantor::player_projection {

// Each event's frame, in order; the first that does not make a frame ends
// it with its error.
std::expected<std::vector<std::string>, FeedError> host_event_frames(
    std::string_view player_id, std::string_view epoch, std::span<const host::channels::EventLog::Entry> events);

}  // namespace vantor::player_projection
