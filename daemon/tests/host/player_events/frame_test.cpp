// Frames read and checked: the line rule, the strict reading, the payload's
// type and its checks, each failure with its one-byte outcome.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "host/model/player_snapshot.h"
#include "host/player_events/build_frame.h"
#include "host/player_events/frame.h"
#include "host/player_events/support.h"
#include "json/codec.h"
#include "json/value.h"
#include "tests/support/temp_dir.h"

namespace vantor::player_events {
namespace {

using player_events_test::frame;
using E = FrameError;

// The outcome as a short word, so a table reads plainly.
std::string outcome(std::string_view text) {
    // The word depends only on whether the text was kept and on the error, so the payload of a
    // kept frame is checked in separate tests.
    auto parsed = parse_frame(text);
    if (parsed) return "ok";
    switch (parsed.error()) {
    case E::Malformed: return "malformed";
    case E::TooLarge: return "too_large";
    case E::Invalid: return "invalid";
    }
    // Reached only for an error outside the three above. It matches no expected word in this file,
    // so such an error fails the test that meets it.
    return "?";
}

// The header without "v", "type" and braces, so that a case can supply those two itself. Its
// values pass the header checks, which leaves the outcome to the members placed in front of it.
constexpr std::string_view kHeader =
    R"("cursor":"e1_5","playerId":"p1","hostRuntimeEpoch":"e1","occurredAtUnixMsec":1700000000000,"projectionVersion":5)";

// The given members come first and a comma follows them, so the argument must hold at least one
// member and no trailing comma.
std::string with_header(std::string_view members) {
    return "{" + std::string(members) + "," + std::string(kHeader) + "}";
}

// A join at stage "ready" together with its reservation. The optional members left out here, such
// as the queue, must read as absent and not as a failure.
constexpr std::string_view kJoin =
    R"("join":{"joinOperationId":"op1","targetKind":"world","stage":"ready","version":1,)"
    R"("reservation":{"worldId":"w1","sessionId":"s1","region":"eu","connectionGeneration":3,"grantVersion":1}})";

// Malformed means the text could not be read into a frame; invalid means it was read and then
// failed a check. With "v" as example, 2 is read and rejected as invalid, while 256, 1.0 and "1"
// cannot be read as that member at all. Likewise a purchase in state "refunded" is malformed
// because that state is unknown there, while "purchased" without a receipt is invalid because the
// state is known and a rule is broken.
TEST(PlayerEventFrame, OutcomesFollowTheFrameRules) {
    // Rows that test a payload use the helper's good header; rows that test the header spell the
    // whole text out. A frame may also be an array, with values by position: the seven header
    // values alone make a heartbeat, six are malformed, and payload slots follow in a fixed order,
    // with null for an absent one. Records inside a frame have the same two forms, so ["bag",3] is
    // an inventory with version 3.
    struct Case {
        std::string text;
        // One of the words that outcome returns. A misspelled word here is not caught by the
        // compiler but fails its row.
        const char* expected;
    };
    // Limits are tested from both sides. A channel revision may reach 9007199254740991 and a dm
    // revision 9223372036854775807; one more is invalid, not malformed, since the number still
    // fits the unsigned reading. A cursor may have 128 characters but not 129. Leave times are
    // compared as instants: accepted at 10:00 with offset +02:00 is 08:00 UTC, before the
    // completion at 08:30, although the text alone would sort the other way. Completion one second
    // before acceptance is invalid.
    const std::vector<Case> cases{
        // Heartbeats and the count of payloads.
        {frame("control.heartbeat"), "ok"},
        {frame("control.heartbeat", R"("snapshot":null)"), "ok"},
        {frame("control.heartbeat", R"("friends":{})"), "invalid"},
        {frame("friends.changed"), "invalid"},
        {frame("friends.changed", R"("friends":{})"), "ok"},
        {frame("friends.changed", R"("friends":[])"), "ok"},
        {frame("friends.changed", R"("friends":{},"party":{})"), "invalid"},
        {frame("friends.changed", R"("friends":{"a":1})"), "malformed"},
        {frame("friends.changed", R"("friends":[1])"), "malformed"},
        {frame("friends.changed", R"("friends":true)"), "malformed"},
        {frame("party.changed", R"("party":{})"), "ok"},
        {frame("party.changed", R"("friends":{})"), "invalid"},
        // The line rule.
        {frame("control.heartbeat") + "\n", "ok"},
        {frame("control.heartbeat") + "\r\n", "malformed"},
        {frame("control.heartbeat") + "\n\n", "malformed"},
        {R"({"v":1,)"
         "\n" +
             frame("control.heartbeat").substr(7),
         "malformed"},
        {frame("control.heartbeat") + "  \t", "ok"},
        {"\t " + frame("control.heartbeat"), "ok"},
        {"", "malformed"},
        {"\n", "malformed"},
        {"null", "malformed"},
        {R"("frame")", "malformed"},
        {frame("control.heartbeat") + " 1", "malformed"},
        // The strict reading.
        {frame("control.heartbeat", R"("extra":1)"), "malformed"},
        {frame("control.heartbeat", R"("cursor":"x")"), "malformed"},
        {frame("control.heartbeat", R"("snapshot":null,"snapshot":null)"), "malformed"},
        {R"({"v":1,"type":"control.heartbeat","playerId":"p1","hostRuntimeEpoch":"e1","occurredAtUnixMsec":1,"projectionVersion":1})",
         "malformed"},
        {with_header(R"("v":2,"type":"control.heartbeat")"), "invalid"},
        {with_header(R"("v":256,"type":"control.heartbeat")"), "malformed"},
        {with_header(R"("v":1.0,"type":"control.heartbeat")"), "malformed"},
        {with_header(R"("v":-0,"type":"control.heartbeat")"), "malformed"},
        {with_header(R"("v":"1","type":"control.heartbeat")"), "malformed"},
        {with_header(R"("V":1,"type":"control.heartbeat")"), "malformed"},
        {with_header(R"("v":1,"type":null)"), "malformed"},
        // Header values.
        {R"({"v":1,"type":"control.heartbeat","cursor":"c","playerId":"p1","hostRuntimeEpoch":"e1","occurredAtUnixMsec":0,"projectionVersion":1})",
         "invalid"},
        {R"({"v":1,"type":"control.heartbeat","cursor":"c","playerId":"p1","hostRuntimeEpoch":"e1","occurredAtUnixMsec":-5,"projectionVersion":1})",
         "invalid"},
        {R"({"v":1,"type":"control.heartbeat","cursor":"c","playerId":"p1","hostRuntimeEpoch":"e1","occurredAtUnixMsec":1.5,"projectionVersion":1})",
         "malformed"},
        {R"({"v":1,"type":"control.heartbeat","cursor":"c","playerId":"p1","hostRuntimeEpoch":"e1","occurredAtUnixMsec":1,"projectionVersion":0})",
         "invalid"},
        {R"({"v":1,"type":"control.heartbeat","cursor":"c","playerId":"p1","hostRuntimeEpoch":"e1","occurredAtUnixMsec":1,"projectionVersion":-1})",
         "malformed"},
        {R"({"v":1,"type":"control.heartbeat","cursor":"c","playerId":"p1","hostRuntimeEpoch":"e1","occurredAtUnixMsec":1,"projectionVersion":18446744073709551615})",
         "ok"},
        {R"({"v":1,"type":"control.heartbeat","cursor":"","playerId":"p1","hostRuntimeEpoch":"e1","occurredAtUnixMsec":1,"projectionVersion":1})",
         "invalid"},
        {R"({"v":1,"type":"control.heartbeat","cursor":"a b c","playerId":"p1","hostRuntimeEpoch":"e1","occurredAtUnixMsec":1,"projectionVersion":1})",
         "ok"},
        {R"({"v":1,"type":"control.heartbeat","cursor":")" + std::string(128, 'c') +
             R"(","playerId":"p1","hostRuntimeEpoch":"e1","occurredAtUnixMsec":1,"projectionVersion":1})",
         "ok"},
        {R"({"v":1,"type":"control.heartbeat","cursor":")" + std::string(129, 'c') +
             R"(","playerId":"p1","hostRuntimeEpoch":"e1","occurredAtUnixMsec":1,"projectionVersion":1})",
         "invalid"},
        {R"({"v":1,"type":"control.heartbeat","cursor":"c","playerId":"_p","hostRuntimeEpoch":"e1","occurredAtUnixMsec":1,"projectionVersion":1})",
         "invalid"},
        {R"({"v":1,"type":"control.heartbeat","cursor":"c","playerId":"-p","hostRuntimeEpoch":"e1","occurredAtUnixMsec":1,"projectionVersion":1})",
         "invalid"},
        {R"({"v":1,"type":"control.heartbeat","cursor":"c","playerId":"p 1","hostRuntimeEpoch":"e1","occurredAtUnixMsec":1,"projectionVersion":1})",
         "invalid"},
        {R"({"v":1,"type":"control.heartbeat","cursor":"c","playerId":")" + std::string(257, 'p') +
             R"(","hostRuntimeEpoch":"e1","occurredAtUnixMsec":1,"projectionVersion":1})",
         "invalid"},
        {R"({"v":1,"type":"control.heartbeat","cursor":"c","playerId":"Ab:c/d.e-f_9","hostRuntimeEpoch":"e1","occurredAtUnixMsec":1,"projectionVersion":1})",
         "ok"},
        {R"({"v":1,"type":"control.heartbeat","cursor":"c","playerId":"p","hostRuntimeEpoch":"e 1","occurredAtUnixMsec":1,"projectionVersion":1})",
         "invalid"},
        // The array form.
        {R"([1,"control.heartbeat","c","p1","e1",1,1])", "ok"},
        {R"([1,"control.heartbeat","c","p1","e1",1])", "malformed"},
        {R"([1,"control.heartbeat","c","p1","e1",1,1,null,null,null,null,null,null,null,null,null,null,null,null,null])",
         "malformed"},
        {R"([1,"friends.changed","c","p1","e1",1,1,null,null,null,null,null,null,null,null,null,null,null,{}])", "ok"},
        {R"([1,"dm.changed","c","p1","e1",1,1,null,null,null,null,null,null,null,null,[7]])", "ok"},
        // Hints.
        {frame("channel.snapshot", R"("channel":{"handleId":"h1","revision":9007199254740991})"), "ok"},
        {frame("channel.snapshot", R"("channel":{"handleId":"h1","revision":9007199254740992})"), "invalid"},
        {frame("channel.changed", R"("channel":{"handleId":"h1","revision":18446744073709551615})"), "invalid"},
        {frame("channel.changed", R"("channel":{"handleId":"h1"})"), "invalid"},
        {frame("channel.changed", R"("channel":{"handleId":"h1","revision":1,"reason":"closed"})"), "invalid"},
        {frame("channel.closed", R"("channel":{"handleId":"h1","reason":"closed"})"), "ok"},
        {frame("channel.closed", R"("channel":{"handleId":"h1","revision":1,"reason":"closed"})"), "invalid"},
        {frame("channel.closed", R"("channel":{"handleId":"h1","reason":"Closed"})"), "invalid"},
        {frame("channel.closed", R"("channel":["h1",null,"admission_ended"])"), "ok"},
        {frame("channel.closed", R"("channel":["h1"])"), "malformed"},
        {frame("channel.closed", R"("channel":["h1",1])"), "malformed"},
        {frame("channel.closed", R"("channel":["h1",null,"closed",1])"), "malformed"},
        {frame("channel.changed", R"("channel":{"handleId":"h1","revision":-0})"), "malformed"},
        {frame("channel.changed", R"("channel":{"handleId":"h1","revision":1e3})"), "malformed"},
        {frame("channel.changed", R"("channel":{"handleId":"h1","revision":"1"})"), "malformed"},
        {frame("dm.changed", R"("dm":{"revision":9223372036854775807})"), "ok"},
        {frame("dm.changed", R"("dm":{"revision":9223372036854775808})"), "invalid"},
        {frame("dm.snapshot", R"("dm":{"revision":1,"revision":1})"), "malformed"},
        {frame("dm.snapshot", R"("dm":{})"), "malformed"},
        {frame("control.resync_required", R"("resync":{"reason":"version_gap"})"), "ok"},
        {frame("control.resync_required", R"("resync":{"reason":"Version_gap"})"), "invalid"},
        {frame("control.resync_required", R"("resync":["generation_changed"])"), "ok"},
        // Payloads under their own type only.
        {frame("join.status", kJoin), "ok"},
        {frame("Join.status", kJoin), "invalid"},
        {frame("join.status ", kJoin), "invalid"},
        {frame("inventory.changed", kJoin), "invalid"},
        {frame("made.up", R"("friends":{})"), "invalid"},
        {frame("inventory.changed", R"("inventory":{"inventoryId":"bag","version":0})"), "invalid"},
        {frame("inventory.changed", R"("inventory":["bag",3])"), "ok"},
        {frame("inventory.changed", R"("inventory":{"inventoryId":"bag","version":-1})"), "malformed"},
        // Purchases: "refunded" is a Sparks state only.
        {frame("purchase.status", R"("purchase":{"requestId":"r1","gameId":"g1","version":1,"state":"pending"})"),
         "ok"},
        {frame("purchase.status", R"("purchase":{"requestId":"r1","gameId":"g1","version":1,"state":"refunded"})"),
         "malformed"},
        {frame("purchase.status", R"("purchase":{"requestId":"r1","gameId":"g1","version":1,"state":"purchased"})"),
         "invalid"},
        {frame(
             "purchase.status",
             R"("purchase":{"requestId":"r1","gameId":"g1","version":1,"state":"pending","receipt":null,"errorCode":null})"),
         "ok"},
        {frame(
             "purchase.status",
             R"("purchase":{"requestId":"r1","gameId":"g1","version":1,"state":"pending","receipt":null,"receipt":null})"),
         "malformed"},
        {frame("purchase.status", R"("purchase":["r1","g1",1,"pending"])"), "ok"},
        {frame("purchase.status", R"("purchase":["r1","g1",1])"), "malformed"},
        {frame("purchase.status", R"("purchase":["r1","g1",1,"pending",null,null,null])"), "malformed"},
        {frame("purchase.status", R"("purchase":{"requestId":"r1","gameId":"g1","version":2.0,"state":"pending"})"),
         "malformed"},
        {frame("purchase.status", R"("purchase":{"requestId":"r1","gameId":"g1","version":1,"state":{"pending":{}}})"),
         "malformed"},
        {frame("purchase.status",
               R"("purchase":{"requestId":"r1","gameId":"g1","version":1,"state":{"pending":null}})"),
         "ok"},
        {frame(
             "sparks_purchase.status",
             R"("sparksPurchase":{"requestId":"r1","gameId":"g1","version":1,"state":"refunded","errorCode":"full_refund",)"
             R"("receipt":{"receiptId":"rc","completedAtUnixMsec":1,"sparksCredited":5,"provider":{"apple":null}}})"),
         "ok"},
        {frame(
             "sparks_purchase.status",
             R"("sparksPurchase":{"requestId":"r1","gameId":"g1","version":1,"state":"refunded","errorCode":"full_refund",)"
             R"("receipt":{"receiptId":"rc","completedAtUnixMsec":1,"sparksCredited":5,"provider":"Apple"}})"),
         "malformed"},
        {frame(
             "sparks_purchase.status",
             R"("sparksPurchase":{"requestId":"r1","gameId":"g1","version":1,"state":"refunded","errorCode":"full_refund"})"),
         "invalid"},
        // A snapshot's bounds belong to its check, not its reader.
        {frame("control.snapshot", R"("snapshot":{"joins":[],"ratings":[],"inventories":[]})"), "ok"},
        {frame("control.snapshot", R"("snapshot":[[],[],[]])"), "ok"},
        {frame("control.snapshot", R"("snapshot":{"joins":[],"ratings":[]})"), "malformed"},
        {frame("control.snapshot", R"("snapshot":{"joins":[],"ratings":[],"inventories":[],"purchases":null})"),
         "malformed"},
        {frame("control.snapshot", R"("snapshot":{"joins":[],"joins":[],"ratings":[],"inventories":[]})"), "malformed"},
        {frame("control.snapshot",
               R"("snapshot":{"joins":[],"ratings":[],"inventories":[],"purchases":[["r1","g1",1,"pending"]]})"),
         "invalid"},
        // Leaves and ratings.
        {frame(
             "session.leave_completed",
             R"("leaveCompletion":{"receipt":{"operationId":"op","sessionId":"s","connectionGeneration":1,)"
             R"("acceptedAt":"2024-05-01T10:00:00+02:00"},"completedAt":"2024-05-01T08:30:00Z","proof":"complete_roster"})"),
         "ok"},
        {frame(
             "session.leave_completed",
             R"("leaveCompletion":{"receipt":["op","s",1,"2024-05-01T08:30:00Z"],"completedAt":"2024-05-01T08:29:59Z","proof":"complete_roster"})"),
         "invalid"},
        {frame(
             "account.rating_committed.v1",
             R"("rating":{"matchId":"m","settlementId":"s","sessionId":"x","queue":"q","system":"elo",)"
             R"("before":[1500,10,4],"after":{"value":1490,"games":11,"version":5},"delta":-10,"committedAtUnixMsec":1})"),
         "ok"},
        {frame("account.rating_committed.v1",
               R"("rating":{"matchId":"m","settlementId":"s","sessionId":"x","queue":"q","system":"elo",)"
               R"("before":[1500,10,4],"after":[1490,11,5],"delta":-10.0,"committedAtUnixMsec":1})"),
         "malformed"},
    };
    // The rows carry no names, so the frame's text is printed to show which one failed. EXPECT
    // lets the remaining rows run after a failure.
    for (const auto& c : cases) EXPECT_EQ(outcome(c.text), c.expected) << c.text;
}

