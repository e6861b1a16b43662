// The player projection: a whole run from snapshot to snapshot, its frames
// beside Python's json.dumps of the expected objects, the size and count
// bounds, all-or-nothing realtime messages, held purchase outcomes, the
// watch flags and the top of the frame counter.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "host/player_events/frame.h"
#include "host/player_projection/event_feed.h"
#include "tests/support/peer_script.h"

namespace vantor::player_projection {
namespace {

using player_events::FrameError;

// Each projection built here belongs to this player and this game. Messages that name "player_2"
// or "game_2" are the refusal cases further down, so both constants must stay in step with the ids
// written into the JSON texts below.
constexpr std::string_view kPlayer = "player_1";
constexpr std::string_view kGame = "game_1";
// "desktop_" and 43 unpadded base64url characters, as the feed task makes it.
const std::string kEpoch = "desktop_abcdefghijklmnopqrstuvwxyzABCDEFGHIJ-_01234";
// This is 2024-05-01T08:30:00Z in milliseconds, the same moment as the "completedAt" texts below.
// A conversion from text to milliseconds can therefore be checked against this number.
constexpr std::int64_t kAt = 1714552200000;

// Keys out of order and a number past 2^63 on purpose.
const std::string kSnapshotValue =
    R"({"joins":[{"version":1,"stage":"ready","targetKind":"world","joinOperationId":"op1",)"
    R"("reservation":{"worldId":"w1","sessionId":"s1","region":"eu","grantVersion":1,"connectionGeneration":3}}],)"
    R"("ratings":[{"queue":"q","system":"elo","current":{"value":1500,"games":10,"version":4}}],)"
    R"("inventories":[{"version":18446744073709551615,"inventoryId":"bag"}]})";

// The value is spliced in as raw JSON, not quoted, so a test can pass "null" or an object with a
// list missing and still get a well-formed message around it.
std::string snapshot_message(std::string_view cursor = "c1", const std::string& value = kSnapshotValue) {
    return R"({"playerId":"player_1","gameId":"game_1","cursor":")" + std::string(cursor) + R"(","snapshot":)" + value +
           "}";
}

// This is the full quote as a purchase page carries it. Its frame keeps only the status: the game
// name, expiry, lines and outer total go, and the receipt's "completedAt" text becomes
// "completedAtUnixMsec".
const std::string kQuote =
    R"({"requestId":"req_1","gameId":"game_1","gameName":"Sky Farm","version":3,"state":"purchased",)"
    R"("expiresAt":"2030-01-01T00:00:00Z","lines":[{"offerId":"offer_a","itemId":"item_a","name":"Hat",)"
    R"("quantity":2,"unitSparks":50,"lineSparks":100}],"totalSparks":100,"receipt":{"receiptId":"rc_1",)"
    R"("completedAt":"2024-05-01T08:30:00Z","totalSparks":100,"items":[{"offerId":"offer_a","ownedItemIds":["own_1","own_2"]}]}})";
// The status form of that quote, written by hand.
const std::string kQuoteStatus =
    R"({"requestId":"req_1","gameId":"game_1","version":3,"state":"purchased","receipt":{"receiptId":"rc_1",)"
    R"("completedAtUnixMsec":1714552200000,"totalSparks":100,"items":[{"offerId":"offer_a","ownedItemIds":["own_1","own_2"]}]}})";

std::string page(const std::string& items, std::string_view next) {
    return R"({"items":[)" + items + R"(],"nextCursor":")" + std::string(next) + R"("})";
}

// One entry of an "events" list. The data is raw JSON, so a list, a wrong type or a bad field can
// be put in without further helpers.
struct Event {
    std::string type;
    std::string data;  // JSON text; empty: no "data" member
};

// Leaving "data" out differs from sending "{}": an "inventory.changed" without data is refused,
// while "party.changed" needs the empty object.
std::string event_text(const Event& e) {
    std::string text = R"({"type":")" + e.type + "\"";
    if (!e.data.empty()) text += R"(,"data":)" + e.data;
    return text + "}";
}

// Wraps the events in one "control.events" envelope in the order given. With no events the list is
// present but empty, which the projection accepts and which moves only the cursor.
std::string events_message(std::string_view cursor, const std::vector<Event>& events) {
    std::string text = R"({"type":"control.events","cursor":")" + std::string(cursor) + R"(","events":[)";
    for (std::size_t i = 0; i < events.size(); ++i) text += (i ? "," : "") + event_text(events[i]);
    return text + "]}";
}

// The keys are not in sorted order, in the reservation either, so the frame matches Python's
// sorted output only if nested objects are sorted too.
const Event kJoin{
    "join.status",
    R"({"joinOperationId":"op2","targetKind":"world","stage":"ready","version":2,)"
    R"("reservation":{"worldId":"w1","sessionId":"s2","region":"eu","connectionGeneration":4,"grantVersion":1}})"};
const Event kInventory{"inventory.changed", R"({"inventoryId":"bag","version":9})"};
// The numbers agree with one another: 1500 with a delta of -10 gives 1490, and games and version
// each go up by one.
const Event kRating{"account.rating_committed.v1",
                    R"({"matchId":"m","settlementId":"s","sessionId":"x","queue":"q","system":"elo",)"
                    R"("before":{"value":1500,"games":10,"version":4},"after":{"value":1490,"games":11,"version":5},)"
                    R"("delta":-10,"committedAtUnixMsec":1714552200000})"};
// "acceptedAt" carries a +02:00 offset, so it is 08:00 UTC, half an hour before "completedAt". The
// expected payload is this same text, so the offset must come through as written and not be turned
// into UTC or milliseconds.
const Event kLeave{
    "session.leave_completed",
    R"({"receipt":{"operationId":"op","sessionId":"s","connectionGeneration":1,)"
    R"("acceptedAt":"2024-05-01T10:00:00+02:00"},"completedAt":"2024-05-01T08:30:00Z","proof":"complete_roster"})"};
// A purchase still pending has no receipt, and its frame must not gain an empty one.
const Event kPending{"purchase.status", R"({"requestId":"req_2","gameId":"game_1","version":1,"state":"pending"})"};
// A refund carries both an error code and a receipt. All of its values are known ones, so it is
// framed; the held cases below change a single value of such a status.
const Event kSparks{
    "sparks_purchase.status",
    R"({"requestId":"spr_1","gameId":"game_1","version":2,"state":"refunded","errorCode":"full_refund",)"
    R"("receipt":{"receiptId":"rc","completedAtUnixMsec":1,"sparksCredited":5,"provider":"apple"}})"};
// The two events that depend on a watch flag carry nothing but an empty object. Data with a
// member, or a list in its place, makes the whole message fail.
const Event kParty{"party.changed", "{}"};
const Event kFriends{"friends.changed", "{}"};

// What Python expects of one frame: its header fields and the payload as
// the test wrote it.
struct Expected {
    std::string type;
    // Used twice in the frame: as "projectionVersion" and as the number after the underscore in
    // the frame's own cursor.
    std::uint64_t version;
    // The key under which the payload sits, such as "join" or "leaveCompletion". It is not derived
    // from the type: "session.leave_completed" uses "leaveCompletion".
    std::string member;   // empty: no payload
    std::string payload;  // JSON text
};

// Python builds each expected object from its parts and prints
// json.dumps(sort_keys=True, separators=(',', ':'), ensure_ascii=False).
std::vector<std::string> python_frames(const std::vector<Expected>& expected) {
    // The script reads one hex-coded JSON object per line and prints each frame as hex too, so
    // quotes, line breaks and non-ASCII text cannot disturb the line format. Python's integers
    // have no upper limit, so 18446744073709551615 survives the round trip exactly.
    static constexpr std::string_view kScript = R"(
import json, sys
for line in open(sys.argv[1]).read().split('\n'):
    if not line:
        continue
    e = json.loads(bytes.fromhex(line).decode('utf-8'))
    frame = {'v': 1, 'type': e['type'], 'cursor': e['epoch'] + '_' + str(e['version']),
             'playerId': e['player'], 'hostRuntimeEpoch': e['epoch'],
             'occurredAtUnixMsec': e['at'], 'projectionVersion': e['version']}
    if e['member']:
        frame[e['member']] = json.loads(e['payload'])
    text = json.dumps(frame, sort_keys=True, separators=(',', ':'), ensure_ascii=False)
    print(text.encode('utf-8').hex())
)";
    // Each payload is written as a JSON string inside the input object, and the script parses it a
    // second time with its own json.loads. Python thus reads the text the test wrote, not a form
    // already reordered or reformatted by the C++ side.
    std::vector<std::string> inputs;
    for (const auto& e : expected) {
        std::string payload;
        json::Value text(e.payload);
        json::write_value(payload, text);
        inputs.push_back(R"({"type":")" + e.type + R"(","version":)" + std::to_string(e.version) + R"(,"epoch":")" +
                         kEpoch + R"(","player":")" + std::string(kPlayer) + R"(","at":)" + std::to_string(kAt) +
                         R"(,"member":")" + e.member + R"(","payload":)" + payload + "}");
    }
    // One line comes back for each input, in the same order. The caller compares the counts before
    // it pairs the frames by index.
    return testing::run_peer(VANTOR_PYTHON, kScript, inputs, "frames.py");
}

