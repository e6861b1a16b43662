// Kept frames as the bytes a game reads, checked against protoc's reading.

#include <gtest/gtest.h>

#include "host/player_events/game_event.h"
#include "host/player_events/support.h"

namespace vantor::player_events {
namespace {

using player_events_test::frame;
using player_events_test::hex;
using player_events_test::protoc_decode;

// A refused frame is recorded as a failed expectation and yields an empty vector, so the calling
// test keeps running. Tests that index into the result therefore need their own size check first.
std::vector<std::uint8_t> event(std::string_view text) {
    auto bytes = frame_to_game_event(text);
    EXPECT_TRUE(bytes) << text;
    return bytes ? *bytes : std::vector<std::uint8_t>{};
}

// The size comparison has to come first: with a tail longer than the bytes, end() minus the tail
// size would point before the start of the buffer.
bool ends_with(const std::vector<std::uint8_t>& bytes, std::vector<std::uint8_t> tail) {
    return bytes.size() >= tail.size() && std::equal(tail.begin(), tail.end(), bytes.end() - tail.size());
}

// Protoc's text for the fields that precede every payload, in field order. The %s is a plain
// marker that header() swaps for the frame type, not a printf format. The last field,
// projection_version 5, is what the byte checks below see as 0x38 0x05.
constexpr std::string_view kHeaderText =
    "v: 1\ntype: \"%s\"\ncursor: \"e1_5\"\nplayer_id: \"p1\"\nhost_runtime_epoch: \"e1\"\n"
    "occurred_at_unix_msec: 1700000000000\nprojection_version: 5\n";

std::string header(std::string_view type) {
    std::string out(kHeaderText);
    out.replace(out.find("%s"), 2, type);
    return out;
}

TEST(PlayerGameEvent, HeartbeatsCarryTheHeaderOnly) {
    const auto bytes = event(frame("control.heartbeat"));
    // Stops the test before the two index reads when event() has returned an empty vector.
    ASSERT_GE(bytes.size(), 2u);
    // A protobuf tag is the field number shifted left by three, plus the wire type. 0x08 is field
    // 1 as a varint, and the 0x01 after it is the value of v.
    EXPECT_EQ(bytes[0], 0x08);
    EXPECT_EQ(bytes[1], 0x01);
    EXPECT_TRUE(ends_with(bytes, {0x38, 0x05})) << hex(bytes);  // field 7, then nothing
    EXPECT_EQ(protoc_decode(bytes), header("control.heartbeat"));
    // Encoding the same frame a second time must give identical bytes, so the output depends on
    // the frame alone.
    EXPECT_EQ(event(frame("control.heartbeat")), bytes);
}

// A payload without content still has to appear, because its tag tells the reader which event this
// is. Tags above field 15 take two bytes: field 19 with wire type 2 is 19 * 8 + 2 = 154, written
// as the varint 0x9a 0x01, and the closing 0x00 is the length of the empty message.
TEST(PlayerGameEvent, EmptyHintsAreWrittenWithLengthZero) {
    const auto friends = event(frame("friends.changed", R"("friends":{})"));
    EXPECT_TRUE(ends_with(friends, {0x38, 0x05, 0x9a, 0x01, 0x00})) << hex(friends);
    EXPECT_EQ(protoc_decode(friends), header("friends.changed") + "friends {\n}\n");
    // The array form of an empty record is accepted like the object form. The party tag is 18 * 8
    // + 2 = 146, hence 0x92 0x01.
    const auto party = event(frame("party.changed", R"("party":[])"));
    EXPECT_TRUE(ends_with(party, {0x92, 0x01, 0x00})) << hex(party);
    // Revision 0 is left out of the dm message, which leaves only tag 0x72 (field 14) and length
    // 0. With revision 5 the length becomes 2, for the inner pair 0x08 0x05.
    const auto dm = event(frame("dm.snapshot", R"("dm":{"revision":0})"));
    EXPECT_TRUE(ends_with(dm, {0x72, 0x00})) << hex(dm);
    const auto dm5 = event(frame("dm.snapshot", R"("dm":{"revision":5})"));
    EXPECT_TRUE(ends_with(dm5, {0x72, 0x02, 0x08, 0x05})) << hex(dm5);
}

// Fields here follow presence, not value. The first hint has no revision and prints none; the
// second has revision 0 and must still print it, unlike the dm revision, where zero disappears.
TEST(PlayerGameEvent, ChannelHintsWriteOnlyWhatIsPresent) {
    EXPECT_EQ(protoc_decode(event(frame("channel.closed", R"("channel":{"handleId":"h1","reason":"closed"})"))),
              header("channel.closed") + "channel {\n  handle_id: \"h1\"\n  reason: \"closed\"\n}\n");
    EXPECT_EQ(protoc_decode(event(frame("channel.changed", R"("channel":{"handleId":"h1","revision":0})"))),
              header("channel.changed") + "channel {\n  handle_id: \"h1\"\n  revision: 0\n}\n");
}

// A bare member without enclosing braces, because frame() takes the payload as text to place
// inside the frame. The adjacent literals join into one string.
constexpr std::string_view kLeave =
    R"("leaveCompletion":{"receipt":{"operationId":"op","sessionId":"s","connectionGeneration":2,)"
    R"("acceptedAt":"2024-05-01T08:00:00Z"},"completedAt":"2024-05-01T08:30:00Z","proof":"world_retired"})";

constexpr std::string_view kSparks =
    R"("sparksPurchase":{"requestId":"r1","gameId":"g1","version":2,"state":"purchased",)"
    R"("receipt":{"receiptId":"rc","completedAtUnixMsec":1700000000000,"sparksCredited":500,"provider":"google_play"}})";

TEST(PlayerGameEvent, LeavesAndSparksPurchasesTakeTheirOwnNumbers) {
    const auto leave = event(frame("session.leave_completed", kLeave));
    // Field 16 right after field 7: tag 0x82 0x01.
    const std::vector<std::uint8_t> after_header{0x38, 0x05, 0x82, 0x01};
    // Searched for rather than matched at the end, since the payload's length and content follow
    // the tag.
    EXPECT_NE(std::search(leave.begin(), leave.end(), after_header.begin(), after_header.end()), leave.end())
        << hex(leave);
    EXPECT_EQ(protoc_decode(leave), header("session.leave_completed") +
                                        "leave_completion {\n  receipt {\n    operation_id: \"op\"\n"
                                        "    session_id: \"s\"\n    connection_generation: 2\n"
                                        "    accepted_at: \"2024-05-01T08:00:00Z\"\n  }\n"
                                        "  completed_at: \"2024-05-01T08:30:00Z\"\n  proof: \"world_retired\"\n}\n");
    const auto sparks = event(frame("sparks_purchase.status", kSparks));
    // The same check for field 17: 17 * 8 + 2 = 138, written as 0x8a 0x01 straight after the
    // header's last field.
    const std::vector<std::uint8_t> sparks_tag{0x38, 0x05, 0x8a, 0x01};
    EXPECT_NE(std::search(sparks.begin(), sparks.end(), sparks_tag.begin(), sparks_tag.end()), sparks.end());
    // The encoder writes the state and provider as numbers; the enum names in the expected text
    // come from protoc looking those numbers up, so a wrong number would show as another name.
    EXPECT_EQ(protoc_decode(sparks),
              header("sparks_purchase.status") +
                  "sparks_purchase {\n  request_id: \"r1\"\n  game_id: \"g1\"\n  version: 2\n"
                  "  state: SPARKS_PURCHASE_STATE_PURCHASED\n  receipt {\n"
                  "    receipt_id: \"rc\"\n    completed_at_unix_msec: 1700000000000\n"
                  "    sparks_credited: 500\n    provider: PAYMENT_PROVIDER_GOOGLE_PLAY\n  }\n}\n");
}

TEST(PlayerGameEvent, PurchasesWriteStatesAsNumbersAndKeepAnEmptyErrorCode) {
    // totalSparks is 0 here and has no line in the expected text, as a plain zero is omitted. The
    // two owned item ids become two entries of one repeated field.
    const std::string purchased =
        R"("purchase":{"requestId":"r1","gameId":"g1","version":1,"state":"purchased","receipt":{"receiptId":"rc",)"
        R"("completedAtUnixMsec":5,"totalSparks":0,"items":[{"offerId":"o1","ownedItemIds":["i1","i2"]}]}})";
    EXPECT_EQ(protoc_decode(event(frame("purchase.status", purchased))),
              header("purchase.status") +
                  "purchase {\n  request_id: \"r1\"\n  game_id: \"g1\"\n  version: 1\n"
                  "  state: CHECKOUT_STATE_PURCHASED\n  receipt {\n    receipt_id: \"rc\"\n"
                  "    completed_at_unix_msec: 5\n    items {\n      offer_id: \"o1\"\n"
                  "      owned_item_ids: \"i1\"\n      owned_item_ids: \"i2\"\n    }\n  }\n}\n");
    // The array form lists the fields by position and may stop after the state, leaving receipt
    // and error code absent. The message then ends with version 1 (0x18 0x01) and state 5 (0x20
    // 0x05).
    const auto without = event(frame("purchase.status", R"("purchase":["r1","g1",1,"declined"])"));
    EXPECT_TRUE(ends_with(without, {0x18, 0x01, 0x20, 0x05})) << hex(without);
    // No check admits an empty code, so the encoder's rule is shown on a
    // frame made by hand: present and empty is written, with length 0.
    auto checked = parse_frame(frame("purchase.status", R"("purchase":["r1","g1",1,"declined",null,"denied"])"));
    ASSERT_TRUE(checked);
    // std::get throws if the parsed payload is of another type, so this also depends on the frame
    // type having selected CheckoutStatus.
    std::get<model::CheckoutStatus>(checked->payload).error_code = "";
    // The frame is moved into the encoder, so checked must not be read after this line.
    const auto with_empty = encode_game_event(std::move(*checked));
    EXPECT_TRUE(ends_with(with_empty, {0x20, 0x05, 0x32, 0x00})) << hex(with_empty);
    // The extra two bytes are the tag 0x32 (field 6) and its length 0. The purchase message grows
    // from 12 to 14 bytes, so its own length prefix stays a single byte and adds nothing to the
    // difference.
    EXPECT_EQ(with_empty.size(), without.size() + 2);
    EXPECT_NE(protoc_decode(with_empty).find("error_code: \"\"\n"), std::string::npos);
}

// One snapshot mixes object and array forms and must come out in the same layout for both. Zero
// and empty values drop out: matchId "" has no line in the reservation, and the rating [-1500,3,0]
// prints value and games but no version. The inventory version is the largest unsigned 64-bit
// number, which would not survive a trip through a signed or floating type.
TEST(PlayerGameEvent, SnapshotsAndJoinsMirrorTheirRecords) {
    const std::string snapshot =
        R"("snapshot":{"joins":[{"joinOperationId":"op1","targetKind":"queue","stage":"acceptance_required",)"
        R"("version":2,"queue":"ranked","acceptance":["p1",1,99,"pending"],)"
        R"("reservation":{"worldId":"w","sessionId":"s","matchId":"","region":"eu","connectionGeneration":1,"grantVersion":1}},)"
        R"({"joinOperationId":"op2","targetKind":"world","stage":"failed","version":1,"failure":{"code":"full","retryable":true}}],)"
        R"("ratings":[["ranked","elo",[-1500,3,0]]],"inventories":[{"inventoryId":"bag","version":18446744073709551615}]})";
    EXPECT_EQ(protoc_decode(event(frame("control.snapshot", snapshot))),
              header("control.snapshot") +
                  "snapshot {\n  joins {\n    join_operation_id: \"op1\"\n    target_kind: \"queue\"\n"
                  "    stage: \"acceptance_required\"\n    version: 2\n    queue: \"ranked\"\n    acceptance {\n"
                  "      proposal_id: \"p1\"\n      proposal_version: 1\n      accept_by_unix_msec: 99\n"
                  "      decision: \"pending\"\n    }\n    reservation {\n      world_id: \"w\"\n"
                  "      session_id: \"s\"\n      region: \"eu\"\n      connection_generation: 1\n"
                  "      grant_version: 1\n    }\n  }\n  joins {\n    join_operation_id: \"op2\"\n"
                  "    target_kind: \"world\"\n    stage: \"failed\"\n    version: 1\n    failure {\n"
                  "      code: \"full\"\n      retryable: true\n    }\n  }\n  ratings {\n    queue: \"ranked\"\n"
                  "    system: \"elo\"\n    current {\n      value: -1500\n      games: 3\n    }\n  }\n"
                  "  inventories {\n    inventory_id: \"bag\"\n    version: 18446744073709551615\n  }\n}\n");
}

// Negative numbers must come back with their sign, both inside the nested ratings and in delta:
// -14 minus -7 is -7. The before rating has zero games and version, so only its value is printed.
TEST(PlayerGameEvent, RatingsKeepSignedValues) {
    const std::string rating =
        R"("rating":{"matchId":"m","settlementId":"s","sessionId":"x","queue":"q","system":"elo",)"
        R"("before":[-7,0,0],"after":[-14,1,1],"delta":-7,"committedAtUnixMsec":1})";
    EXPECT_EQ(protoc_decode(event(frame("account.rating_committed.v1", rating))),
              header("account.rating_committed.v1") +
                  "rating {\n  match_id: \"m\"\n  settlement_id: \"s\"\n  session_id: \"x\"\n  queue: \"q\"\n"
                  "  system: \"elo\"\n  before {\n    value: -7\n  }\n  after {\n    value: -14\n    games: 1\n"
                  "    version: 1\n  }\n  delta: -7\n  committed_at_unix_msec: 1\n}\n");
}

TEST(PlayerGameEvent, RefusedFramesGiveTheirErrorAndNoBytes) {
    // A frame may carry only the payload that belongs to its type, so a second one is refused even
    // though each is an acceptable record alone.
    EXPECT_EQ(frame_to_game_event(frame("friends.changed", R"("friends":{},"party":{})")).error(), FrameError::Invalid);
    // One byte over the limit. The spaces hold no JSON either, so getting TooLarge shows that the
    // size decides before the content does.
    EXPECT_EQ(frame_to_game_event(std::string(kMaxFrameBytes + 1, ' ')).error(), FrameError::TooLarge);
    EXPECT_EQ(frame_to_game_event("").error(), FrameError::Malformed);
}

}  // namespace
}  // namespace vantor::player_events