// The order of tests matters for the answer: an oversized text must give "too_large" even when it
// would also fail the reading.
TEST(PlayerEventFrame, SizeIsTestedBeforeAnythingElse) {
    std::string text = frame("control.heartbeat");
    // Pads in front of the last character, the closing brace, where JSON ignores spaces. The
    // number of spaces is worked out from the length before the insertion, so a text of 150 bytes
    // gets the limit minus 150 and lands exactly on it.
    text.insert(text.size() - 1, kMaxFrameBytes - text.size(), ' ');
    // The checks below only mean something at the exact limit, so the test stops here if the
    // padding missed it.
    ASSERT_EQ(text.size(), kMaxFrameBytes);
    // The limit is inclusive: a frame of exactly this many bytes is kept.
    EXPECT_EQ(outcome(text), "ok");
    // One trailing newline is allowed by the line rule, but it counts toward the size, so it
    // pushes this otherwise good frame over the limit.
    EXPECT_EQ(outcome(text + "\n"), "too_large");
    // Newlines alone would be malformed if they were read. Getting "too_large" shows that the
    // length is tested first.
    EXPECT_EQ(outcome(std::string(kMaxFrameBytes + 1, '\n')), "too_large");
}

TEST(PlayerEventFrame, AKeptFrameHoldsItsPayloadAndHeader) {
    // The text is a temporary that is gone after this statement, so the strings read below must be
    // held by the parsed frame itself and not point into its input.
    auto parsed = parse_frame(frame("join.status", kJoin));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->type, "join.status");
    EXPECT_EQ(parsed->cursor, "e1_5");
    EXPECT_EQ(parsed->player_id, "p1");
    EXPECT_EQ(parsed->host_runtime_epoch, "e1");
    EXPECT_EQ(parsed->occurred_at_unix_msec, 1700000000000);
    EXPECT_EQ(parsed->projection_version, 5u);
    EXPECT_EQ(parsed->v, 1);
    // The payload is a variant whose alternative follows from the frame's type. Asking for the
    // wrong alternative throws, which the test framework reports as a failure.
    const auto& join = std::get<model::PlayerJoinStatus>(parsed->payload);
    EXPECT_EQ(join.reservation->connection_generation, 3u);
    // The input has no queue, and its absence reads as empty instead of refusing the frame.
    EXPECT_TRUE(join.queue.empty());
    // A frame without a payload still holds an alternative of its own, so code that visits the
    // variant needs no separate empty case.
    EXPECT_TRUE(std::holds_alternative<Heartbeat>(parse_frame(frame("control.heartbeat"))->payload));
    // The empty array is the positional form of a record without members and must give the same
    // alternative as the empty object.
    EXPECT_TRUE(
        std::holds_alternative<FriendsChanged>(parse_frame(frame("friends.changed", R"("friends":[])"))->payload));
    // A null revision counts as left out. That matters for a closed channel, where a revision with
    // a number makes the frame invalid.
    const auto hint =
        parse_frame(frame("channel.closed", R"("channel":{"handleId":"h1","revision":null,"reason":"closed"})"));
    ASSERT_TRUE(hint);
    // The extra parentheses keep the commas inside the braces from being taken as separators
    // between the macro's arguments.
    EXPECT_EQ(std::get<ChannelHint>(hint->payload), (ChannelHint{"h1", std::nullopt, "closed"}));
}

