// A game's GET of its event stream: the query's after cursor and topic
// flags, the realtime topics they ask for, and the host's channel events
// that follow the cursor, made into frames. The first byte holds the
// stream's handles and how many events the host's feed has; the rest is the
// path.
//
// Topics are never repeated and hold "dm.changed" exactly when messaging was
// asked; a cursor of the host's feed names one of its numbers and only the
// events after it are framed, each frame readable and carrying its cursor.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "game/events/rules.h"
#include "host/channel/routes.h"
#include "host/channels/registry.h"
#include "host/player_events/frame.h"
#include "host/player_projection/host_events.h"

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "event_stream_query_fuzz: %s\n", what);
    std::abort();
}

constexpr std::string_view kEpoch = "desktop_AbCdEfGhIjKlMnOpQrStUvWxYz0123456789-_AbCdEfG";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantor;
    if (size < 1) return 0;
    const std::uint8_t flags = data[0];
    const std::string_view path(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto query = host::channel::parse_events_route(path);
    if (!query) return 0;

    const auto topics = game::events::topics(flags & 1, flags & 2, query->messaging);
    check(std::set<std::string>(topics.begin(), topics.end()).size() == topics.size(), "a topic repeated");
    check(std::ranges::count(topics, "dm.changed") == (query->messaging ? 1 : 0), "messaging topic out of step");

    host::SessionGate gate("player-1");
    const auto pass = gate.enter();
    check(pass.has_value(), "open gate refused");
    host::channels::EventLog log(std::string(kEpoch), 8);
    const std::size_t appended = (flags >> 2) % 12;
    for (std::size_t i = 1; i <= appended; ++i) {
        const bool snapshot = i % 2 == 1;
        json::Object payload{{"handleId", json::Value("channel_" + std::to_string(i))}};
        if (snapshot) {
            payload.push_back({"revision", json::Value::from_u64(i)});
        } else {
            payload.push_back({"reason", json::Value("closed")});
        }
        const auto cursor =
            log.append(snapshot ? "channel.snapshot" : "channel.closed", json::Value(std::move(payload)), *pass);
        check(cursor == std::string(kEpoch) + "_" + std::to_string(i), "cursor not the feed's");
        check(log.sequence_of(*cursor) == i, "cursor not read back");
    }

    const auto after = log.sequence_of(query->after).value_or(0);
    if (!query->after.empty() && log.sequence_of(query->after))
        check(query->after == std::string(kEpoch) + "_" + std::to_string(after), "another text read as a cursor");
    const auto entries = log.entries_after(after);
    const auto frames = player_projection::host_event_frames("player-1", log.epoch(), entries);
    check(frames.has_value(), "a channel event made no frame");
    check(frames->size() == entries.size(), "frames and events differ");
    for (std::size_t i = 0; i < entries.size(); ++i) {
        check(entries[i].sequence > after, "an event at or before the cursor");
        auto frame = player_events::parse_frame((*frames)[i]);
        check(frame.has_value(), "a frame that does not read");
        check(frame->cursor == std::string(kEpoch) + "_" + std::to_string(entries[i].sequence), "frame cursor");
    }
    return 0;
}