// A projection that has seen no snapshot: its version is 0, it is not synced, and its first frame
// will be number 1.
PlayerProjection fresh() {
    auto created = PlayerProjection::create(kPlayer, kGame, kEpoch);
    EXPECT_TRUE(created);
    return std::move(*created);
}

// The projection shares ownership of the flag, so a test that never changes the flag need not keep
// a pointer of its own.
InterestFlag flag(bool on) { return std::make_shared<std::atomic<bool>>(on); }

// Synced with the purchase catch-up done.
PlayerProjection ready_projection() {
    // The result stands at cursor "c1" and version 1: the snapshot took the only number, and the
    // empty page built no frame. Tests that count versions rely on this start.
    auto p = fresh();
    EXPECT_TRUE(p.apply_snapshot(snapshot_message(), kAt));
    EXPECT_TRUE(p.apply_purchase_page("", page("", ""), kAt));
    EXPECT_TRUE(p.ready());
    return p;
}

// Reads the error of a step that must fail. If the step succeeded, the expectation has already
// failed and printed the first frame; the returned Malformed only avoids reading an error that
// isn't there.
FrameError error_of(const std::expected<ProjectionStep, FeedError>& r) {
    EXPECT_FALSE(r) << (r ? (r->frames.empty() ? std::string("no frames") : r->frames.front()) : "");
    return r ? FrameError::Malformed : r.error();
}

