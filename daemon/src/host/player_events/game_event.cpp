/*
 * Converts a checked player event frame into the encoded protobuf message for the game. The header
 * fields are set first, then a visitor picks the overload for the frame's payload, which creates
 * the matching submessage and fills it through the fill functions. Strings are moved out of the
 * frame along the way, so a frame can be encoded once. The values are not tested again here; the
 * casts rely on what parse_frame has checked.
 */
#include "host/player_events/game_event.h"

#include "platform_protocol/player_event.pb.h"
#include "platform_protocol/wire.h"

namespace vantor::player_events {

namespace {

namespace v1 = platform::v1;

// Protocol enumerations keep 0 for unset: a value is its position plus one.
template <typename Out, typename In>
Out enum_number(In value) {
    // The model's 0 goes out as 1 and its 2 as 3. This holds only while both enumerations list
    // their values in the same order.
    return static_cast<Out>(static_cast<int>(value) + 1);
}

// Consumes the record: its strings are moved into the message. An optional part that is absent
// never has its mutable_ accessor called, so the submessage stays unset instead of going out
// empty.
void fill(v1::PlayerJoinStatus& out, model::PlayerJoinStatus&& in) {
    out.set_join_operation_id(std::move(in.join_operation_id));
    out.set_target_kind(std::move(in.target_kind));
    out.set_stage(std::move(in.stage));
    out.set_version(in.version);
    // A plain text for the game: an empty one is left out.
    if (!in.queue.empty()) out.set_queue(std::move(in.queue));
    if (in.acceptance) {
        auto& a = *out.mutable_acceptance();
        a.set_proposal_id(std::move(in.acceptance->proposal_id));
        a.set_proposal_version(in.acceptance->proposal_version);
        a.set_accept_by_unix_msec(in.acceptance->accept_by_unix_msec);
        a.set_decision(std::move(in.acceptance->decision));
    }
    if (in.reservation) {
        auto& r = *out.mutable_reservation();
        r.set_world_id(std::move(in.reservation->world_id));
        r.set_session_id(std::move(in.reservation->session_id));
        // Left out when empty, like the queue above, while the other reservation texts are set as
        // they come.
        if (!in.reservation->match_id.empty()) r.set_match_id(std::move(in.reservation->match_id));
        r.set_region(std::move(in.reservation->region));
        r.set_connection_generation(in.reservation->connection_generation);
        r.set_grant_version(in.reservation->grant_version);
    }
    if (in.failure) {
        auto& f = *out.mutable_failure();
        f.set_code(std::move(in.failure->code));
        f.set_retryable(in.failure->retryable);
    }
    if (in.start) {
        auto& s = *out.mutable_start();
        s.set_attempt(in.start->attempt);
        s.set_region(std::move(in.start->region));
        s.set_reason(std::move(in.start->reason));
    }
}

// Takes a const reference, unlike its neighbours, as there are no strings to move out.
void fill(v1::AccountRatingSnapshot& out, const model::AccountRatingSnapshot& in) {
    out.set_value(in.value);
    out.set_games(in.games);
    out.set_version(in.version);
}

void fill(v1::PlayerRatingProjection& out, model::PlayerRatingProjection&& in) {
    out.set_queue(std::move(in.queue));
    out.set_system(std::move(in.system));
    fill(*out.mutable_current(), in.current);
}

void fill(v1::PlayerInventoryRevision& out, model::PlayerInventoryRevision&& in) {
    out.set_inventory_id(std::move(in.inventory_id));
    out.set_version(in.version);
}

void fill(v1::CheckoutStatus& out, model::CheckoutStatus&& in) {
    out.set_request_id(std::move(in.request_id));
    out.set_game_id(std::move(in.game_id));
    out.set_version(in.version);
    // The shift by one keeps the model's first state from reading as unset.
    out.set_state(enum_number<v1::CheckoutState>(in.state));
    if (in.receipt) {
        auto& r = *out.mutable_receipt();
        r.set_receipt_id(std::move(in.receipt->receipt_id));
        r.set_completed_at_unix_msec(in.receipt->completed_at_unix_msec);
        // Below 2^53 in a checked status: the same varint either way.
        r.set_total_sparks(static_cast<std::int64_t>(in.receipt->total_sparks));
        // Sized up front so the list does not grow step by step; the same is done below for each
        // item's owned ids.
        r.mutable_items()->Reserve(static_cast<int>(in.receipt->items.size()));
        for (auto& item : in.receipt->items) {
            auto& i = *r.add_items();
            i.set_offer_id(std::move(item.offer_id));
            i.mutable_owned_item_ids()->Reserve(static_cast<int>(item.owned_item_ids.size()));
            for (auto& id : item.owned_item_ids) i.add_owned_item_ids(std::move(id));
        }
    }
    if (in.error_code) out.set_error_code(std::move(*in.error_code));
}

void fill(v1::SparksPurchaseStatus& out, model::SparksPurchaseStatus&& in) {
    out.set_request_id(std::move(in.request_id));
    out.set_game_id(std::move(in.game_id));
    out.set_version(in.version);
    // Uses the same shift as the checkout state, as does the provider below.
    out.set_state(enum_number<v1::SparksPurchaseState>(in.state));
    if (in.receipt) {
        auto& r = *out.mutable_receipt();
        r.set_receipt_id(std::move(in.receipt->receipt_id));
        // At least 1 in a checked status: the same varint either way.
        r.set_completed_at_unix_msec(static_cast<std::uint64_t>(in.receipt->completed_at_unix_msec));
        r.set_sparks_credited(in.receipt->sparks_credited);
        r.set_provider(enum_number<v1::PaymentProvider>(in.receipt->provider));
    }
    if (in.error_code) out.set_error_code(std::move(*in.error_code));
}

// Appends one message per record, in order, and leaves the records moved from. The fill overloads
// must stay declared above this template: they live in this namespace, not in those of their
// arguments, so a later one would not be found when the template is instantiated.
template <typename List, typename Records>
void fill_list(List& out, Records& in) {
    out.Reserve(static_cast<int>(in.size()));
    for (auto& record : in) fill(*out.Add(), std::move(record));
}

// Visitor over PlayerEventPayload, which needs a call operator for each alternative. The operators
// are const so that a temporary can be passed to std::visit, and they still write, because the
// event is held by reference. They take their payload by non-const reference to move its strings
// out.
struct PayloadFiller {
    v1::PlayerEvent& event;

