#pragma once

// The player-events stream's pure rules: the realtime address, the topics,
// the runtime epoch, the check of an authorisation answer, the frame prefix
// and the deadlines of the live states. No I/O, so that tests and fuzzers
// take them as they are.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/date_time.h"
#include "json/secret_text.h"

namespace vantor::game::events {

inline constexpr std::string_view kSubprotocol = "vantor.realtime.v2";
inline constexpr std::size_t kCapabilityLimit = 8'192;
inline constexpr std::string_view kPingPayload = "vantor";

// The response head: no length and no transfer encoding, the body runs
// until the connection closes.
inline constexpr std::string_view kResponseHead =
    "HTTP/1.1 200 OK\r\nContent-Type: application/protobuf\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";

struct Deadlines {
    std::chrono::nanoseconds silence = std::chrono::seconds(15);
    std::chrono::nanoseconds ping = std::chrono::seconds(5);
    std::chrono::nanoseconds connect = std::chrono::seconds(20);
    std::chrono::nanoseconds send = std::chrono::seconds(15);
};
// Test builds may scale every deadline down (the stand-in's endpoints file,
// "player_events_time_scale" above 0 and at most 1).
Deadlines stream_deadlines();

// "wss" and the host and port of an "https" base, the path "/v1/realtime",
// no query, no fragment; none for any other base.
std::optional<std::string> websocket_url(std::string_view api_base);

// The five base topics, then "party.changed" and "friends.changed" when
// the game has those handles, then "dm.changed" when it asked for its
// messaging events.
std::vector<std::string> topics(bool party, bool consent, bool messaging = false);

// "desktop_" and 32 bytes of the system's random source in base64url
// without padding.
std::string new_runtime_epoch();

struct Grant {
    json::SecretText capability;
    std::chrono::nanoseconds renew_in{};  // from now
};
// The `RealtimeAuthorizeResponse` bytes checked against the wall clock's
// `now`: an RFC 3339 `expires_at` at least one whole second ahead, a
// capability of 1 to 8,192 bytes and exactly our subprotocol. Renewal comes
// after half the remaining lifetime.
std::optional<Grant> read_authorization(std::span<const std::uint8_t> answer, const json::DateTime& now);

// The encoded event behind its length as a base-128 varint.
std::vector<std::uint8_t> length_prefixed(std::span<const std::uint8_t> event);

}  // namespace vantor::game::events