TEST(PlayerProjection, ARunFromSnapshotToSnapshotMatchesPython) {
    auto p = fresh();
    p.set_party_interest(flag(true));
    p.set_friends_interest(flag(false));
    std::vector<std::string> frames;
    std::vector<Expected> expected;
    // Gathers the frames of all steps in order. Since numbering starts at 1 and has no gaps, the
    // frame at index i carries version i + 1.
    auto take = [&](const ProjectionStep& step) {
        frames.insert(frames.end(), step.frames.begin(), step.frames.end());
    };

    // A snapshot sets the purchase cursor to an empty string, which is a value: it means the first
    // page is due. That differs from no cursor at all, the state after a resync.
    auto snap = p.apply_snapshot(snapshot_message(), kAt);
    ASSERT_TRUE(snap);
    take(*snap);
    expected.push_back({"control.snapshot", 1, "snapshot", kSnapshotValue});
    EXPECT_EQ(snap->cursor, "c1");
    EXPECT_EQ(snap->purchase_cursor, "");
    EXPECT_FALSE(snap->ready);
    // The catch-up comes first.
    EXPECT_EQ(error_of(p.heartbeat(kAt)), FrameError::Invalid);
    // Even an events message with no events is refused while the purchase catch-up is open, and so
    // is a page asked for with a cursor other than the current one. Neither spends a number: the
    // next frame is still 2.
    EXPECT_EQ(error_of(p.apply_realtime(events_message("c2", {}), kAt)), FrameError::Invalid);
    EXPECT_EQ(error_of(p.apply_purchase_page("p0", page("", ""), kAt)), FrameError::Invalid);

    // The step names the next cursor to fetch, "p2", and readiness waits until a page comes back
    // with an empty one.
    auto first_page = p.apply_purchase_page("", page(kQuote, "p2"), kAt);
    ASSERT_TRUE(first_page);
    take(*first_page);
    expected.push_back({"purchase.status", 2, "purchase", kQuoteStatus});
    EXPECT_EQ(first_page->purchase_cursor, "p2");
    EXPECT_FALSE(first_page->ready);
    // An empty page with an empty next cursor closes the catch-up. It builds no frame, so the
    // following event takes number 3.
    auto last_page = p.apply_purchase_page("p2", page("", ""), kAt);
    ASSERT_TRUE(last_page);
    EXPECT_TRUE(last_page->frames.empty());
    EXPECT_TRUE(last_page->ready);
    EXPECT_EQ(last_page->purchase_cursor, "");

    // Eight events give seven frames because the friends flag is off. The dropped event leaves no
    // hole: the party event is number 5 and the rating after it is number 6.
    auto events = p.apply_realtime(
        events_message("c2", {kJoin, kInventory, kParty, kFriends, kRating, kLeave, kPending, kSparks}), kAt);
    ASSERT_TRUE(events);
    take(*events);
    EXPECT_EQ(events->frames.size(), 7u);  // friends dropped
    expected.push_back({"join.status", 3, "join", kJoin.data});
    expected.push_back({"inventory.changed", 4, "inventory", kInventory.data});
    expected.push_back({"party.changed", 5, "party", "{}"});
    expected.push_back({"account.rating_committed.v1", 6, "rating", kRating.data});
    expected.push_back({"session.leave_completed", 7, "leaveCompletion", kLeave.data});
    expected.push_back({"purchase.status", 8, "purchase", kPending.data});
    expected.push_back({"sparks_purchase.status", 9, "sparksPurchase", kSparks.data});
    EXPECT_EQ(events->cursor, "c2");
    EXPECT_TRUE(events->ready);

    // This envelope has no cursor, so the stored "c2" stays. It turns into a heartbeat frame,
    // which has no payload member but does take a number.
    auto alive = p.apply_realtime(R"({"type":"control.alive"})", kAt);
    ASSERT_TRUE(alive);
    take(*alive);
    expected.push_back({"control.heartbeat", 10, "", ""});
    EXPECT_EQ(alive->cursor, "c2");

    // The cursor in this envelope is not taken. The step clears both the realtime and the purchase
    // cursor, yet still returns a frame, number 11, to tell the game about it.
    auto resync = p.apply_realtime(R"({"type":"control.resync_required","cursor":"ignored"})", kAt);
    ASSERT_TRUE(resync);
    take(*resync);
    expected.push_back({"control.resync_required", 11, "resync", R"({"reason":"generation_changed"})"});
    EXPECT_TRUE(resync->resync_required);
    EXPECT_FALSE(resync->ready);
    EXPECT_EQ(resync->cursor, "");
    EXPECT_EQ(resync->purchase_cursor, "");
    EXPECT_FALSE(p.synced());
    // No value at all, unlike the empty string after a snapshot. This is why the page with cursor
    // "" is refused a few lines below.
    EXPECT_FALSE(p.purchase_cursor());
    EXPECT_EQ(error_of(p.heartbeat(kAt)), FrameError::Invalid);
    EXPECT_EQ(error_of(p.apply_realtime(events_message("c3", {}), kAt)), FrameError::Invalid);
    EXPECT_EQ(error_of(p.apply_purchase_page("", page("", ""), kAt)), FrameError::Invalid);

    // A new snapshot is the way out of a resync. The numbering goes on at 12 and does not restart,
    // so a frame cursor of this epoch is not used twice.
    auto again = p.apply_snapshot(snapshot_message("c9"), kAt);
    ASSERT_TRUE(again);
    take(*again);
    expected.push_back({"control.snapshot", 12, "snapshot", kSnapshotValue});
    EXPECT_EQ(again->cursor, "c9");
    EXPECT_FALSE(again->resync_required);
    EXPECT_EQ(p.purchase_cursor(), std::optional<std::string>(""));

    // The frames are compared byte for byte, which covers key order, spacing and number format as
    // well as the values. The two size checks must stop the test first, because the loop indexes
    // both lists.
    const auto python = python_frames(expected);
    ASSERT_EQ(python.size(), expected.size());
    ASSERT_EQ(frames.size(), expected.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i], python[i]) << i;
        EXPECT_TRUE(player_events::parse_frame(frames[i])) << frames[i];
    }
    // The epoch of the feed task's form and the version make the cursor.
    auto parsed = player_events::parse_frame(frames[6]);
    // Index 6 is the seventh frame, the leave completion, so its cursor must end in "_7".
    ASSERT_TRUE(parsed);
    EXPECT_EQ(kEpoch.size(), 8u + 43u);
    EXPECT_EQ(parsed->cursor, kEpoch + "_7");
}

