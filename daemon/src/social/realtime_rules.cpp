/*
 * Works out the realtime session's decisions from the arguments alone, keeping no state between
 * calls. Input that breaks a rule comes back as an empty optional, false or an undecodable frame,
 * so a caller has to look at the result before using it. For a received message the frame's type
 * decides whether its envelopes are read at all, and read_event then turns an envelope into an
 * event or drops it without losing the rest of the frame.
 */
#include "social/realtime_rules.h"

#include <algorithm>
#include <cmath>

#include "platform_protocol/decoders.h"
#include "platform_protocol/realtime.pb.h"

namespace vantor::social::realtime {

std::optional<std::string> websocket_base_url(std::string_view api_base) {
    constexpr std::string_view kScheme = "https://";
    if (!api_base.starts_with(kScheme)) return std::nullopt;
    std::string_view rest = api_base.substr(kScheme.size());
    while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    return "wss://" + std::string(rest) + "/v1/realtime";
}

// Attempts 0 and 1 both start from 1 s; from attempt 7 the base is 2^6 = 64 cut to 60 s, so the
// longest wait is 72 s. Attempt 4 with a key starting with 'a' (97, and 97 % 21 = 13) waits 8 ×
// 1.13 = 9.04 s.
std::chrono::nanoseconds reconnect_delay(std::uint32_t attempt, std::string_view key) {
    // Without the test for 0 the unsigned subtraction would wrap and give attempt 0 the longest
    // wait.
    const std::uint32_t exponent = std::min<std::uint32_t>(attempt == 0 ? 0 : attempt - 1, 6);
    const double base = std::min(std::ldexp(1.0, static_cast<int>(exponent)), 60.0);
    const unsigned code = key.empty() ? 0U : static_cast<unsigned char>(key.front());
    const double seconds = base * (1.0 + static_cast<double>(code % 21) / 100.0);
    return std::chrono::nanoseconds(static_cast<std::int64_t>(std::llround(seconds * 1e9)));
}

namespace {

const std::string* string_member(const json::Value& answer, std::string_view name) {
    const json::Value* member = answer.find(name);
    if (!member || member->kind() != json::Kind::string) return nullptr;
    return &member->as_string();
}

}  // namespace

std::optional<Authorization> read_authorization(const json::Value& answer, const json::DateTime& now,
                                                std::chrono::nanoseconds renewal_cap) {
    if (answer.kind() != json::Kind::object) return std::nullopt;
    const std::string* capability = string_member(answer, "capability");
    if (!capability || capability->empty() || capability->size() > kCapabilityLimit) return std::nullopt;
    const std::string* expires_text = string_member(answer, "expiresAt");
    if (!expires_text) return std::nullopt;
    const auto expires = json::DateTime::parse_rfc3339(*expires_text);
    if (!expires || *expires < now) return std::nullopt;
    const std::string* subprotocol = string_member(answer, "subprotocol");
    if (!subprotocol || *subprotocol != kSubprotocol) return std::nullopt;
    const std::int64_t seconds = expires->unix_seconds() - now.unix_seconds();
    // This may be negative: from 10.9 s to 13.1 s is 3 s and -800'000'000 ns, which add up to 2.2
    // s.
    const std::int64_t nanos =
        static_cast<std::int64_t>(expires->nanoseconds()) - static_cast<std::int64_t>(now.nanoseconds());
    // A lifetime past any cap need not be counted to the nanosecond.
    constexpr std::int64_t kFar = 1'000'000'000;
    // The bound is tested before multiplying: 10^9 s is 10^18 ns, which still fits in 64 bits,
    // while a far later expiry would overflow.
    const std::chrono::nanoseconds lifetime =
        seconds > kFar ? std::chrono::nanoseconds::max() : std::chrono::nanoseconds(seconds * 1'000'000'000 + nanos);
    if (lifetime < std::chrono::seconds(2)) return std::nullopt;
    // Renewing at half the lifetime leaves the other half for retries; the floor of 2 s above
    // keeps the uncapped delay at 1 s or more.
    return Authorization{.capability = json::SecretText(*capability), .renew_in = std::min(renewal_cap, lifetime / 2)};
}

bool accepts_subprotocol(std::string_view value) {
    const bool visible = std::ranges::all_of(value, [](char c) { return c == '\t' || (c >= 0x21 && c <= 0x7E); });
    return visible && value == kSubprotocol;
}

namespace {

using platform::v1::RealtimeEnvelope;

std::optional<Event> read_event(const RealtimeEnvelope& envelope) {
    const std::string& type = envelope.type();
    if (type.empty() || type.size() > kEventTypeLimit) return std::nullopt;
    // Exact names first: a payload that does not fit skips the event
    // rather than sending it on by its prefix.
    if (type == "app.navigation_requested") {
        if (envelope.payload_case() != RealtimeEnvelope::kOpaque) return std::nullopt;
        return event::Navigation{envelope.opaque()};
    }
    if (type == "party.channel_changed") return event::PartyChannel{};
    if (type == "dm.changed") {
        if (envelope.payload_case() != RealtimeEnvelope::kMessagingRevision) return std::nullopt;
        return event::Messaging{envelope.messaging_revision().revision()};
    }
    if (type.starts_with("party.")) {
        // "party.invitation_created" raises the inbox, while a name such as "party.updated" only
        // refreshes.
        const bool inbox =
            type.starts_with("party.invitation_") || type == "party.disbanded" || type == "party.member_joined";
        return event::Refresh{inbox};
    }
    if (type.starts_with("social.")) return event::Refresh{true};
    return std::nullopt;
}

}  // namespace

Frame read_frame(std::span<const std::uint8_t> bytes) {
    auto decoded = proto::decode_realtime_server_frame(bytes);
    if (!decoded) return {};
    const std::string& type = decoded->type();
    if (type == "control.resync_required") return Frame{.type = FrameType::resync};
    if (type != "control.ready" && type != "control.events") return Frame{.type = FrameType::other};
    Frame frame{.type = FrameType::events};
    // An upper bound, since read_event may skip some envelopes.
    frame.events.reserve(static_cast<std::size_t>(decoded->events_size()));
    for (const auto& envelope : decoded->events())
        if (auto event = read_event(envelope)) frame.events.push_back(std::move(*event));
    return frame;
}

}  // namespace vantor::social::realtime