// The snapshot answer is read from a parsed value, where a repeated key
// keeps its last value; inside a frame the same object is refused.
TEST(PlayerEventFrame, ASnapshotRepeatingAKeyReadsOnTheValueRoadOnly) {
    // "joins" appears twice, first with one entry and then empty, so the number of joins read
    // tells which of the two was kept.
    const std::string snapshot =
        R"({"joins":[{"joinOperationId":"a","targetKind":"world","stage":"resolving","version":1}],"joins":[],"ratings":[],"inventories":[]})";
    // Parsing to a tree must succeed despite the repeated key; the difference between the two
    // roads starts here, before any snapshot rule applies.
    auto tree = json::parse_tree(snapshot);
    ASSERT_TRUE(tree);
    // The tree is moved into the reader and must not be used afterwards; the last check starts
    // again from the text.
    auto read = json::read_value<model::PlayerSnapshot>(std::move(*tree), json::kHostWireReading);
    ASSERT_TRUE(read) << read.error().message;
    // Empty means the second "joins" won. Had the first been kept, there would be one entry.
    EXPECT_TRUE(read->joins.empty());
    // The same characters, now as a member of a frame. The frame reader sees the repeat itself and
    // refuses it as malformed.
    EXPECT_EQ(outcome(frame("control.snapshot", "\"snapshot\":" + snapshot)), "malformed");
}

