/*
 * Builds frame texts from logged channel events, all or nothing: when one fails, the frames
 * already built are dropped.
 */
#include "host/player_projection/host_events.h"

#include "host/player_events/build_frame.h"

namespace vantor::player_projection {

std::expected<std::vector<std::string>, FeedError> host_event_frames(
    std::string_view player_id, std::string_view epoch, std::span<const host::channels::EventLog::Entry> events) {
    std::vector<std::string> frames;
    frames.reserve(events.size());
    for (const auto& event : events) {
        // The number comes from the event itself, not from a counter, so the same entry keeps its
        // number however often it is built.
        auto frame = build_frame(player_id, epoch, event.sequence, event.occurred_at_unix_msec, event.type,
                                 FramePayload{"channel", event.payload});
        if (!frame) return std::unexpected(frame.error());
        frames.push_back(std::move(*frame));
    }
    return frames;
}

}  // namespace vantor::player_projection