// A direct-message revision is framed only for a stream that asked for the
// game's messaging events; without it the message is taken and nothing shows.
TEST(PlayerProjection, DirectMessageRevisionsReachOnlyAStreamThatAskedForThem) {
    // The direct-message event comes first in its message and an ordinary event follows, so the
    // test shows that dropping the first does not stop the second.
    const Event dm{"dm.changed", R"({"revision":9})"};
    for (const bool asked : {false, true}) {
        SCOPED_TRACE(asked);
        auto p = ready_projection();
        // This interest is a plain bool, while the party and friends interests are shared flags
        // that can change later from outside.
        p.set_messaging_interest(asked);
        auto step = p.apply_realtime(events_message("c2", {dm, kInventory}), kAt);
        ASSERT_TRUE(step);
        // With the interest on there are two frames, with it off only the inventory frame. The
        // cursor reaches "c2" in both cases, so a dropped event is still consumed.
        ASSERT_EQ(step->frames.size(), asked ? 2u : 1u);
        EXPECT_EQ(step->cursor, "c2");
        if (asked) {
            EXPECT_NE(step->frames[0].find(R"("dm":{"revision":9})"), std::string::npos) << step->frames[0];
            EXPECT_NE(step->frames[0].find(R"("type":"dm.changed")"), std::string::npos) << step->frames[0];
        }
        EXPECT_NE(step->frames.back().find(R"("type":"inventory.changed")"), std::string::npos);
    }
    // Asked for, a revision the game cannot read refuses the whole message.
    auto p = ready_projection();
    // The revision is the string "9" and not the number 9. The refusal must leave the cursor at
    // "c1", where ready_projection put it.
    p.set_messaging_interest(true);
    EXPECT_EQ(error_of(p.apply_realtime(events_message("c2", {{"dm.changed", R"({"revision":"9"})"}}), kAt)),
              FrameError::Malformed);
    EXPECT_EQ(p.cursor(), "c1");
}

TEST(PlayerProjection, CreationChecksItsIdentifiers) {
    // 160 characters is the longest player id accepted, and 96 the longest epoch. The game id
    // shows that dot, colon, underscore and hyphen are allowed inside an id.
    const std::string long_id(160, 'a');
    EXPECT_TRUE(PlayerProjection::create(long_id, "g.1:x_y-z", std::string(96, '-')));
    // Each row breaks one rule: an empty part, one character too many (161 and 97), a leading
    // underscore, a slash, and a dot in the epoch, although a dot is allowed in the game id.
    const std::vector<std::array<std::string, 3>> bad{
        {"", "g", "e"}, {long_id + "a", "g", "e"},        {"_p", "g", "e"},  {"p", "g/1", "e"},
        {"p", "g", ""}, {"p", "g", std::string(97, 'e')}, {"p", "g", "e.1"},
    };
    for (const auto& [player, game, epoch] : bad) {
        auto created = PlayerProjection::create(player, game, epoch);
        ASSERT_FALSE(created) << player << " " << game << " " << epoch;
        EXPECT_EQ(created.error(), FrameError::Invalid);
    }
}

// A message padded with spaces to exactly `size` bytes.
std::string padded(std::string text, std::size_t size) {
    // The spaces go in just before the last character, the closing brace, so the text stays valid
    // JSON and only its length changes. The text must not be empty or longer than the size asked
    // for, since the unsigned difference would wrap.
    text.insert(text.size() - 1, size - text.size(), ' ');
    return text;
}