// Python's json, refusing repeated keys, and the frame reader agree on which
// texts of a corpus repeat a key somewhere.
TEST(PlayerEventFrame, RepeatedKeysAgreeWithPython) {
    // Three bodies repeat nothing: the friends one, the first snapshot and the first purchase. The
    // others repeat a key at different depths: the payload member itself (dm), a member of a
    // payload (inventories, handleId), and members of nested records or list entries (region,
    // games, offerId). A reader that checked only the outermost object would disagree with Python
    // on most of them.
    const std::vector<std::string> bodies{
        R"("friends":{})",
        R"("snapshot":{"joins":[],"ratings":[],"inventories":[]})",
        R"("snapshot":{"joins":[{"joinOperationId":"a","targetKind":"world","stage":"resolving","version":1,"version":1}],"ratings":[],"inventories":[]})",
        R"("snapshot":{"joins":[],"ratings":[{"queue":"q","system":"s","current":{"value":1,"games":1,"games":1,"version":1}}],"inventories":[]})",
        R"("snapshot":{"joins":[],"ratings":[],"inventories":[{"inventoryId":"a","version":1}],"inventories":[]})",
        R"("purchase":{"requestId":"r1","gameId":"g1","version":1,"state":"purchased","receipt":{"receiptId":"rc","completedAtUnixMsec":1,"totalSparks":1,"items":[{"offerId":"o","ownedItemIds":["i"]}]}})",
        R"("purchase":{"requestId":"r1","gameId":"g1","version":1,"state":"purchased","receipt":{"receiptId":"rc","completedAtUnixMsec":1,"totalSparks":1,"items":[{"offerId":"o","offerId":"o","ownedItemIds":["i"]}]}})",
        R"("join":{"joinOperationId":"op1","targetKind":"world","stage":"ready","version":1,"reservation":{"worldId":"w1","sessionId":"s1","region":"eu","region":"eu","connectionGeneration":3,"grantVersion":1}})",
        R"("dm":{"revision":1},"dm":{"revision":1})",
        R"("channel":{"handleId":"h","handleId":"h","revision":1})",
    };
    // Both readers get the texts from this one list, in this order, because their answers are
    // matched by position.
    std::vector<std::string> texts;
    for (const auto& body : bodies) texts.push_back(frame("x.y", body));
    const testing::TempDir peer;  // the peer's files go with it
    const std::string path = (peer.path() / "frames.txt").string();
    {
        // The enclosing block ends the stream's life, which flushes and closes the file. Without
        // it, Python could read a file whose last part is still in the buffer.
        std::ofstream out(path);
        // One text per line, which works because none of them contains a newline; the script
        // answers with one line for each.
        for (const auto& t : texts) out << t << '\n';
    }
    // The hook receives the key and value pairs of an object before they become a dict, which
    // would silently drop repeats, and it runs for nested objects too. For the keys handleId,
    // handleId, revision it finds three keys but a set of two, and raises. A text that is not JSON
    // at all also raises a ValueError and would print "repeated". The slice drops the empty piece
    // after the last newline.
    const std::string script =
        "import sys, json\n"
        "def pairs(items):\n"
        "    keys = [k for k, _ in items]\n"
        "    if len(keys) != len(set(keys)): raise ValueError('repeated')\n"
        "    return dict(items)\n"
        "for line in open(sys.argv[1]).read().split('\\n')[:-1]:\n"
        "    try:\n"
        "        json.loads(line, object_pairs_hook=pairs); print('unique')\n"
        "    except ValueError:\n"
        "        print('repeated')\n";
    const std::string script_path = (peer.path() / "frames.py").string();
    // The stream is a temporary, so the script is flushed and closed at the end of this statement,
    // before the next one runs it.
    std::ofstream(script_path) << script;
    std::istringstream lines(player_events_test::run(std::string(VANTOR_PYTHON) + " " + script_path + " " + path));
    for (const auto& text : texts) {
        // Declared anew for each text: if Python printed too few lines, or failed to start, the
        // string stays empty and equals neither word, so the comparison fails instead of reusing
        // an earlier answer.
        std::string python;
        std::getline(lines, python);
        // The type is unknown, so a readable frame is invalid: only a
        // repeated key makes it malformed.
        EXPECT_EQ(outcome(text) == "malformed" ? "repeated" : "unique", python) << text;
    }
}

}  // namespace
}  // namespace vantor::player_events

