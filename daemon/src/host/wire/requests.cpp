/*
 * Turns an operation's protocol-buffer request body into the JSON value the host works with. The
 * entry function first looks the name up in the contract table and holds the body to that row's
 * size limit, then sends router operations to the router's own converter and the rest to decode.
 * There a chain of name tests picks the message type, and a small builder collects its fields into
 * a JSON object. A body that cannot be decoded or holds a value out of range gives 400, an unknown
 * operation 404. No state outlives a call.
 */
#include "host/wire/requests.h"

#include <algorithm>
#include <array>
#include <string>

#include "host/contract/table.h"
#include "host/router/router.h"
#include "platform_protocol/commerce.pb.h"
#include "platform_protocol/decoders.h"
#include "platform_protocol/messaging.pb.h"
#include "platform_protocol/ranking.pb.h"
#include "platform_protocol/requests.pb.h"
#include "platform_protocol/router.pb.h"
#include "platform_protocol/sparks.pb.h"

namespace vantor::host::wire {

namespace {

namespace v1 = platform::v1;
using Result = std::expected<json::Value, HostProblem>;

HostProblem invalid() { return HostProblem::make(400, "invalid_request", "operation request is invalid"); }
HostProblem unsupported() { return HostProblem::make(404, "unsupported_operation", "operation is not supported"); }

// Both lists are indexed by the message's enum number minus one, so the position of each word is
// part of the protocol: a new word goes at the end, and moving one changes the meaning of
// requests.
constexpr std::array<std::string_view, 5> kPartyUiKinds = {"invite", "manage", "friends", "profile", "chat"};
constexpr std::array<std::string_view, 6> kPermissions = {"social.friends.read",  "social.messages.read",
                                                          "social.messages.send", "social.messages.read_state.write",
                                                          "game.chat.send",       "device.microphone"};

// Members in any order; sorted into the host's key order when done.
class Typed {
public:
    // Returns the builder itself so that calls can be chained, also on a temporary within one
    // expression. Members are appended without a check for duplicates, so each key should be added
    // once.
    Typed& text(std::string_view key, const std::string& value) {
        members_.push_back({std::string(key), json::Value(value)});
        return *this;
    }
    // Takes 64 bits, so narrower unsigned message fields widen without loss.
    Typed& number(std::string_view key, std::uint64_t value) {
        members_.push_back({std::string(key), json::Value::from_u64(value)});
        return *this;
    }
    Typed& value(std::string_view key, json::Value value) {
        members_.push_back({std::string(key), std::move(value)});
        return *this;
    }
    // Moves the members out, so a builder is good for one object only. With nothing added it gives
    // an empty object, as for a friends page asked for without cursor or limit.
    json::Value done() {
        json::Value object(std::move(members_));
        json::make_tree(object);
        return object;
    }

private:
    json::Object members_;
};

// Copies a repeated string field into a JSON array in the same order, with duplicates kept; an
// empty field gives an empty array.
template <typename M>
json::Value strings(const M& repeated) {
    json::Array array;
    array.reserve(static_cast<std::size_t>(repeated.size()));
    for (const auto& s : repeated) array.emplace_back(std::string(s));
    return json::Value(std::move(array));
}

// Joins the two halves of a branch: a failed decode becomes the 400 problem, whatever the
// decoder's reason, and otherwise build receives the message. Build returns a Result too, so it
// can still refuse a message that decoded well but holds a bad value.
template <typename M, typename Build>
Result read(std::expected<M, proto::DecodeError> decoded, Build build) {
    if (!decoded) return std::unexpected(invalid());
    return build(*decoded);
}

// The first matching branch returns, and a name should appear in one branch only. Operations
// grouped in a branch share both the message type and the JSON keys. Key spelling differs between
// families, such as "ticket_id" for tickets and "handleId" for channels, so a key has to be copied
// exactly as its operation reads it.
Result decode(std::string_view name, proto::Bytes body) {
    const auto is = [&](std::initializer_list<std::string_view> names) {
        for (const auto n : names)
            if (n == name) return true;
        return false;
    };
    if (is({"join_world"}))
        return read(proto::decode_join_world_request(body), [](const v1::JoinWorldRequest& m) -> Result {
            Typed typed;
            typed.text("world_id", m.world_id());
            // Written only if the game sent it, which keeps a missing generation apart from a
            // generation of 0.
            if (m.has_connection_generation()) typed.number("connection_generation", m.connection_generation());
            return typed.done();
        });
    if (is({"prepare_matchmaking"}))
        return read(
            proto::decode_prepare_matchmaking_request(body),
            [](const v1::PrepareMatchmakingRequest& m) -> Result { return Typed().text("queue", m.queue()).done(); });
    if (is({"find_session", "find_party_session"}))
        return read(proto::decode_find_session_request(body), [](const v1::FindSessionRequest& m) -> Result {
            return Typed()
                .text("queue", m.queue())
                .value("region_preferences", strings(m.region_preferences()))
                .number("timeout_seconds", m.timeout_seconds())
                .done();
        });
    if (is({"get_session", "cancel_search", "reissue_launch", "get_launch_delivery"}))
        return read(proto::decode_ticket_request(body), [](const v1::TicketRequest& m) -> Result {
            return Typed().text("ticket_id", m.ticket_id()).done();
        });
    if (is({"accept_proposal", "decline_proposal"}))
        return read(proto::decode_proposal_decision_request(body), [](const v1::ProposalDecisionRequest& m) -> Result {
            return Typed()
                .text("ticket_id", m.ticket_id())
                .text("proposal_id", m.proposal_id())
                .number("proposal_version", m.proposal_version())
                .done();
        });
    // Here the generation is always written, so one the game left out arrives as the field's
    // default, 0; in join_world the key would be missing instead.
    if (is({"leave_session", "get_leave_status"}))
        return read(proto::decode_session_leave_request(body), [](const v1::SessionLeaveRequest& m) -> Result {
            return Typed()
                .text("session_id", m.session_id())
                .number("connection_generation", m.connection_generation())
                .done();
        });
    if (is({"get_rating", "get_standing", "get_leaderboard"}))
        return read(proto::decode_get_rating_request(body),
                    [](const v1::GetRatingRequest& m) -> Result { return Typed().text("queue", m.queue()).done(); });
    if (is({"get_ranking", "get_ranking_standing", "get_ranking_leaderboard"}))
        return read(proto::decode_ranking_request(body), [](const v1::RankingRequest& m) -> Result {
            return Typed().text("ranking_id", m.ranking_id()).done();
        });
    if (is({"open_world_channel"}))
        return read(proto::decode_channel_open_request(body), [](const v1::ChannelOpenRequest& m) -> Result {
            return Typed().text("channelKey", m.channel_key()).done();
        });
    if (is({"close_world_channel"}))
        return read(proto::decode_channel_handle_request(body), [](const v1::ChannelHandleRequest& m) -> Result {
            return Typed().text("handleId", m.handle_id()).done();
        });
    if (is({"send_channel_message"}))
        return read(proto::decode_channel_send_request(body), [](const v1::ChannelSendRequest& m) -> Result {
            return Typed().text("handleId", m.handle_id()).text("text", m.text()).done();
        });
    if (is({"channel_messages_page"}))
        return read(proto::decode_channel_page_request(body), [](const v1::ChannelPageRequest& m) -> Result {
            Typed typed;
            typed.text("handleId", m.handle_id());
            // Cursor, after and limit are independent of each other: whichever are present are
            // passed on together, and no combination is rejected at this stage.
            if (m.has_cursor()) typed.text("cursor", m.cursor());
            if (m.has_after()) typed.number("after", m.after());
            if (m.has_limit()) typed.number("limit", m.limit());
            return typed.done();
        });
    if (is({"friends_page", "conversations_page"}))
        return read(proto::decode_messaging_page_request(body), [](const v1::MessagingPageRequest& m) -> Result {
            Typed typed;
            if (m.has_cursor()) typed.text("cursor", m.cursor());
            if (m.has_limit()) typed.number("limit", m.limit());
            return typed.done();
        });
    if (is({"messages_page"}))
        return read(proto::decode_messaging_history_request(body), [](const v1::MessagingHistoryRequest& m) -> Result {
            Typed typed;
            typed.text("playerId", m.player_id());
            if (m.has_cursor()) typed.text("cursor", m.cursor());
            if (m.has_after()) typed.number("after", m.after());
            if (m.has_limit()) typed.number("limit", m.limit());
            return typed.done();
        });
    if (is({"send_message"}))
        return read(proto::decode_messaging_send_request(body), [](const v1::MessagingSendRequest& m) -> Result {
            return Typed().text("playerId", m.player_id()).text("text", m.text()).done();
        });
    if (is({"mark_messages_read"}))
        return read(proto::decode_messaging_read_request(body), [](const v1::MessagingReadRequest& m) -> Result {
            return Typed().text("playerId", m.player_id()).number("sequence", m.sequence()).done();
        });
    // These operations take no parameters, so no field is read and the result is an empty object.
    // The body must still pass scan_fields, otherwise the request is refused.
    if (is({"get_game_permissions", "party_snapshot", "player_data_read"})) {
        if (!proto::scan_fields(body)) return std::unexpected(invalid());
        return json::Value(json::Object{});
    }
    if (is({"request_game_consent"}))
        return read(proto::decode_consent_request(body), [](const v1::ConsentRequest& m) -> Result {
            json::Array names;
            for (const int value : m.permissions()) {
                // Accepts 1 to 6: 1 gives "social.friends.read" and 6 gives "device.microphone",
                // while 0 and 7 fail. One bad number refuses the whole request instead of being
                // dropped from the list. Repeated permissions stay repeated, and an empty list
                // passes as an empty array.
                if (value < 1 || value > static_cast<int>(kPermissions.size())) return std::unexpected(invalid());
                names.emplace_back(std::string(kPermissions[static_cast<std::size_t>(value - 1)]));
            }
            return Typed().value("permissions", json::Value(std::move(names))).done();
        });
    if (is({"present_party_ui"}))
        return read(proto::decode_party_ui_request(body), [](const v1::PartyUiRequest& m) -> Result {
            const int kind = m.kind();
            // Must come before the lookup: a kind of 0 would turn into a huge index once cast to
            // an unsigned type. Kind 1 is "invite" and kind 5 is "chat"; 6 is already refused.
            if (kind < 1 || kind > static_cast<int>(kPartyUiKinds.size())) return std::unexpected(invalid());
            Typed typed;
            typed.text("kind", std::string(kPartyUiKinds[static_cast<std::size_t>(kind - 1)]));
            if (m.has_player_id()) typed.text("player_id", m.player_id());
            return typed.done();
        });
    if (is({"party_set_data", "party_set_member_data"}))
        return read(proto::decode_party_data_request(body), [](const v1::PartyDataRequest& m) -> Result {
            return Typed()
                .text("key", m.key())
                .text("value", m.value())
                .number("expected_version", m.expected_version())
                .done();
        });
    if (is({"capture_analytics"}))
        return read(proto::decode_capture_analytics_request(body), [](const v1::CaptureAnalyticsRequest& m) -> Result {
            // The properties travel as JSON text inside the message. Parsing them here places them
            // in the request as a nested value, not as a quoted string, and text that does not
            // parse refuses the whole event.
            auto properties = json::parse_content(m.properties());
            if (!properties) return std::unexpected(invalid());
            return Typed()
                .text("name", m.name())
                .value("properties", std::move(*properties))
                .text("occurredAt", m.occurred_at())
                .done();
        });
    if (is({"request_checkout"}))
        return read(proto::decode_checkout_request(body), [](const v1::CheckoutRequest& m) -> Result {
            json::Array lines;
            lines.reserve(static_cast<std::size_t>(m.lines_size()));
            for (const auto& line : m.lines()) {
                // Each line has its own builder and becomes a finished object before it joins the
                // array. The order of the lines is kept, and two lines with the same offer are not
                // merged.
                lines.push_back(Typed().text("offerId", line.offer_id()).number("quantity", line.quantity()).done());
            }
            return Typed().text("requestId", m.request_id()).value("lines", json::Value(std::move(lines))).done();
        });
    if (is({"ack_checkout_outcome"}))
        return read(proto::decode_checkout_acknowledgement(body), [](const v1::CheckoutAcknowledgement& m) -> Result {
            return Typed().text("requestId", m.request_id()).number("version", m.version()).done();
        });
    if (is({"request_sparks_purchase"}))
        return read(proto::decode_sparks_purchase_request(body), [](const v1::SparksPurchaseRequest& m) -> Result {
            return Typed().text("requestId", m.request_id()).number("minimumSparks", m.minimum_sparks()).done();
        });
    if (is({"ack_sparks_purchase_outcome"}))
        return read(proto::decode_sparks_purchase_acknowledgement(body),
                    [](const v1::SparksPurchaseAcknowledgement& m) -> Result {
                        return Typed().text("requestId", m.request_id()).number("version", m.version()).done();
                    });
    if (is({"store_items_page"}))
        return read(proto::decode_store_page_request(body), [](const v1::StorePageRequest& m) -> Result {
            Typed typed;
            // The limit is always written on the store and inventory pages, even when it is 0,
            // unlike the messaging and channel pages, which pass it on only when present.
            typed.number("limit", m.limit());
            if (m.has_cursor()) typed.text("cursor", m.cursor());
            return typed.done();
        });
    if (is({"owner_inventory_page"}))
        return read(proto::decode_inventory_page_request(body), [](const v1::InventoryPageRequest& m) -> Result {
            Typed typed;
            typed.number("limit", m.limit());
            if (m.has_cursor()) typed.text("cursor", m.cursor());
            if (m.has_floor_event_sequence()) typed.number("floorEventSequence", m.floor_event_sequence());
            return typed.done();
        });
    // Reached by an operation that is in the contract table but has no branch above; it gets the
    // same 404 as a name the table does not know.
    return std::unexpected(unsupported());
}

// The router's payload as its operations read it.
Result router_request(std::string_view name, proto::Bytes body) { return router::payload_from_protobuf(name, body); }

// Names listed here bypass decode altogether. A router operation missing from this list would go
// through the branches above and end as unsupported.
bool is_router_operation(std::string_view name) {
    static constexpr std::array<std::string_view, 6> kRouter = {"get_router_status",     "request_router_reply",
                                                                "request_router_speech", "request_router_transcription",
                                                                "request_router_image",  "report_router_exchange"};
    return std::ranges::find(kRouter, name) != kRouter.end();
}

}  // namespace

std::expected<json::Value, HostProblem> handle_operation_request(std::string_view name,
                                                                 std::span<const std::uint8_t> body) {
    // The lookup comes first because the size limit belongs to the row, so an unknown name is a
    // 404 however large its body is.
    const auto* row = contract::find(name);
    if (row == nullptr) return std::unexpected(unsupported());
    // A body of exactly the limit is still accepted. Testing the size before any decoding means an
    // oversized body is never parsed.
    if (body.size() > row->max_request_bytes)
        return std::unexpected(HostProblem::make(400, "request_too_large", "operation request is too large"));
    if (is_router_operation(name)) return router_request(name, body);
    return decode(name, body);
}

}  // namespace vantor::host::wire
