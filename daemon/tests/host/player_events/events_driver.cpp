// Test tooling: the road of platform bodies to a game's player events,
// outside the daemon. Reads records from standard input, each a kind byte
// ('s' snapshot answer, 'p' recovery page, 'r' realtime message), a 4-byte
// big-endian length and the body; converts each, builds and keeps its frames
// as the host core would, then writes every kept frame to standard output as
// a game reads it: the varint length, then the `PlayerEvent`.
//
// Exit status: 0 all written; 1 a frame was refused (the batch ends there,
// the frames before it written); 2 a conversion refused a body (the stream
// ends, the frames before it written); 3 unreadable input.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "host/platform_event_wire/platform_event_wire.h"
#include "host/player_events/build_frame.h"
#include "host/player_events/game_event.h"
#include "json/date_time.h"
#include "json/value.h"

namespace {

using namespace vantor;
using player_projection::FramePayload;

constexpr std::int64_t kNow = 1'700'000'000'000;

struct Feed {
    std::string player_id = "p1";
    std::uint64_t version = 0;
    std::vector<std::string> frames;
    bool refused = false;

    void add(std::string_view type, std::optional<FramePayload> payload) {
        if (refused) return;
        auto built = player_projection::build_frame(player_id, "e1", ++version, kNow, type, std::move(payload));
        if (!built) {
            refused = true;
            return;
        }
        frames.push_back(std::move(*built));
    }
};

json::Value take_member(json::Value& object, std::string_view key) {
    for (auto& member : object.as_object()) {
        if (member.key == key) return std::move(member.value);
    }
    return json::Value(nullptr);
}

// A checkout record of a recovery page as the status its event carries.
json::Value quote_to_status(json::Value& quote) {
    json::Object status;
    for (const char* key : {"errorCode", "gameId", "requestId", "state", "version"}) {
        if (quote.find(key)) status.push_back({key, take_member(quote, key)});
    }
    if (const json::Value* receipt = quote.find("receipt")) {
        json::Object out;
        const auto completed = json::DateTime::parse_rfc3339(receipt->find("completedAt")->as_string());
        out.push_back({"completedAtUnixMsec", json::Value::from_i64(completed ? completed->unix_millis() : 0)});
        out.push_back({"items", *receipt->find("items")});
        out.push_back({"receiptId", *receipt->find("receiptId")});
        out.push_back({"totalSparks", *receipt->find("totalSparks")});
        status.push_back({"receipt", json::Value(std::move(out))});
    }
    std::sort(status.begin(), status.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
    return json::Value(std::move(status));
}

std::string_view member_of(std::string_view type) {
    static const std::pair<std::string_view, std::string_view> kMembers[] = {
        {"join.status", "join"},
        {"party.changed", "party"},
        {"friends.changed", "friends"},
        {"inventory.changed", "inventory"},
        {"purchase.status", "purchase"},
        {"sparks_purchase.status", "sparksPurchase"},
        {"session.leave_completed", "leaveCompletion"},
        {"account.rating_committed.v1", "rating"},
        {"dm.changed", "dm"},
    };
    for (const auto& [t, m] : kMembers) {
        if (t == type) return m;
    }
    return {};
}

void project_realtime(Feed& feed, json::Value& frame) {
    const std::string type = frame.find("type")->as_string();
    if (type == "control.alive") return feed.add("control.heartbeat", std::nullopt);
    if (type == "control.resync_required") {
        return feed.add("control.resync_required",
                        FramePayload{"resync", json::Value(json::Object{{"reason", json::Value("version_gap")}})});
    }
    json::Value events = take_member(frame, "events");
    for (auto& event : events.as_array()) {
        const std::string event_type = event.find("type")->as_string();
        json::Value data = take_member(event, "data");
        if (event_type == "channel.changed") {
            json::Object hint{{"handleId", take_member(data, "worldId")}, {"revision", take_member(data, "revision")}};
            feed.add(event_type, FramePayload{"channel", json::Value(std::move(hint))});
        } else {
            feed.add(event_type, FramePayload{member_of(event_type), std::move(data)});
        }
    }
}

bool read_exact(void* out, std::size_t n) { return std::fread(out, 1, n, stdin) == n; }

void write_varint(std::uint64_t n) {
    while (n >= 0x80) {
        std::fputc(static_cast<int>((n & 0x7f) | 0x80), stdout);
        n >>= 7;
    }
    std::fputc(static_cast<int>(n), stdout);
}

}  // namespace

int main() {
    Feed feed;
    int status = 0;
    for (int kind; status == 0 && !feed.refused && (kind = std::fgetc(stdin)) != EOF;) {
        unsigned char size[4];
        if (!read_exact(size, 4)) return 3;
        std::vector<std::uint8_t> body((std::size_t{size[0]} << 24) | (size[1] << 16) | (size[2] << 8) | size[3]);
        if (!read_exact(body.data(), body.size())) return 3;
        platform_event_wire::Converted converted;
        if (kind == 's') {
            converted = platform_event_wire::snapshot_to_json(body);
            if (converted) {
                feed.player_id = converted->find("playerId")->as_string();
                feed.add("control.snapshot", FramePayload{"snapshot", take_member(*converted, "snapshot")});
            }
        } else if (kind == 'p') {
            converted = platform_event_wire::recovery_page_to_json(body);
            if (converted) {
                json::Value items = take_member(*converted, "items");
                for (auto& item : items.as_array())
                    feed.add("purchase.status", FramePayload{"purchase", quote_to_status(item)});
            }
        } else if (kind == 'r') {
            converted = platform_event_wire::realtime_frame_to_json(body);
            if (converted) project_realtime(feed, *converted);
        } else {
            return 3;
        }
        if (!converted) status = 2;
    }
    // The writer's batch: every kept frame, in feed order.
    for (const auto& text : feed.frames) {
        auto event = player_events::frame_to_game_event(text);
        if (!event) return 1;
        write_varint(event->size());
        std::fwrite(event->data(), 1, event->size(), stdout);
    }
    std::fflush(stdout);
    if (feed.refused) return 1;
    return status;
}
