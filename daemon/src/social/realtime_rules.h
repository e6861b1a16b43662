#pragma once

// The realtime session's pure rules: its address, back-off, the check of an
// authorisation answer and what one server frame asks of the session. No
// I/O here, so that the fuzzers and benchmarks take them as they are.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json/date_time.h"
#include "json/secret_text.h"
#include "json/value.h"

namespace vantor::social::realtime {

inline constexpr std::string_view kSubprotocol = "vantor.realtime.v2";
// Of a whole message, and so of any one frame.
inline constexpr std::size_t kMessageLimit = 131'072;
inline constexpr std::size_t kCapabilityLimit = 8'192;
inline constexpr std::size_t kEventTypeLimit = 128;

// "wss://" and the rest of an "https://" base, its trailing '/' dropped,
// then "/v1/realtime"; none for any other base.
std::optional<std::string> websocket_base_url(std::string_view api_base);

// 1, 2, 4 … 60 s, stretched by 1.00 to 1.20 after the key's first
// character (a fresh idempotency key's, so 1.06 to 1.18).
std::chrono::nanoseconds reconnect_delay(std::uint32_t attempt, std::string_view key);

struct Authorization {
    json::SecretText capability;
    // From now until the capability is renewed.
    std::chrono::nanoseconds renew_in{};
};
// The authorisation answer checked against the wall clock's `now`; none
// when it breaks a rule (the caller's invalid_response).
std::optional<Authorization> read_authorization(const json::Value& answer, const json::DateTime& now,
                                                std::chrono::nanoseconds renewal_cap);

// The handshake answer's "Sec-WebSocket-Protocol" value: visible ASCII or
// tabs, and the session's subprotocol.
bool accepts_subprotocol(std::string_view value);

namespace event {
// "app.navigation_requested" with its raw payload.
struct Navigation {
    std::string payload;
    bool operator==(const Navigation&) const = default;
};
// "party.channel_changed".
struct PartyChannel {
    bool operator==(const PartyChannel&) const = default;
};
// "dm.changed" with its messaging revision.
struct Messaging {
    std::uint64_t revision = 0;
    bool operator==(const Messaging&) const = default;
};
// Other "party." and "social." events: a refresh, and the inbox raised
// when `inbox`.
struct Refresh {
    bool inbox = false;
    bool operator==(const Refresh&) const = default;
};
}  // namespace event
using Event = std::variant<event::Navigation, event::PartyChannel, event::Messaging, event::Refresh>;

enum class FrameType : std::uint8_t {
    undecodable,
    // "control.ready" or "control.events": the connection is live.
    events,
    resync,
    other,
};
struct Frame {
    FrameType type = FrameType::undecodable;
    // Of an events frame only, in list order; skipped events left out.
    std::vector<Event> events{};
};
Frame read_frame(std::span<const std::uint8_t> bytes);

}  // namespace vantor::social::realtime