TEST(PlayerProjection, SizesAreTestedBeforeParsingAndAfterTheStateTest) {
    auto p = ready_projection();
    // The limit is 131,072 bytes, that is 128 * 1024, and a message of exactly that size must
    // pass.
    const std::string exact = padded(events_message("c2", {kInventory}), kMaxInputBytes);
    ASSERT_EQ(exact.size(), 131'072u);
    auto accepted = p.apply_realtime(exact, kAt);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->frames.size(), 1u);
    // One byte more is refused unread, even as garbage.
    EXPECT_EQ(error_of(p.apply_realtime(exact + " ", kAt)), FrameError::TooLarge);
    // A run of opening braces is not JSON, so an answer of TooLarge rather than Malformed proves
    // that the length is tested before the parser runs. The single brace two lines on gives
    // Malformed for contrast.
    EXPECT_EQ(error_of(p.apply_realtime(std::string(131'073, '{'), kAt)), FrameError::TooLarge);
    EXPECT_EQ(error_of(p.apply_snapshot(std::string(131'073, '{'), kAt)), FrameError::TooLarge);
    EXPECT_EQ(error_of(p.apply_realtime("{", kAt)), FrameError::Malformed);
    // The state test comes first.
    auto unsynced = fresh();
    // These inputs break two rules at once, the state and the size. Invalid shows which one is
    // tested first.
    EXPECT_EQ(error_of(unsynced.apply_realtime(exact + " ", kAt)), FrameError::Invalid);
    EXPECT_EQ(error_of(unsynced.apply_purchase_page("", std::string(131'073, '{'), kAt)), FrameError::Invalid);
    auto catching_up = fresh();
    ASSERT_TRUE(catching_up.apply_snapshot(snapshot_message(), kAt));
    // The oversized page leaves the purchase cursor at "", so the same projection can still take
    // the first page afterwards.
    EXPECT_EQ(error_of(catching_up.apply_purchase_page("", std::string(131'073, '{'), kAt)), FrameError::TooLarge);
    auto exact_page = catching_up.apply_purchase_page("", padded(page("", ""), 131'072), kAt);
    ASSERT_TRUE(exact_page);
    EXPECT_TRUE(exact_page->ready);
}

TEST(PlayerProjection, MessageShapesAndEventCounts) {
    auto p = ready_projection();
    const std::uint64_t before = p.projection_version();
    // 500 events is the most one message may hold. They are all the same event, and each still
    // gets its own frame and number: equal events are not merged.
    std::vector<Event> five_hundred(500, kInventory);
    auto full = p.apply_realtime(events_message("c500", five_hundred), kAt);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->frames.size(), 500u);
    EXPECT_EQ(p.projection_version(), before + 500);
    five_hundred.push_back(kInventory);
    // With 501 events the message is refused as a whole, not cut to the first 500, so the cursor
    // stays at "c500".
    EXPECT_EQ(error_of(p.apply_realtime(events_message("c501", five_hundred), kAt)), FrameError::Invalid);
    EXPECT_EQ(p.cursor(), "c500");

    // No "events": the cursor is taken, nothing is built.
    auto bare = p.apply_realtime(R"({"type":"control.ready","cursor":"c_2-x","extra":[1]})", kAt);
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->frames.empty());
    EXPECT_EQ(bare->cursor, "c_2-x");
    EXPECT_EQ(p.projection_version(), before + 500);

    // Malformed stands for text that is not one whole JSON value, or for a purchase status that
    // does not read as one. Invalid covers readable JSON that breaks a rule: a wrong type, a
    // cursor that is empty, has a dot or runs to 129 characters, or another game's id.
    const std::vector<std::pair<std::string, FrameError>> refused{
        {R"({"cursor":"c"})", FrameError::Invalid},
        {R"({"type":1,"cursor":"c"})", FrameError::Invalid},
        {R"({"type":"control.other","cursor":"c"})", FrameError::Invalid},
        {R"({"type":"control.events"})", FrameError::Invalid},
        {R"({"type":"control.events","cursor":""})", FrameError::Invalid},
        {R"({"type":"control.events","cursor":"c.1"})", FrameError::Invalid},
        {R"({"type":"control.events","cursor":")" + std::string(129, 'c') + R"("})", FrameError::Invalid},
        {R"({"type":"control.events","cursor":"c","events":{}})", FrameError::Invalid},
        {R"({"type":"control.events","cursor":"c","events":null})", FrameError::Invalid},
        {R"([1])", FrameError::Invalid},
        {R"({"type":"control.events"} x)", FrameError::Malformed},
        {events_message("c", {{"unknown.type", "{}"}}), FrameError::Invalid},
        {events_message("c", {{"inventory.changed", ""}}), FrameError::Invalid},
        {R"({"type":"control.events","cursor":"c","events":[1]})", FrameError::Invalid},
        {events_message("c", {{"friends.changed", R"({"a":1})"}}), FrameError::Invalid},
        {events_message("c", {{"party.changed", "[]"}}), FrameError::Invalid},
        // The frame's own check: a version of zero.
        {events_message("c", {{"inventory.changed", R"({"inventoryId":"bag","version":0})"}}), FrameError::Invalid},
        {events_message("c", {{"purchase.status", R"({"requestId":"r","gameId":"game_1","version":1})"}}),
         FrameError::Malformed},
        {events_message("c",
                        {{"purchase.status", R"({"requestId":"r","gameId":"game_2","version":1,"state":"pending"})"}}),
         FrameError::Invalid},
        {events_message(
             "c", {{"sparks_purchase.status", R"({"requestId":"r","gameId":"game_2","version":1,"state":"pending"})"}}),
         FrameError::Invalid},
    };
    // Equality with this copy covers the whole state, so a refused message that moved the version
    // or a cursor would show here. As nothing changes, every row starts from the same state.
    const PlayerProjection kept = p;
    for (const auto& [message, code] : refused) {
        EXPECT_EQ(error_of(p.apply_realtime(message, kAt)), code) << message;
        EXPECT_EQ(p, kept) << message;
    }
}

TEST(PlayerProjection, ABadThirdEventChangesNothing) {
    auto p = ready_projection();
    ASSERT_TRUE(p.apply_realtime(events_message("c2", {kJoin}), kAt));
    const PlayerProjection kept = p;
    // The friends row is refused although no friends flag is set, so the data is checked before
    // the interest. The second row has an unknown state, but its request id starts with an
    // underscore, so it cannot be held and must fail.
    const std::vector<Event> bad_third{
        {"inventory.changed", R"({"inventoryId":"_bag","version":1})"},
        {"purchase.status", R"({"requestId":"_r","gameId":"game_1","version":1,"state":"chargeback_review"})"},
        {"friends.changed", R"({"x":{}})"},
        {"join.status", R"({"joinOperationId":"op"})"},
        {"nothing", "{}"},
    };
    for (const auto& third : bad_third) {
        // By the time the third event fails, the first has already passed. Its frame and number
        // must be given up with the rest, which is why the comparison covers the whole projection.
        auto r = p.apply_realtime(events_message("c3", {kInventory, kParty, third, kRating}), kAt);
        EXPECT_FALSE(r) << third.data;
        EXPECT_EQ(p, kept) << third.data;
        EXPECT_EQ(p.cursor(), "c2");
        EXPECT_EQ(p.projection_version(), kept.projection_version());
    }
    // The same message with a good third event is taken whole.
    auto good = p.apply_realtime(events_message("c3", {kInventory, kParty, kInventory, kRating}), kAt);
    ASSERT_TRUE(good);
    EXPECT_EQ(good->frames.size(), 3u);  // party not watched
    EXPECT_EQ(p.projection_version(), kept.projection_version() + 3);
}

TEST(PlayerProjection, UnknownPurchaseValuesAreHeldNotShown) {
    auto p = ready_projection();
    // Friends are watched so that one ordinary event in the mix yields a frame. The single frame
    // and single number below belong to it; the four held events take none.
    p.set_friends_interest(flag(true));
    const auto version = p.projection_version();
    const Event chargeback{"purchase.status",
                           R"({"requestId":"req_9","gameId":"game_1","version":4,"state":"chargeback_review"})"};
    // The state is a known one here; the unknown value is the provider inside the receipt, so that
    // is the field reported.
    const Event new_provider{
        "sparks_purchase.status",
        R"({"requestId":"spr_2","gameId":"game_1","version":5,"state":"purchased",)"
        R"("receipt":{"receiptId":"rc","completedAtUnixMsec":1,"sparksCredited":5,"provider":"paypal"}})"};
    // The error code is a number where text is expected. It is held as the text "42" and not
    // refused as malformed.
    const Event numeric_code{
        "sparks_purchase.status",
        R"({"requestId":"spr_3","gameId":"game_1","version":6,"state":"declined","errorCode":42,)"
        R"("receipt":{"receiptId":"rc","completedAtUnixMsec":1,"sparksCredited":5,"provider":"apple"}})"};
    const Event numeric_state{"purchase.status", R"({"requestId":"req_8","gameId":"game_1","version":7,"state":-3})"};
    auto step =
        p.apply_realtime(events_message("c2", {chargeback, kFriends, new_provider, numeric_code, numeric_state}), kAt);
    ASSERT_TRUE(step);
    EXPECT_EQ(step->frames.size(), 1u);
    EXPECT_EQ(p.projection_version(), version + 1);
    // Held outcomes come in the order of the events. Each gives the request id, the unknown value
    // as text, the event type, the field it was found in and the purchase version.
    EXPECT_EQ(step->held_outcomes, (std::vector<HeldPurchaseOutcome>{
                                       {"req_9", "chargeback_review", "purchase.status", "state", 4},
                                       {"spr_2", "paypal", "sparks_purchase.status", "provider", 5},
                                       {"spr_3", "42", "sparks_purchase.status", "errorCode", 6},
                                       {"req_8", "-3", "purchase.status", "state", 7},
                                   }));

    // A capitalised state is no candidate: it fails to read as a status.
    EXPECT_EQ(error_of(p.apply_realtime(
                  events_message("c3", {{"purchase.status",
                                         R"({"requestId":"req_9","gameId":"game_1","version":4,"state":"Pending"})"}}),
                  kAt)),
              FrameError::Malformed);
    // A held candidate must still name its request, game and version.
    const std::vector<std::string> unnamed{
        R"({"requestId":"req_9","gameId":"game_1","version":0,"state":"chargeback_review"})",
        R"({"requestId":"_req","gameId":"game_1","version":4,"state":"chargeback_review"})",
        R"({"gameId":"game_1","version":4,"state":"chargeback_review"})",
        R"({"requestId":"req_9","gameId":"game_2","version":4,"state":"chargeback_review"})",
        R"({"requestId":"req_9","gameId":"game_1","version":9007199254740992,"state":"chargeback_review"})",
        R"({"requestId":"req_9","gameId":"game_1","version":4.0,"state":"chargeback_review"})",
    };
    // 9007199254740992 is 2^53, one past the largest integer a double can hold together with all
    // smaller ones, and 4.0 is refused although it equals 4. A candidate that fails here is an
    // error for the whole message, so the cursor stays at "c2".
    for (const auto& data : unnamed) {
        EXPECT_EQ(error_of(p.apply_realtime(events_message("c3", {{"purchase.status", data}}), kAt)),
                  FrameError::Invalid)
            << data;
    }
    EXPECT_EQ(p.cursor(), "c2");

    // A purchase page's item is held the same way and still moves the cursor.
    auto catching_up = fresh();
    ASSERT_TRUE(catching_up.apply_snapshot(snapshot_message(), kAt));
    // State 99 is a number and the quote lacks most of its other members, yet the item is held and
    // not refused as malformed.
    auto held_page = catching_up.apply_purchase_page(
        "", page(R"({"requestId":"req_5","gameId":"game_1","version":2,"state":99,"lines":[]})", "p1"), kAt);
    ASSERT_TRUE(held_page);
    EXPECT_TRUE(held_page->frames.empty());
    EXPECT_EQ(held_page->held_outcomes,
              (std::vector<HeldPurchaseOutcome>{{"req_5", "99", "purchase.status", "state", 2}}));
    EXPECT_EQ(held_page->purchase_cursor, "p1");
}

TEST(PlayerProjection, PurchasePagesEdges) {
    auto p = fresh();
    ASSERT_TRUE(p.apply_snapshot(snapshot_message(), kAt));
    // The rows cover an empty page that claims a successor, one quote twice in a page, a cursor of
    // 2049 bytes, and control characters from both ranges, U+001F and U+0085. Missing or extra
    // members are Malformed, not Invalid.
    const std::vector<std::pair<std::string, FrameError>> refused{
        {page("", "p1"), FrameError::Invalid},  // a next cursor with no item
        {page(kQuote + "," + kQuote, ""), FrameError::Invalid},
        {page(kQuote, std::string(2049, 'n')), FrameError::Invalid},
        {page(kQuote, "a\\u0085b"), FrameError::Invalid},
        {page(kQuote, "a\\u001fb"), FrameError::Invalid},
        {R"({"items":[]})", FrameError::Malformed},
        {R"({"items":[],"nextCursor":"","more":1})", FrameError::Malformed},
        {page(R"({"requestId":"req_1"})", ""), FrameError::Malformed},
        // A quote of another game.
        {page(std::string(kQuote).replace(kQuote.find("game_1"), 6, "game_2"), ""), FrameError::Invalid},
    };
    const PlayerProjection kept = p;
    for (const auto& [text, code] : refused) {
        EXPECT_EQ(error_of(p.apply_purchase_page("", text, kAt)), code) << text;
        EXPECT_EQ(p.purchase_cursor(), std::optional<std::string>(""));
    }
    EXPECT_EQ(p, kept);
    // A next cursor of 2048 bytes is the longest accepted. This page also shows that the refusals
    // above left the projection ready for its first page.
    ASSERT_TRUE(p.apply_purchase_page("", page(kQuote, std::string(2048, 'n')), kAt));
    // The next page must be fetched with that cursor, and may not repeat it.
    EXPECT_EQ(error_of(p.apply_purchase_page("", page("", ""), kAt)), FrameError::Invalid);
    // A page whose next cursor equals the one it was fetched with would make the catch-up ask for
    // the same page forever.
    EXPECT_EQ(error_of(p.apply_purchase_page(std::string(2048, 'n'), page(kQuote, std::string(2048, 'n')), kAt)),
              FrameError::Invalid);
    // The same quote was framed on the previous page and is framed again here: repeats are refused
    // within one page, not across pages.
    auto done = p.apply_purchase_page(std::string(2048, 'n'), page(kQuote, ""), kAt);
    ASSERT_TRUE(done);
    EXPECT_TRUE(done->ready);
    EXPECT_EQ(done->frames.size(), 1u);
    // Only a snapshot starts another catch-up.
    EXPECT_EQ(error_of(p.apply_purchase_page("", page("", ""), kAt)), FrameError::Invalid);
}

TEST(PlayerProjection, SnapshotEdges) {
    auto p = fresh();
    // The checks cover the envelope (cursor form, player, exact members) as well as the snapshot
    // inside it, which must have all three lists and no repeated inventory id.
    const std::vector<std::pair<std::string, FrameError>> refused{
        {snapshot_message("c.1"), FrameError::Invalid},
        {snapshot_message(std::string(129, 'c')), FrameError::Invalid},
        {R"({"playerId":"player_2","gameId":"game_1","cursor":"c","snapshot":)" + kSnapshotValue + "}",
         FrameError::Invalid},
        {R"({"playerId":"player_1","gameId":"game_1","cursor":"c"})", FrameError::Malformed},
        {R"({"playerId":"player_1","gameId":"game_1","cursor":"c","snapshot":{},"x":1})", FrameError::Malformed},
        {snapshot_message("c", "null"), FrameError::Malformed},
        {snapshot_message("c", R"({"joins":[],"ratings":[]})"), FrameError::Malformed},
        // Two entries for one inventory.
        {snapshot_message("c", R"({"joins":[],"ratings":[],"inventories":[{"inventoryId":"a","version":1},)"
                               R"({"inventoryId":"a","version":2}]})"),
         FrameError::Invalid},
    };
    for (const auto& [text, code] : refused) EXPECT_EQ(error_of(p.apply_snapshot(text, kAt)), code) << text;
    // None of the refusals took a number, in contrast to the oversized frame at the end of this
    // test.
    EXPECT_EQ(p.projection_version(), 0u);
    EXPECT_FALSE(p.synced());

    // A snapshot message may be larger than a frame: the frame is refused and
    // its number spent. Lists at their bounds with 256-byte names.
    auto token = [](std::string prefix, int i) {
        prefix += std::to_string(i) + "_";
        prefix.resize(256, 'x');
        return prefix;
    };
    std::string joins, ratings, inventories;
    // 16 joins with three long names each come to roughly 15,000 bytes.
    for (int i = 0; i < 16; ++i) {
        joins += (i ? "," : "") + std::string(R"({"joinOperationId":")") + token("op", i) +
                 R"(","targetKind":"world","stage":"ready","version":1,"reservation":{"worldId":")" + token("w", i) +
                 R"(","sessionId":")" + token("s", i) +
                 R"(","region":"eu","connectionGeneration":3,"grantVersion":1}})";
    }
    // 64 ratings and 64 inventories add roughly 55,000 bytes, which brings the message to about
    // 70,000: too much for a frame, but well under the input limit.
    for (int i = 0; i < 64; ++i) {
        ratings += (i ? "," : "") + std::string(R"({"queue":")") + token("q", i) + R"(","system":")" + token("sys", i) +
                   R"(","current":{"value":1,"games":1,"version":1}})";
        inventories += (i ? "," : "") + std::string(R"({"inventoryId":")") + token("bag", i) + R"(","version":1})";
    }
    const std::string big = snapshot_message(
        "c", R"({"joins":[)" + joins + R"(],"ratings":[)" + ratings + R"(],"inventories":[)" + inventories + "]}");
    // These two checks guard the test itself. If either limit moved past this size, the TooLarge
    // below would come from the wrong test or not at all.
    ASSERT_GT(big.size(), player_events::kMaxFrameBytes);
    ASSERT_LE(big.size(), kMaxInputBytes);
    EXPECT_EQ(error_of(p.apply_snapshot(big, kAt)), FrameError::TooLarge);
    // The version is 1 though no frame came out, and the projection is still not synced. The next
    // frame would be number 2.
    EXPECT_EQ(p.projection_version(), 1u);
    EXPECT_FALSE(p.synced());
}

TEST(PlayerProjection, WatchFlagsAreReadAsEachEventArrives) {
    auto p = ready_projection();
    // The test keeps its own pointers so that it can flip the flags while the projection holds
    // them, and can count the owners later.
    const auto party = std::make_shared<std::atomic<bool>>(false);
    const auto friends = std::make_shared<std::atomic<bool>>(false);
    p.set_party_interest(party);
    p.set_friends_interest(friends);
    // The message holds party twice and friends once, so the result tells which flags were on: 2
    // for party, 1 for friends, 3 for both. 99 stands for a refused message. Reusing cursor "c" on
    // each call is accepted.
    auto count = [&] {
        auto r = p.apply_realtime(events_message("c", {kParty, kFriends, kParty}), kAt);
        EXPECT_TRUE(r);
        return r ? r->frames.size() : 99u;
    };
    const auto version = p.projection_version();
    EXPECT_EQ(count(), 0u);
    EXPECT_EQ(p.projection_version(), version);  // dropped events take no number
    // No setter is called again: the new value is picked up through the shared flag at the next
    // message.
    party->store(true);
    EXPECT_EQ(count(), 2u);
    friends->store(true);
    EXPECT_EQ(count(), 3u);
    party->store(false);
    EXPECT_EQ(count(), 1u);
    // Replacing a flag lets go of the old one.
    p.set_friends_interest(nullptr);
    EXPECT_EQ(friends.use_count(), 1);
    EXPECT_EQ(count(), 0u);

    // The feed's names attach the same flags.
    auto feed = event_feed::new_feed_state(kPlayer, kGame, kEpoch);
    ASSERT_TRUE(feed);
    // At this point party is off and friends is on, so the single friends frame below shows that
    // with_consent attaches the friends flag and that the two were not swapped.
    auto state = event_feed::with_consent(event_feed::with_party(std::move(*feed), party), friends);
    ASSERT_TRUE(event_feed::apply_snapshot(state, snapshot_message(), kAt));
    ASSERT_TRUE(event_feed::apply_purchase_page(state, "", page("", ""), kAt));
    auto out = event_feed::apply_realtime_frame(state, events_message("c", {kParty, kFriends}), kAt);
    ASSERT_TRUE(out);
    ASSERT_EQ(out->frames.size(), 1u);
    EXPECT_NE(out->frames[0].find(R"("friends":{})"), std::string::npos);
    EXPECT_TRUE(event_feed::heartbeat(state, kAt));
}

TEST(PlayerProjection, TheTopOfTheCounterStopsEveryFrame) {
    constexpr auto kTop = std::numeric_limits<std::uint64_t>::max();
    auto p = ready_projection();
    // The argument is the last number taken, so the next frame gets the highest 64-bit value. It
    // must be printed in full, which a signed or floating-point number could not do.
    p.resume_numbering_after(kTop - 1);
    auto last = p.heartbeat(kAt);
    ASSERT_TRUE(last);
    EXPECT_NE(last->frames[0].find(R"("projectionVersion":18446744073709551615)"), std::string::npos);
    // The counter must not wrap to 0, because a repeated number would give a frame cursor that was
    // already used. A step that needs a number fails instead and leaves its state alone.
    EXPECT_EQ(error_of(p.heartbeat(kAt)), FrameError::Invalid);
    EXPECT_EQ(error_of(p.apply_realtime(events_message("c2", {kInventory}), kAt)), FrameError::Invalid);
    EXPECT_EQ(p.cursor(), "c1");
    // An events message without events builds nothing, so it passes.
    EXPECT_TRUE(p.apply_realtime(events_message("c2", {}), kAt));
    // The failed snapshot does not replace the old state, so the projection remains ready.
    EXPECT_EQ(error_of(p.apply_snapshot(snapshot_message(), kAt)), FrameError::Invalid);
    EXPECT_TRUE(p.ready());
    // A resync resets before its frame fails.
    EXPECT_EQ(error_of(p.resync(kAt)), FrameError::Invalid);
    EXPECT_FALSE(p.synced());
    EXPECT_EQ(p.projection_version(), kTop);

    auto paging = fresh();
    ASSERT_TRUE(paging.apply_snapshot(snapshot_message(), kAt));
    // Set after the snapshot, since the snapshot itself needs a number. The page holds a quote to
    // be framed, so it fails, and the purchase cursor must stay at "" and not pass over that
    // quote.
    paging.resume_numbering_after(kTop);
    EXPECT_EQ(error_of(paging.apply_purchase_page("", page(kQuote, ""), kAt)), FrameError::Invalid);
    EXPECT_EQ(paging.purchase_cursor(), std::optional<std::string>(""));
}

}  // namespace
}  // namespace vantor::player_projection