    void operator()(model::PlayerSnapshot& s) const {
        // Creates the snapshot even when its five lists are all empty, so the game can tell an
        // empty snapshot from none.
        auto& out = *event.mutable_snapshot();
        fill_list(*out.mutable_joins(), s.joins);
        fill_list(*out.mutable_ratings(), s.ratings);
        fill_list(*out.mutable_inventories(), s.inventories);
        fill_list(*out.mutable_purchases(), s.purchases);
        fill_list(*out.mutable_sparks_purchases(), s.sparks_purchases);
    }
    void operator()(PlayerResync& r) const { event.mutable_resync()->set_reason(std::move(r.reason)); }
    void operator()(model::PlayerJoinStatus& j) const { fill(*event.mutable_join(), std::move(j)); }
    void operator()(model::PlayerLeaveCompletion& c) const {
        auto& out = *event.mutable_leave_completion();
        auto& receipt = *out.mutable_receipt();
        receipt.set_operation_id(std::move(c.receipt.operation_id));
        receipt.set_session_id(std::move(c.receipt.session_id));
        receipt.set_connection_generation(c.receipt.connection_generation);
        receipt.set_accepted_at(std::move(c.receipt.accepted_at));
        out.set_completed_at(std::move(c.completed_at));
        out.set_proof(std::move(c.proof));
    }
    void operator()(model::AccountRatingCommitted& r) const {
        auto& out = *event.mutable_rating();
        out.set_match_id(std::move(r.match_id));
        out.set_settlement_id(std::move(r.settlement_id));
        out.set_session_id(std::move(r.session_id));
        out.set_queue(std::move(r.queue));
        out.set_system(std::move(r.system));
        // Both ratings go through the same overload that fills a projection's current value.
        fill(*out.mutable_before(), r.before);
        fill(*out.mutable_after(), r.after);
        out.set_delta(r.delta);
        out.set_committed_at_unix_msec(r.committed_at_unix_msec);
    }
    void operator()(model::PlayerInventoryRevision& i) const { fill(*event.mutable_inventory(), std::move(i)); }
    void operator()(model::CheckoutStatus& p) const { fill(*event.mutable_purchase(), std::move(p)); }
    void operator()(model::SparksPurchaseStatus& p) const { fill(*event.mutable_sparks_purchase(), std::move(p)); }
    void operator()(MessagingRevision& m) const { event.mutable_dm()->set_revision(m.revision); }
    void operator()(ChannelHint& c) const {
        auto& out = *event.mutable_channel();
        out.set_handle_id(std::move(c.handle_id));
        // A checked hint has just one of these two: the reason under "channel.closed", the
        // revision otherwise.
        if (c.revision) out.set_revision(*c.revision);
        if (c.reason) out.set_reason(std::move(*c.reason));
    }
    // The mutable_ call is made for its effect alone: it marks the empty submessage as present,
    // which is all this payload has to say.
    void operator()(PartyChanged&) const { event.mutable_party(); }
    void operator()(FriendsChanged&) const { event.mutable_friends(); }
    // Sets no submessage; the event's type alone marks a heartbeat.
    void operator()(Heartbeat&) const {}
};

}  // namespace

// Expects a frame that parse_frame has accepted and leaves it moved from.
std::vector<std::uint8_t> encode_game_event(PlayerEventFrame&& frame) {
    v1::PlayerEvent event;
    event.set_v(frame.v);
    event.set_type(std::move(frame.type));
    event.set_cursor(std::move(frame.cursor));
    event.set_player_id(std::move(frame.player_id));
    event.set_host_runtime_epoch(std::move(frame.host_runtime_epoch));
    // Positive in a checked frame: the same varint as the int64 it is.
    event.set_occurred_at_unix_msec(static_cast<std::uint64_t>(frame.occurred_at_unix_msec));
    event.set_projection_version(frame.projection_version);
    // The frame is passed as an lvalue, so the variant hands out the non-const references that the
    // visitor's operators take.
    std::visit(PayloadFiller{event}, frame.payload);
    // Empty join texts were never set, so the event is encoded as it is:
    // its size computed first, the output allocated once.
    return proto::encode(event);
}

std::expected<std::vector<std::uint8_t>, FrameError> frame_to_game_event(std::string_view text) {
    auto frame = parse_frame(text);
    // The parser's error is passed on unchanged, and nothing is encoded.
    if (!frame) return std::unexpected(frame.error());
    return encode_game_event(std::move(*frame));
}

}  // namespace vantor::player_events
