/*
 * Turns one line of JSON into a checked player event frame or one of three errors. parse_frame
 * tests the raw bytes, reads them into a wire record that has an optional for each payload member,
 * counts those present and tests the header, then moves the payload into a variant. The variant's
 * index selects the type names and the test that the payload must meet, so a payload under another
 * event's type is refused.
 */
#include "host/player_events/frame.h"

#include <cstring>

#include "host/model/event_checks.h"

namespace vantor::player_events {

namespace {

// 9007199254740991: up to here a double holds every whole number exactly. It bounds channel
// revisions.
constexpr std::uint64_t kMaxSafe = (std::uint64_t{1} << 53) - 1;
constexpr std::uint64_t kMaxSigned = static_cast<std::uint64_t>(INT64_MAX);

bool channel_hint_fits(std::string_view type, const ChannelHint& hint) {
    if (!model::is_event_token(hint.handle_id)) return false;
    // A closing hint needs a known reason and no revision; the other channel types need a revision
    // and no reason.
    if (type == "channel.closed") return !hint.revision && hint.reason && model::is_channel_close_reason(*hint.reason);
    return hint.revision && *hint.revision <= kMaxSafe && !hint.reason;
}

// Whether the type admits the payload and the payload passes that type's
// test.
bool payload_fits(std::string_view type, const PlayerEventPayload& payload) {
    // The case numbers are positions in PlayerEventPayload, so reordering its alternatives means
    // renumbering the cases and the numbered std::get calls.
    switch (payload.index()) {
    case 0: return type == "control.snapshot" && model::PlayerSnapshot::is_valid(std::get<0>(payload));
    case 1: {
        const auto& reason = std::get<PlayerResync>(payload).reason;
        return type == "control.resync_required" &&
               (reason == "version_gap" || reason == "retention_gap" || reason == "generation_changed");
    }
    case 2: return type == "join.status" && model::PlayerJoinStatus::is_valid(std::get<2>(payload));
    case 3: return type == "session.leave_completed" && model::PlayerLeaveCompletion::is_valid(std::get<3>(payload));
    case 4:
        return type == "account.rating_committed.v1" && model::AccountRatingCommitted::is_valid(std::get<4>(payload));
    case 5: return type == "inventory.changed" && model::PlayerInventoryRevision::is_valid(std::get<5>(payload));
    case 6: return type == "purchase.status" && model::CheckoutStatus::is_valid(std::get<6>(payload));
    case 7: return type == "sparks_purchase.status" && model::SparksPurchaseStatus::is_valid(std::get<7>(payload));
    case 8:
        return (type == "dm.changed" || type == "dm.snapshot") &&
               std::get<MessagingRevision>(payload).revision <= kMaxSigned;
    case 9:
        return (type == "channel.changed" || type == "channel.snapshot" || type == "channel.closed") &&
               channel_hint_fits(type, std::get<ChannelHint>(payload));
    case 10: return type == "party.changed";
    case 11: return type == "friends.changed";
    default: return type == "control.heartbeat";
    }
}

// Each has_value() adds 0 or 1. A payload member left out of this sum would escape the one-payload
// rule in parse_frame.
std::size_t count_payloads(const WirePlayerEventFrame& f) {
    return f.snapshot.has_value() + f.resync.has_value() + f.join.has_value() + f.leave_completion.has_value() +
           f.rating.has_value() + f.inventory.has_value() + f.purchase.has_value() + f.sparks_purchase.has_value() +
           f.dm.has_value() + f.channel.has_value() + f.party.has_value() + f.friends.has_value();
}

// The one payload member present, moved into the variant; the heartbeat's
// empty payload when there is none. Inventory is taken last.
PlayerEventPayload take_payload(WirePlayerEventFrame& f) {
    // Relies on the count having been checked: with two members present, the first match would win
    // and the other would be lost unnoticed.
    if (f.snapshot) return std::move(*f.snapshot);
    if (f.resync) return std::move(*f.resync);
    if (f.join) return std::move(*f.join);
    if (f.leave_completion) return std::move(*f.leave_completion);
    if (f.rating) return std::move(*f.rating);
    if (f.purchase) return std::move(*f.purchase);
    if (f.sparks_purchase) return std::move(*f.sparks_purchase);
    if (f.dm) return std::move(*f.dm);
    if (f.channel) return std::move(*f.channel);
    if (f.party) return PartyChanged{};
    if (f.friends) return FriendsChanged{};
    if (f.inventory) return std::move(*f.inventory);
    return Heartbeat{};
}

}  // namespace

json::Result<WirePlayerEventFrame> frame_from_json(std::string_view text) {
    // The text reader takes only JSON white space after the value, which is
    // exactly the four bytes allowed here.
    return json::read_text<WirePlayerEventFrame>(text, {.dialect = &json::kTextDialect});
}

std::expected<PlayerEventFrame, FrameError> parse_frame(std::string_view text) {
    if (text.empty()) return std::unexpected(FrameError::Malformed);
    // Measured before the line feed is dropped, so 65,536 bytes of JSON plus a line feed are
    // TooLarge.
    if (text.size() > kMaxFrameBytes) return std::unexpected(FrameError::TooLarge);
    // Only one line feed is forgiven. A second one, or the carriage return of a CR LF ending, is
    // left in the text and makes it Malformed, although JSON itself would take both as white
    // space.
    if (text.back() == '\n') text.remove_suffix(1);
    if (text.empty() || std::memchr(text.data(), '\n', text.size()) || std::memchr(text.data(), '\r', text.size()))
        return std::unexpected(FrameError::Malformed);
    auto read = frame_from_json(text);
    if (!read) return std::unexpected(FrameError::Malformed);
    WirePlayerEventFrame& wire = *read;
    const std::size_t count = count_payloads(wire);
    if (count > 1 || (count == 0 && wire.type != "control.heartbeat")) return std::unexpected(FrameError::Invalid);
    if (wire.v != 1 || wire.cursor.empty() || wire.cursor.size() > 128 || !model::is_event_token(wire.player_id) ||
        !model::is_event_token(wire.host_runtime_epoch) || wire.occurred_at_unix_msec <= 0 ||
        wire.projection_version == 0)
        return std::unexpected(FrameError::Invalid);
    PlayerEventPayload payload = take_payload(wire);
    // Also catches a heartbeat that brings a payload, which the count above lets through: the
    // payload's case does not admit the heartbeat type.
    if (!payload_fits(wire.type, payload)) return std::unexpected(FrameError::Invalid);
    return PlayerEventFrame{
        std::move(wire.type), std::move(wire.cursor),     std::move(wire.player_id), std::move(wire.host_runtime_epoch),
        std::move(payload),   wire.occurred_at_unix_msec, wire.projection_version,   wire.v};
}

}  // namespace vantor::player_events
