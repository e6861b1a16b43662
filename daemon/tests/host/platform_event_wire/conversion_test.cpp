// The platform's player messages as the feed's JSON: the snapshot answer,
// the recovery pages and the realtime frames, each whole or refused.

#include <gtest/gtest.h>

#include <string>

#include "host/platform_event_wire/platform_event_wire.h"
#include "platform_protocol/checkout.pb.h"
#include "platform_protocol/commerce.pb.h"
#include "platform_protocol/realtime.pb.h"
#include "platform_protocol/snapshot.pb.h"

namespace vantor::platform_event_wire {
namespace {

namespace v1 = platform::v1;

// The converters take wire bytes, so tests go through protobuf's own serialization. What a message
// leaves unset is therefore also absent from the bytes the converter parses.
std::vector<std::uint8_t> bytes_of(const google::protobuf::Message& m) {
    std::string out;
    m.SerializeToString(&out);
    return {out.begin(), out.end()};
}

// Folds both results into one string, so a single EXPECT_EQ covers success and refusal. The bare
// word cannot be mistaken for converted output, because unquoted it is not JSON.
std::string text_of(const Converted& converted) {
    if (!converted) return "refused";
    return json::to_text(*converted);
}

std::string frame_text(const v1::RealtimeServerFrame& frame) {
    return text_of(realtime_frame_to_json(bytes_of(frame)));
}

// Type and cursor are filled in so that a refusal can only come from the envelope. The envelope is
// copied into the frame, so a caller may go on changing its own message and call again.
std::string one_event(const v1::RealtimeEnvelope& envelope) {
    v1::RealtimeServerFrame frame;
    frame.set_type("control.events");
    frame.set_cursor("c1");
    *frame.add_events() = envelope;
    return frame_text(frame);
}

// Leaves the payload unset: a caller has to set one, or the frame is refused. The event id and
// time do not show up in the expected JSON, where an event holds only "data" and "type".
v1::RealtimeEnvelope envelope(std::string type) {
    v1::RealtimeEnvelope e;
    e.set_event_id("ev1");
    e.set_type(std::move(type));
    e.set_occurred_at("2024-05-01T00:00:00Z");
    return e;
}

TEST(PlatformEventWire, FramesHoldAtMost500Envelopes) {
    v1::RealtimeServerFrame frame;
    frame.set_type("control.events");
    frame.set_cursor("c1");
    // No events still gives an "events" member with an empty array, so a reader need not handle
    // its absence.
    EXPECT_EQ(frame_text(frame), R"({"cursor":"c1","events":[],"type":"control.events"})");
    for (int i = 0; i < 500; ++i)
        frame.add_events()->CopyFrom([] {
            auto e = envelope("friends.changed");
            e.mutable_friends_changed();
            return e;
        }());
    auto converted = realtime_frame_to_json(bytes_of(frame));
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->find("events")->as_array().size(), 500u);
    // The 501st envelope is a copy of the first, which was accepted above, so only the count can
    // cause the refusal. The frame is refused whole, not cut to 500.
    frame.add_events()->CopyFrom(frame.events(0));
    EXPECT_EQ(frame_text(frame), "refused");
    // The second byte announces five bytes of content but only one follows, so protobuf parsing
    // fails before any rule on frames applies.
    const std::vector<std::uint8_t> garbage{0x0a, 0x05, 'a'};
    EXPECT_FALSE(realtime_frame_to_json(garbage));
}

TEST(PlatformEventWire, EnvelopeTypesNameTheirPayload) {
    // Calling the mutable accessor is enough to mark the payload as present; with no members set
    // it converts to an empty "data" object.
    auto party = envelope("party.changed");
    party.mutable_party_changed();
    EXPECT_EQ(one_event(party),
              R"({"cursor":"c1","events":[{"data":{},"type":"party.changed"}],"type":"control.events"})");
    // Type and payload must agree: another event's payload is refused here, and so is a missing
    // one just below.
    auto wrong = envelope("party.changed");
    wrong.mutable_friends_changed();
    EXPECT_EQ(one_event(wrong), "refused");
    EXPECT_EQ(one_event(envelope("party.changed")), "refused");
    // Types match exactly, with no case folding or trimming, and a frame's type does not pass as
    // an event's type.
    for (const char* type : {"Party.changed", "party.changed ", "control.events"}) {
        auto e = envelope(type);
        e.mutable_party_changed();
        EXPECT_EQ(one_event(e), "refused") << type;
    }
    auto nearby = envelope("party.changed");
    nearby.mutable_nearby_grant_committed()->set_encounter_id("x");
    EXPECT_EQ(one_event(nearby), "refused");
    // An opaque payload is refused even under a type that converts when it carries its own
    // payload, as the next case shows.
    auto opaque = envelope("dm.changed");
    opaque.set_opaque("x");
    EXPECT_EQ(one_event(opaque), "refused");
    auto dm = envelope("dm.changed");
    // The largest 64-bit value must keep its digits; a trip through a double would end in 616
    // instead of 615.
    dm.mutable_messaging_revision()->set_revision(UINT64_MAX);
    EXPECT_EQ(
        one_event(dm),
        R"({"cursor":"c1","events":[{"data":{"revision":18446744073709551615},"type":"dm.changed"}],"type":"control.events"})");
    auto channel = envelope("channel.changed");
    // The revision is left unset and still appears as 0, unlike the optional members of a join
    // status.
    channel.mutable_channel_revision()->set_world_id("w1");
    EXPECT_EQ(
        one_event(channel),
        R"({"cursor":"c1","events":[{"data":{"revision":0,"worldId":"w1"},"type":"channel.changed"}],"type":"control.events"})");
}

TEST(PlatformEventWire, JoinStatusesLeaveUnsetMembersOut) {
    v1::PlayerJoinStatus join;
    join.set_join_operation_id("op1");
    join.set_target_kind("world");
    join.set_stage("ready");
    join.set_version(UINT64_MAX);
    // The converter is handed a temporary copy because the same message is filled further below.
    // Queue, reservation, acceptance, failure and start are unset and must be missing from the
    // text, not null.
    EXPECT_EQ(json::to_text(join_status_to_json(v1::PlayerJoinStatus(join))),
              R"({"joinOperationId":"op1","stage":"ready","targetKind":"world","version":18446744073709551615})");
    // Presence decides, not content: a queue set to the empty string is written as "queue":"".
    join.set_queue("");
    // Inside a part that is present, plain members left unset are written with their defaults,
    // such as "grantVersion":0 here and "code":"" in the failure.
    auto* r = join.mutable_reservation();
    r->set_world_id("w");
    r->set_session_id("s");
    r->set_region("eu");
    auto* a = join.mutable_acceptance();
    a->set_proposal_id("p");
    a->set_decision("pending");
    a->set_accept_by_unix_msec(-1);
    join.mutable_failure()->set_retryable(true);
    // The largest 32-bit unsigned value, which would come out as -1 if it were read as signed.
    join.mutable_start()->set_attempt(4294967295u);
    EXPECT_EQ(
        json::to_text(join_status_to_json(std::move(join))),
        R"({"acceptance":{"acceptByUnixMsec":-1,"decision":"pending","proposalId":"p","proposalVersion":0},)"
        R"("failure":{"code":"","retryable":true},"joinOperationId":"op1","queue":"",)"
        R"("reservation":{"connectionGeneration":0,"grantVersion":0,"region":"eu","sessionId":"s","worldId":"w"},)"
        R"("stage":"ready","start":{"attempt":4294967295,"reason":"","region":""},"targetKind":"world",)"
        R"("version":18446744073709551615})");
}

TEST(PlatformEventWire, PurchaseStatusesAndTheirReceipts) {
    auto purchase = envelope("purchase.status");
    // The pointer reaches into the envelope, so later changes through it are seen by the next
    // conversion.
    auto* p = purchase.mutable_purchase_status();
    p->set_request_id("r1");
    p->set_game_id("g1");
    p->set_version(1);
    p->set_state("pending");
    EXPECT_EQ(one_event(purchase),
              R"({"cursor":"c1","events":[{"data":{"gameId":"g1","requestId":"r1","state":"pending","version":1},)"
              R"("type":"purchase.status"}],"type":"control.events"})");
    p->set_error_code("");
    auto* receipt = p->mutable_receipt();
    receipt->set_receipt_id("rc");
    // A negative total passes unchanged: the amount is signed and the conversion does not judge
    // it.
    receipt->set_total_sparks(-2);
    auto* item = receipt->add_items();
    item->set_offer_id("o");
    item->add_owned_item_ids("a");
    item->add_owned_item_ids("b");
    EXPECT_EQ(one_event(purchase),
              R"({"cursor":"c1","events":[{"data":{"errorCode":"","gameId":"g1","receipt":{"completedAtUnixMsec":0,)"
              R"("items":[{"offerId":"o","ownedItemIds":["a","b"]}],"receiptId":"rc","totalSparks":-2},)"
              R"("requestId":"r1","state":"pending","version":1},"type":"purchase.status"}],"type":"control.events"})");

    auto sparks = envelope("sparks_purchase.status");
    auto* s = sparks.mutable_sparks_purchase_status();
    s->set_request_id("r1");
    s->set_state("purchased");
    auto* sr = s->mutable_receipt();
    sr->set_receipt_id("rc");
    sr->set_provider("apple");
    // Zero is accepted and written, so the refusal below comes from the value -1 and not from a
    // lack of credit.
    sr->set_sparks_credited(0);
    EXPECT_NE(one_event(sparks).find(
                  R"("receipt":{"completedAtUnixMsec":0,"provider":"apple","receiptId":"rc","sparksCredited":0})"),
              std::string::npos)
        << one_event(sparks);
    // The platform writes the count signed: -1 arrives with every bit set.
    sr->set_sparks_credited(static_cast<std::uint64_t>(std::int64_t{-1}));
    // As unsigned the count is 18446744073709551615, a value accepted for a dm revision but
    // refused as a credit.
    EXPECT_EQ(one_event(sparks), "refused");
}

TEST(PlatformEventWire, LeavesAndRatingsNeedTheirParts) {
    auto leave = envelope("session.leave_completed");
    leave.mutable_leave_completion()->set_proof("world_retired");
    // A completion without its receipt is refused. Once the receipt exists, its unset session id
    // and the unset completion time pass as empty strings.
    EXPECT_EQ(one_event(leave), "refused");
    auto* receipt = leave.mutable_leave_completion()->mutable_receipt();
    receipt->set_operation_id("op");
    receipt->set_connection_generation(2);
    receipt->set_accepted_at("2024-05-01T08:00:00Z");
    EXPECT_EQ(one_event(leave),
              R"({"cursor":"c1","events":[{"data":{"completedAt":"","proof":"world_retired","receipt":{"acceptedAt":)"
              R"("2024-05-01T08:00:00Z","connectionGeneration":2,"operationId":"op","sessionId":""}},)"
              R"("type":"session.leave_completed"}],"type":"control.events"})");
    auto rating = envelope("account.rating_committed.v1");
    auto* r = rating.mutable_rating_committed();
    r->set_delta(-7);
    r->mutable_before()->set_value(3);
    // Only "before" is set; a rating needs both sides. Setting a single member of "after" below
    // makes it present, and its other members read 0.
    EXPECT_EQ(one_event(rating), "refused");
    r->mutable_after()->set_games(-1);
    EXPECT_NE(one_event(rating).find(
                  R"("after":{"games":-1,"value":0,"version":0},"before":{"games":0,"value":3,"version":0},)"
                  R"("committedAtUnixMsec":0,"delta":-7,)"),
              std::string::npos)
        << one_event(rating);
}

TEST(PlatformEventWire, SnapshotAnswers) {
    v1::PlayerSnapshotResponse answer;
    answer.set_player_id("p1");
    answer.set_game_id("g1");
    answer.set_cursor("c");
    // The identifying members are not enough; the snapshot part must be present, though it may be
    // empty as in the next step.
    EXPECT_EQ(text_of(snapshot_to_json(bytes_of(answer))), "refused");
    answer.mutable_snapshot();
    EXPECT_EQ(text_of(snapshot_to_json(bytes_of(answer))),
              R"({"cursor":"c","gameId":"g1","playerId":"p1","snapshot":{"inventories":[],"joins":[],"ratings":[]}})");
    auto* rating = answer.mutable_snapshot()->add_ratings();
    rating->set_queue("q");
    // One rating without its current value refuses the whole answer; the entry is not dropped from
    // the list.
    EXPECT_EQ(text_of(snapshot_to_json(bytes_of(answer))), "refused");
    rating->mutable_current()->set_value(-5);
    auto* inventory = answer.mutable_snapshot()->add_inventories();
    inventory->set_inventory_id("bag");
    inventory->set_version(2);
    answer.mutable_snapshot()->add_joins()->set_join_operation_id("op");
    EXPECT_EQ(
        text_of(snapshot_to_json(bytes_of(answer))),
        R"({"cursor":"c","gameId":"g1","playerId":"p1","snapshot":{"inventories":[{"inventoryId":"bag","version":2}],)"
        R"("joins":[{"joinOperationId":"op","stage":"","targetKind":"","version":0}],)"
        R"("ratings":[{"current":{"games":0,"value":-5,"version":0},"queue":"q","system":""}]}})");
}

TEST(PlatformEventWire, RecoveryPagesKeepUnknownStatesAsNumbers) {
    v1::CheckoutRecoveryPage page;
    // A page with nothing set serializes to zero bytes, so empty input is a valid empty page.
    EXPECT_EQ(text_of(recovery_page_to_json(bytes_of(page))), R"({"items":[],"nextCursor":""})");
    auto* quote = page.add_items();
    quote->set_request_id("r1");
    // Protobuf keeps an enum number it has no name for, and the conversion passes it on as the
    // plain number 42.
    quote->set_state(static_cast<v1::CheckoutState>(42));
    page.set_next_cursor("n");
    const std::string text = text_of(recovery_page_to_json(bytes_of(page)));
    EXPECT_NE(text.find(R"("state":42)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("nextCursor":"n")"), std::string::npos) << text;
    quote->set_state(v1::CHECKOUT_STATE_UNSPECIFIED);
    // The unspecified state, unlike an unknown number, is refused, and this one quote takes the
    // whole page with it.
    EXPECT_EQ(text_of(recovery_page_to_json(bytes_of(page))), "refused");
}

}  // namespace
}  // namespace vantor::platform_event_wire