namespace vantor::player_projection {
namespace {

// The builder's result is compared as exact text, so the order of members is part of what is
// tested. Its errors are those of the frame reader.
TEST(PlayerEventFrameBuilder, WritesSortedMembersAndKeepsOnlyCheckedFrames) {
    // The cursor is not an argument: it joins the epoch and the version, so "e1" and 42 give
    // "e1_42". A heartbeat has no payload, and the text then has no payload member, not a null
    // one.
    EXPECT_EQ(build_frame("p1", "e1", 42, 1700000000000, "control.heartbeat", std::nullopt).value(),
              R"({"cursor":"e1_42","hostRuntimeEpoch":"e1","occurredAtUnixMsec":1700000000000,"playerId":"p1",)"
              R"("projectionVersion":42,"type":"control.heartbeat","v":1})");
    // The payload brings its own member name, which the builder does not derive from the type; the
    // two have to fit for the frame to be kept.
    auto friends =
        build_frame("p1", "e1", 1, 1, "friends.changed", FramePayload{"friends", json::Value(json::Object{})});
    ASSERT_TRUE(friends);
    EXPECT_NE(friends->find(R"("friends":{})"), std::string::npos);
    // A friends event without its payload is refused on building with the outcome that the reading
    // table gives for the same frame.
    EXPECT_EQ(build_frame("p1", "e1", 1, 1, "friends.changed", std::nullopt).error(),
              player_events::FrameError::Invalid);
    // Only the time differs in kind from the heartbeat built above: zero is not a valid moment, so
    // no frame comes out.
    EXPECT_EQ(build_frame("p1", "e1", 1, 0, "control.heartbeat", std::nullopt).error(),
              player_events::FrameError::Invalid);
    // A bare string cannot be read as an inventory record, so this fails in the reading and not in
    // a check, which is why the error differs from the two before it.
    EXPECT_EQ(build_frame("p1", "e1", 1, 1, "inventory.changed", FramePayload{"inventory", json::Value("bag")}).error(),
              player_events::FrameError::Malformed);
}

}  // namespace
}  // namespace vantor::player_projection
