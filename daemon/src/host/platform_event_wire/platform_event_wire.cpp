#include "host/platform_event_wire/platform_event_wire.h"

#include <string_view>

#include "host/upstream_wire/elements.h"
#include "host/upstream_wire/json_build.h"
#include "platform_protocol/checkout.pb.h"
#include "platform_protocol/commerce.pb.h"
#include "platform_protocol/decoders.h"
#include "platform_protocol/join.pb.h"
#include "platform_protocol/purchase_status.pb.h"
#include "platform_protocol/rating.pb.h"
#include "platform_protocol/realtime.pb.h"
#include "platform_protocol/snapshot.pb.h"

namespace vantor::platform_event_wire {

namespace {

namespace v1 = platform::v1;
using upstream_wire::ObjectBuilder;
using Envelope = v1::RealtimeEnvelope;

// Event texts are news, not secrets: moved, not wiped.
json::Value text(std::string* s) { return json::Value(std::move(*s)); }
json::Value u64(std::uint64_t n) { return json::Value::from_u64(n); }
json::Value i64(std::int64_t n) { return json::Value::from_i64(n); }

std::unexpected<Refused> refused() { return std::unexpected(Refused{}); }

json::Value inventory_to_json(v1::PlayerInventoryRevision& r) {
    return ObjectBuilder(2)
        .add("inventoryId", text(r.mutable_inventory_id()))
        .add("version", u64(r.version()))
        .finish();
}

json::Value purchase_status_to_json(v1::PlayerPurchaseStatus& s) {
    ObjectBuilder object(6);
    object.add("requestId", text(s.mutable_request_id()))
        .add("gameId", text(s.mutable_game_id()))
        .add("version", u64(s.version()))
        .add("state", text(s.mutable_state()));
    if (s.has_receipt()) {
        auto& r = *s.mutable_receipt();
        json::Array items;
        items.reserve(static_cast<std::size_t>(r.items_size()));
        for (auto& item : *r.mutable_items()) {
            json::Array owned;
            owned.reserve(static_cast<std::size_t>(item.owned_item_ids_size()));
            for (auto& id : *item.mutable_owned_item_ids()) owned.emplace_back(std::move(id));
            items.push_back(ObjectBuilder(2)
                                .add("offerId", text(item.mutable_offer_id()))
                                .add("ownedItemIds", json::Value(std::move(owned)))
                                .finish());
        }
        object.add("receipt", ObjectBuilder(4)
                                  .add("receiptId", text(r.mutable_receipt_id()))
                                  .add("completedAtUnixMsec", i64(r.completed_at_unix_msec()))
                                  .add("totalSparks", i64(r.total_sparks()))
                                  .add("items", json::Value(std::move(items)))
                                  .finish());
    }
    if (s.has_error_code()) object.add("errorCode", text(s.mutable_error_code()));
    return object.finish();
}

Converted sparks_status_to_json(v1::PlayerSparksPurchaseStatus& s) {
    ObjectBuilder object(6);
    if (s.has_receipt()) {
        auto& r = *s.mutable_receipt();
        // The platform writes a signed count into this field: a value with
        // the sign bit set is a negative one.
        if (static_cast<std::int64_t>(r.sparks_credited()) < 0) return refused();
        object.add("receipt", ObjectBuilder(4)
                                  .add("receiptId", text(r.mutable_receipt_id()))
                                  .add("completedAtUnixMsec", i64(r.completed_at_unix_msec()))
                                  .add("sparksCredited", u64(r.sparks_credited()))
                                  .add("provider", text(r.mutable_provider()))
                                  .finish());
    }
    object.add("requestId", text(s.mutable_request_id()))
        .add("gameId", text(s.mutable_game_id()))
        .add("version", u64(s.version()))
        .add("state", text(s.mutable_state()));
    if (s.has_error_code()) object.add("errorCode", text(s.mutable_error_code()));
    return object.finish();
}

Converted leave_completion_to_json(v1::PlayerLeaveCompletion& c) {
    if (!c.has_receipt()) return refused();
    auto& r = *c.mutable_receipt();
    return ObjectBuilder(3)
        .add("receipt", ObjectBuilder(4)
                            .add("operationId", text(r.mutable_operation_id()))
                            .add("sessionId", text(r.mutable_session_id()))
                            .add("connectionGeneration", u64(r.connection_generation()))
                            .add("acceptedAt", text(r.mutable_accepted_at()))
                            .finish())
        .add("completedAt", text(c.mutable_completed_at()))
        .add("proof", text(c.mutable_proof()))
        .finish();
}

Converted rating_committed_to_json(v1::AccountRatingCommitted& r) {
    if (!r.has_before() || !r.has_after()) return refused();
    return ObjectBuilder(9)
        .add("matchId", text(r.mutable_match_id()))
        .add("settlementId", text(r.mutable_settlement_id()))
        .add("sessionId", text(r.mutable_session_id()))
        .add("queue", text(r.mutable_queue()))
        .add("system", text(r.mutable_system()))
        .add("before", rating_snapshot_to_json(r.before()))
        .add("after", rating_snapshot_to_json(r.after()))
        .add("delta", i64(r.delta()))
        .add("committedAtUnixMsec", i64(r.committed_at_unix_msec()))
        .finish();
}

json::Value empty_object() { return json::Value(json::Object{}); }

// The data of one envelope, by its type; refused when the type is unknown
// or names another payload.
Converted event_data(std::string_view type, Envelope& e) {
    using P = Envelope::PayloadCase;
    const P payload = e.payload_case();
    auto requires_case = [&](std::string_view name, P wanted) { return type == name && payload == wanted; };
    if (requires_case("dm.changed", P::kMessagingRevision))
        return ObjectBuilder(1).add("revision", u64(e.messaging_revision().revision())).finish();
    if (requires_case("join.status", P::kJoinStatus)) return join_status_to_json(std::move(*e.mutable_join_status()));
    if (requires_case("party.changed", P::kPartyChanged)) return empty_object();
    if (requires_case("friends.changed", P::kFriendsChanged)) return empty_object();
    if (requires_case("channel.changed", P::kChannelRevision)) {
        auto& c = *e.mutable_channel_revision();
        return ObjectBuilder(2).add("worldId", text(c.mutable_world_id())).add("revision", u64(c.revision())).finish();
    }
    if (requires_case("inventory.changed", P::kInventoryRevision))
        return inventory_to_json(*e.mutable_inventory_revision());
    if (requires_case("purchase.status", P::kPurchaseStatus))
        return purchase_status_to_json(*e.mutable_purchase_status());
    if (requires_case("sparks_purchase.status", P::kSparksPurchaseStatus))
        return sparks_status_to_json(*e.mutable_sparks_purchase_status());
    if (requires_case("session.leave_completed", P::kLeaveCompletion))
        return leave_completion_to_json(*e.mutable_leave_completion());
    if (requires_case("account.rating_committed.v1", P::kRatingCommitted))
        return rating_committed_to_json(*e.mutable_rating_committed());
    return refused();
}

}  // namespace

json::Value rating_snapshot_to_json(const v1::AccountRatingSnapshot& s) {
    return ObjectBuilder(3)
        .add("value", i64(s.value()))
        .add("games", i64(s.games()))
        .add("version", i64(s.version()))
        .finish();
}

json::Value join_status_to_json(v1::PlayerJoinStatus&& s) {
    ObjectBuilder object(9);
    object.add("joinOperationId", text(s.mutable_join_operation_id()))
        .add("targetKind", text(s.mutable_target_kind()))
        .add("stage", text(s.mutable_stage()))
        .add("version", u64(s.version()));
    if (s.has_queue()) object.add("queue", text(s.mutable_queue()));
    if (s.has_acceptance()) {
        auto& a = *s.mutable_acceptance();
        object.add("acceptance", ObjectBuilder(4)
                                     .add("proposalId", text(a.mutable_proposal_id()))
                                     .add("proposalVersion", u64(a.proposal_version()))
                                     .add("acceptByUnixMsec", i64(a.accept_by_unix_msec()))
                                     .add("decision", text(a.mutable_decision()))
                                     .finish());
    }
    if (s.has_reservation()) {
        auto& r = *s.mutable_reservation();
        ObjectBuilder reservation(6);
        reservation.add("worldId", text(r.mutable_world_id()))
            .add("sessionId", text(r.mutable_session_id()))
            .add("region", text(r.mutable_region()))
            .add("connectionGeneration", u64(r.connection_generation()))
            .add("grantVersion", u64(r.grant_version()));
        if (r.has_match_id()) reservation.add("matchId", text(r.mutable_match_id()));
        object.add("reservation", reservation.finish());
    }
    if (s.has_failure()) {
        auto& f = *s.mutable_failure();
        object.add(
            "failure",
            ObjectBuilder(2).add("code", text(f.mutable_code())).add("retryable", json::Value(f.retryable())).finish());
    }
    if (s.has_start()) {
        auto& st = *s.mutable_start();
        object.add("start", ObjectBuilder(3)
                                .add("attempt", u64(st.attempt()))
                                .add("region", text(st.mutable_region()))
                                .add("reason", text(st.mutable_reason()))
                                .finish());
    }
    return object.finish();
}

Converted event_to_json(Envelope&& envelope) {
    std::string type = std::move(*envelope.mutable_type());
    auto data = event_data(type, envelope);
    if (!data) return data;
    return ObjectBuilder(2).add("type", json::Value(std::move(type))).add("data", std::move(*data)).finish();
}

Converted snapshot_to_json(Bytes body) {
    auto decoded = proto::decode_player_snapshot_response(body);
    if (!decoded || !decoded->has_snapshot()) return refused();
    auto& snapshot = *decoded->mutable_snapshot();
    json::Array ratings;
    ratings.reserve(static_cast<std::size_t>(snapshot.ratings_size()));
    for (auto& rating : *snapshot.mutable_ratings()) {
        if (!rating.has_current()) return refused();
        ratings.push_back(ObjectBuilder(3)
                              .add("queue", text(rating.mutable_queue()))
                              .add("system", text(rating.mutable_system()))
                              .add("current", rating_snapshot_to_json(rating.current()))
                              .finish());
    }
    json::Array joins;
    joins.reserve(static_cast<std::size_t>(snapshot.joins_size()));
    for (auto& join : *snapshot.mutable_joins()) joins.push_back(join_status_to_json(std::move(join)));
    json::Array inventories;
    inventories.reserve(static_cast<std::size_t>(snapshot.inventories_size()));
    for (auto& inventory : *snapshot.mutable_inventories()) inventories.push_back(inventory_to_json(inventory));
    return ObjectBuilder(4)
        .add("playerId", text(decoded->mutable_player_id()))
        .add("gameId", text(decoded->mutable_game_id()))
        .add("cursor", text(decoded->mutable_cursor()))
        .add("snapshot", ObjectBuilder(3)
                             .add("joins", json::Value(std::move(joins)))
                             .add("ratings", json::Value(std::move(ratings)))
                             .add("inventories", json::Value(std::move(inventories)))
                             .finish())
        .finish();
}

Converted recovery_page_to_json(Bytes body) {
    auto page = proto::decode_checkout_recovery_page(body);
    if (!page) return refused();
    json::Array items;
    items.reserve(static_cast<std::size_t>(page->items_size()));
    for (auto& quote : *page->mutable_items()) {
        auto item = upstream_wire::purchase_request_to_json(quote, true);
        if (!item) return refused();
        items.push_back(std::move(*item));
    }
    return ObjectBuilder(2)
        .add("items", json::Value(std::move(items)))
        .add("nextCursor", text(page->mutable_next_cursor()))
        .finish();
}

Converted realtime_frame_to_json(Bytes body) {
    auto frame = proto::decode_realtime_server_frame(body);
    if (!frame || static_cast<std::size_t>(frame->events_size()) > kMaxEnvelopes) return refused();
    json::Array events;
    events.reserve(static_cast<std::size_t>(frame->events_size()));
    for (auto& envelope : *frame->mutable_events()) {
        auto event = event_to_json(std::move(envelope));
        if (!event) return event;
        events.push_back(std::move(*event));
    }
    return ObjectBuilder(3)
        .add("type", text(frame->mutable_type()))
        .add("cursor", text(frame->mutable_cursor()))
        .add("events", json::Value(std::move(events)))
        .finish();
}

}  // namespace vantor::platform_event_wire
