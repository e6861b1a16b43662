// A hosted game's player-events stream through the real daemon, signed in on
// the stand-in: a Python game on its AF_UNIX socket asks for GET /v1/events,
// reads the stream to its end and asks again; the stand-in serves the
// snapshot, the purchase pages, the authorisation and the scripted realtime
// WebSocket. Deadlines run at a tenth of their length.

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "json/codec.h"
#include "library/journal.h"
#include "tests/support/base64.h"
#include "tests/support/eventually.h"
#include "tests/support/files.h"
#include "tests/support/hosted_asker.h"
#include "tests/support/live_daemon.h"
#include "tests/support/peer_script.h"
#include "tests/support/platform_standin.h"
#include "tests/support/temp_dir.h"

namespace vantor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::LiveDaemon;

// The tests compare these bytes exactly and cut them off by length before decoding, so a header
// that is added, reordered or respelled in the daemon makes decoded() return no events at all.
// There is no Content-Length: the body ends when the connection closes, which is also what ends
// the script's recv loop.
constexpr std::string_view kHead =
    "HTTP/1.1 200 OK\r\nContent-Type: application/protobuf\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";

// The game sends each of `before` (hex) on a connection of its own and
// prints its answer, then asks for `streams` streams one after another, each
// written out whole once it ended (or, hanging up, once its first bytes
// came, a second before the next: a new stream would stop the one before it
// silently), then waits to be stopped. Once a stream has brought a
// "dm.changed" event, each of `during` is sent and answered likewise beside
// it.
std::string game_script(int streams, const std::vector<std::string>& before = {}, bool hang_up = false,
                        const std::string& path = "/v1/events", const std::vector<std::string>& during = {}) {
    // Gives the items of a Python list, each in quotes with a comma after it, so two requests
    // become 'aa','bb', and none leaves the list empty. The text is hex and so needs no escaping.
    const auto list = [](const std::vector<std::string>& hex) {
        std::string out;
        for (const auto& request : hex) out += "'" + request + "',";
        return out;
    };
    // The prefixes answer=, chunk= and stream= are what the tests look for in the game's log, so
    // both sides must change together. Everything read goes out as hex, which keeps each record on
    // one line. The search for dm.changed runs over all of `got`, so a name split between two
    // reads is still found. The thread is handed the `during` list before the name is bound to an
    // empty one: it sends the full list, and later chunks start no second thread.
    return "#!/usr/bin/python3\nimport os, socket, sys, threading, time\n"
           "def ask(requests):\n"
           "    for request in requests:\n"
           "        s = socket.socket(socket.AF_UNIX)\n        s.connect(os.environ['VANTOR_PLAYER_HOST_SOCKET'])\n"
           "        s.sendall(bytes.fromhex(request))\n        got = b''\n        while chunk := s.recv(65536):\n"
           "            got += chunk\n"
           "        sys.stdout.write('answer=' + got.hex() + '\\n')\n        sys.stdout.flush()\n"
           "ask([" +
           list(before) + "])\nduring = [" + list(during) +
           "]\n"
           "for _ in range(" +
           std::to_string(streams) +
           "):\n"
           "    s = socket.socket(socket.AF_UNIX)\n    s.connect(os.environ['VANTOR_PLAYER_HOST_SOCKET'])\n"
           "    s.sendall(b'GET " +
           path +
           " HTTP/1.1\\r\\nHost: game\\r\\nAccept: application/protobuf\\r\\n\\r\\n')\n"
           "    got = b''\n    while chunk := s.recv(65536):\n        got += chunk\n"
           "        sys.stdout.write('chunk=' + chunk.hex() + '\\n')\n        sys.stdout.flush()\n"
           "        if during and b'dm.changed' in got:\n"
           "            threading.Thread(target=ask, args=(during,)).start()\n            during = []\n" +
           (hang_up ? "        break\n    s.close()\n    time.sleep(1)\n" : "") +
           "    print('stream=' + got.hex(), flush=True)\ntime.sleep(300)\n";
}

// Splits a body into messages, each preceded by its length as a base-128 varint, lowest seven bits
// first. The bytes ac 02 give 0x2c | (2 << 7) = 44 + 256 = 300, so the next 300 bytes are one
// message. An empty body gives no messages.
std::vector<std::string> varint_messages(std::string_view body) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < body.size()) {
        std::uint64_t size = 0;
        // The bound is tested here too, because a body read in the middle of a stream may stop
        // inside a length; the loop then goes on with the bits it has.
        for (int shift = 0; at < body.size(); shift += 7) {
            const auto byte = static_cast<unsigned char>(body[at++]);
            size |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
            if (byte < 0x80) break;
        }
        // substr takes what is left when the body is shorter than the length says, so a message
        // cut off at the end comes out short instead of throwing. Adding the full length then
        // moves `at` past the end and stops the outer loop.
        out.emplace_back(body.substr(at, size));
        at += size;
    }
    return out;
}

// The payload is a bare JSON member such as "partyChanged": {} without braces around it, and must
// not be empty, since a comma stands before it. Both arguments are pasted in unescaped. Every
// envelope has the same eventId, so the numbers that tell events apart on the game's side cannot
// come from here.
std::string envelope(const std::string& type, const std::string& payload) {
    return R"({"eventId": "e", "type": ")" + type + R"(", "occurredAt": "2024-05-01T00:00:00Z", )" + payload + "}";
}

class PlayerEventsStream : public ::testing::Test {
protected:
    PlayerEventsStream() : standin_({"--player-events-time-scale", "0.1"}) {}

    void SetUp() override {
        data_ = home_.path() / "data";
        daemon_.emplace(standin_, data_);
        // The session is seeded before the daemon starts, so it comes up with a player already
        // known. The id is kept because snapshots must name this player: one that names another
        // ends the stream at the stage snapshot_scope.
        player_ = daemon_->seed_session().user_id;
        ASSERT_TRUE(daemon_->start_signed_in());
        daemon_->watch_library();
    }

    // The player-state snapshot of the event-feed fixtures, for this player
    // and game.
    std::string snapshot(const std::string& game) const {
        // The inventory version is 2^64 - 1, the largest unsigned 64-bit value. It is written as a
        // string because a reader that holds JSON numbers as doubles would round it, and a test
        // checks that it reaches the game digit for digit. The cursor c0 differs from the c1 of
        // the realtime frames, so the authenticate frame shows which of the two was used.
        return R"({"playerId": ")" + player_ + R"(", "gameId": ")" + game + R"(", "cursor": "c0",
            "snapshot": {
              "joins": [{"joinOperationId": "op1", "targetKind": "queue", "stage": "reserving", "version": "3",
                         "queue": "ranked", "start": {"attempt": 1, "region": "eu-west", "reason": "first"}}],
              "ratings": [{"queue": "ranked", "system": "elo", "current": {"value": "-20", "games": "4", "version": "2"}}],
              "inventories": [{"inventoryId": "bag", "version": "18446744073709551615"}]}})";
    }
    std::string pages(const std::string& game) const {
        // Two pages with one purchase each, so the daemon has to follow page-2 to find the second
        // one. One is purchased with a receipt and the other declined with an error code, and each
        // becomes a purchase.status event of its own. The purchase_scope case searches this text
        // for "gameId": "<game>", so the spacing after the colon matters.
        return R"([{"items": [{"requestId": "r1", "gameId": ")" + game +
               R"(", "gameName": "G", "version": "2", "state": "CHECKOUT_STATE_PURCHASED",
                "expiresAt": "2030-01-01T00:00:00Z", "totalSparks": "5",
                "lines": [{"offerId": "o1", "itemId": "i1", "name": "Hat", "quantity": "1", "unitSparks": "5", "lineSparks": "5"}],
                "receipt": {"receiptId": "rc1", "completedAt": "2024-05-01T08:30:00Z", "totalSparks": "5",
                            "items": [{"offerId": "o1", "ownedItemIds": ["i1"]}]}}],
              "nextCursor": "page-2"},
             {"items": [{"requestId": "r2", "gameId": ")" +
               game + R"(", "gameName": "G", "version": "1", "state": "CHECKOUT_STATE_DECLINED",
                "expiresAt": "2030-01-01T00:00:00Z", "totalSparks": "5",
                "lines": [{"offerId": "o1", "itemId": "i1", "name": "Hat", "quantity": "1", "unitSparks": "5", "lineSparks": "5"}], "errorCode": "denied"}], "nextCursor": ""}])";
    }
    void fixture(const std::string& game, const std::optional<std::string>& snapshot_json,
                 const std::string& pages_json) {
        if (!snapshot_json) return;
        standin_.call(
            "POST", "/player-events",
            R"({"game": ")" + game + R"(", "snapshot": )" + *snapshot_json + R"(, "pages": )" + pages_json + "}");
    }
    void realtime(const std::string& config) {
        // A failed ASSERT in a helper leaves only the helper: the test is marked as failed but
        // runs on. The config names no game, so it stands for whichever game plays next.
        ASSERT_FALSE(standin_.call("POST", "/social/realtime", config).empty());
    }
    json::Value realtime_log() { return json::parse_content(standin_.call("GET", "/social/realtime/log", "")).value(); }
    // The logged frames of the game's connections: the signed-in daemon's
    // social session may have a connection of its own to the same endpoint,
    // whose "authenticate" carries a social capability.
    static std::vector<const json::Value*> game_frames(const json::Value& log) {
        std::set<std::string> game_connections;
        // These point into `log`, so the caller has to keep the log in a variable for as long as
        // it uses the frames; passing realtime_log() directly would leave them dangling.
        std::vector<const json::Value*> frames;
        for (const auto& event : log.find("events")->as_array()) {
            if (LiveDaemon::text_of(&event, "kind") != "frame") continue;
            const std::string connection = json::to_text(*event.find("connection"));
            // The connection is noted before the lookup below, so the authenticate frame itself is
            // the first one kept. This goes by the order of the log: a frame logged before its
            // connection's authenticate is left out.
            if (LiveDaemon::text_of(&event, "type") == "authenticate" &&
                LiveDaemon::text_of(&event, "capability").starts_with("game-cap-"))
                game_connections.insert(connection);
            if (game_connections.contains(connection)) frames.push_back(&event);
        }
        return frames;
    }

    // Installs the game and plays it; the streams it read, once `streams`
    // have ended (or after the limit).
    std::vector<std::string> play(const std::string& game, int streams, std::chrono::milliseconds limit = 30s,
                                  const std::vector<std::string>& before = {}, bool hang_up = false,
                                  const std::string& path = "/v1/events", const std::vector<std::string>& during = {}) {
        // The Python source goes through json::to_text, which turns its quotes, backslashes and
        // newlines into a valid JSON string. The game id and the origin are pasted in as they are.
        auto script = json::parse_content(
            standin_.call("POST", "/store/release/script",
                          R"({"game":")" + game + R"(","kind":"program","origin":")" + standin_.origin() +
                              R"(","files":{"app/events.py":)" +
                              json::to_text(json::Value(game_script(streams, before, hang_up, path, during))) +
                              R"(},"executable":"app/events.py"})"));
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function has one
        // to return. After a failure here the later steps still run, and the caller's check on the
        // number of streams fails as well.
        EXPECT_TRUE(script && script->find("offer"));
        EXPECT_EQ(problem_of(
                      daemon_->request(R"({"install":{"game_id":")" + game + R"(","title":"Events","artwork":null}})")),
                  "");
        // The wait also ends on failed and paused, so an install that goes wrong shows up at the
        // next line instead of using up the whole wait.
        auto installed = daemon_->until_status(game, {"complete", "failed", "paused"});
        EXPECT_TRUE(installed && LiveDaemon::text_of(&*installed, "status") == "complete");
        EXPECT_EQ(problem_of(act(game, "play")), "");
        return until_streams(game, streams, limit);
    }
    std::vector<std::string> until_streams(const std::string& game, std::size_t streams,
                                           std::chrono::milliseconds limit) {
        std::vector<std::string> out;
        // The limit counts the sleeps alone, so 2s means a hundred rounds and the real wait is a
        // little longer. Each round reads the whole log again, which is why `out` is cleared
        // first; otherwise the streams of earlier rounds would be counted twice. Fewer than
        // `streams` may come back, and the callers check the size.
        for (auto waited = 0ms; waited < limit && out.size() < streams; waited += 20ms) {
            std::this_thread::sleep_for(20ms);
            out.clear();
            std::istringstream lines(testing::read_file(game_log(game)));
            for (std::string line; std::getline(lines, line);)
                if (line.starts_with("stream=")) out.push_back(testing::from_hex(line.substr(7)));
        }
        return out;
    }
    // What the game has read so far, over all its streams.
    std::string chunks(const std::string& game) const {
        // Unlike the stream= lines, which are written once a stream has ended, the chunk= lines
        // are there while it still runs. Joined in order they give the bytes read so far, and the
        // last message among them may be incomplete.
        std::string out;
        std::istringstream lines(testing::read_file(game_log(game)));
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with("chunk=")) out += testing::from_hex(line.substr(6));
        return out;
    }
    void stop(const std::string& game) {
        EXPECT_EQ(problem_of(act(game, "stop")), "");
        // Waiting for idle keeps one case's launch from running into the next, as the tests with
        // several cases play their games one after another on the same daemon.
        daemon_->until(
            game, [](const json::Value& item) { return LiveDaemon::text_of(&item, "launch") == "idle"; }, 30s);
    }
    json::Value act(const std::string& game, const std::string& action) {
        return daemon_->request(R"({"download":{"game_id":")" + game + R"(","action":")" + action + R"("}})");
    }
    static std::string problem_of(const json::Value& answer) {
        // The kind is checked before find, as an answer need not be an object. An answer without a
        // problem, or with one that is not a string, gives the empty text that the callers take
        // for success.
        const json::Value* problem = answer.kind() == json::Kind::object ? answer.find("problem") : nullptr;
        return problem && problem->kind() == json::Kind::string ? problem->as_string() : "";
    }
    fs::path game_log(const std::string& game) const { return data_ / "logs" / (library::record_key(game) + ".log"); }
    std::vector<std::string> events(const std::string& event, const std::string& game) const {
        std::vector<std::string> out;
        std::istringstream lines(testing::read_file(data_ / "diagnostics" / "helper.log"));
        // The spaces around the event make it match as a whole word, so a longer event name that
        // merely contains it does not count.
        for (std::string line; std::getline(lines, line);)
            if (line.find(" " + event + " ") != std::string::npos && line.find("game=" + game) != std::string::npos)
                out.push_back(line);
        return out;
    }
    // The closed lines of the game, waited for.
    std::vector<std::string> closed(const std::string& game, std::size_t count = 1) {
        // Waits at most 250 rounds of 20 ms, about 5 s, and then returns whatever is there. That
        // may be fewer or more lines than `count`, so callers assert the exact size.
        for (int i = 0; i < 250 && events("player_events_closed", game).size() < count; ++i)
            std::this_thread::sleep_for(20ms);
        return events("player_events_closed", game);
    }
    std::string decode(const std::string& message) {
        const fs::path file = data_ / "event.bin";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before protoc reads it. Each call overwrites the same file.
        std::ofstream(file, std::ios::binary) << message;
        return testing::shell_output(
            "protoc --decode=vantor.platform.v1.PlayerEvent --proto_path=" + std::string(VANTOR_SOURCE_DIR) +
            "/daemon/src/platform_protocol player_event.proto < " + file.string());
    }
    // The body's events as protoc reads them.
    std::vector<std::string> decoded(const std::string& stream) {
        std::vector<std::string> out;
        // An empty result can mean a wrong head as well as a right head with no events behind it.
        // Tests that index into the result therefore check its size first.
        if (!stream.starts_with(kHead)) return out;
        for (const auto& message : varint_messages(std::string_view(stream).substr(kHead.size())))
            out.push_back(decode(message));
        return out;
    }
    static std::string type_of(const std::string& event) {
        const auto at = event.find("type: \"");
        if (at == std::string::npos) return "";
        // The 7 is the length of the text searched for, up to and including the opening quote.
        // With type: "join.status" at position 0, the name starts at 7 and the closing quote is at
        // 18, so 18 - 0 - 7 = 11 characters are taken.
        return event.substr(at + 7, event.find('"', at + 7) - at - 7);
    }

    testing::TempDir home_;
    testing::PlatformStandIn standin_;
    fs::path data_;
    std::optional<LiveDaemon> daemon_;
    std::string player_;
};

std::string field_of(const std::string& line, const std::string& name) {
    // The leading space keeps a name from matching the tail of a longer one. In "x stage=connect"
    // the match is at 1 and the value starts at 1 + 5 + 2 = 8.
    const auto at = line.find(" " + name + "=");
    if (at == std::string::npos) return "";
    const auto start = at + name.size() + 2;
    // For the last field of a line there is no further space: find returns npos, the count becomes
    // huge, and substr stops at the end of the line.
    return line.substr(start, line.find(' ', start) - start);
}

TEST_F(PlayerEventsStream, TheGameReadsTheHeadSnapshotPurchasePagesAndRealtimeEventsInOrder) {
    const std::string game = "game_events";
    fixture(game, snapshot(game), pages(game));
    // Five events go in and three should come out. The receipt's acceptedAt is written with an
    // offset: 10:00 at +02:00 is 08:00 UTC, half an hour before completedAt.
    const std::string events_frame =
        R"({"frame": {"type": "control.events", "cursor": "c1", "events": [)" +
        envelope("join.status", R"("joinStatus": {"joinOperationId": "op1", "targetKind": "world", "stage": "ready",
            "version": "4", "reservation": {"worldId": "w1", "sessionId": "s1", "region": "eu",
            "connectionGeneration": "7", "grantVersion": "1"}})") +
        // The game has asked for no party or friends page: those changes stay out.
        "," + envelope("party.changed", R"("partyChanged": {})") + "," +
        envelope("friends.changed", R"("friendsChanged": {})") + "," +
        envelope("inventory.changed", R"("inventoryRevision": {"inventoryId": "bag", "version": "2"})") + "," +
        envelope("session.leave_completed", R"("leaveCompletion": {"receipt": {"operationId": "lv1", "sessionId": "s1",
            "connectionGeneration": "7", "acceptedAt": "2024-05-01T10:00:00+02:00"},
            "completedAt": "2024-05-01T08:30:00Z", "proof": "complete_roster"})") +
        "]}}";
    // The alive frame reaches the game as the control.heartbeat that closes the expected list, and
    // the close then ends the stream so that the script can write it out.
    realtime(R"({"default": {"onAuthenticate": [)" + events_frame +
             R"(, {"delayMs": 50}, {"frame": {"type": "control.alive", "cursor": "c1"}}, {"delayMs": 50},
               {"close": true}]}})");
    const auto streams = play(game, 1);
    ASSERT_EQ(streams.size(), 1u);
    const auto events = decoded(streams[0]);
    std::vector<std::string> types;
    for (const auto& event : events) types.push_back(type_of(event));
    EXPECT_EQ(types, (std::vector<std::string>{"control.snapshot", "purchase.status", "purchase.status", "join.status",
                                               "inventory.changed", "session.leave_completed", "control.heartbeat"}));
    for (std::size_t i = 0; i < events.size(); ++i) {
        // The number must be followed by the closing quote and a newline, so _1 does not match
        // _10. Numbering has no gaps although two events were held back: join.status is 4 and
        // inventory.changed, two places further on in the frame, is 5.
        EXPECT_NE(events[i].find("_" + std::to_string(i + 1) + "\"\n"), std::string::npos) << events[i];
        EXPECT_NE(events[i].find("cursor: \"desktop_"), std::string::npos) << events[i];
        EXPECT_NE(events[i].find("player_id: \"" + player_ + "\""), std::string::npos) << events[i];
    }
    // The list comparison above is an EXPECT and lets the test run on, so this guards the fixed
    // indexes below.
    ASSERT_EQ(events.size(), 7u);
    EXPECT_NE(events[0].find("inventory_id: \"bag\"\n    version: 18446744073709551615"), std::string::npos);
    EXPECT_NE(events[1].find("state: CHECKOUT_STATE_PURCHASED"), std::string::npos);
    EXPECT_NE(events[2].find("error_code: \"denied\""), std::string::npos);
    EXPECT_NE(events[5].find("proof: \"complete_roster\""), std::string::npos);
    // protoc prints a nested message in braces, so their absence shows that the heartbeat carries
    // plain fields and no payload.
    EXPECT_EQ(events[6].find('{'), std::string::npos);

    // The pages: no cursor pair first, then "cursor" last.
    const auto queries = json::parse_content(standin_.call("GET", "/player-events/log", "")).value();
    EXPECT_EQ(json::to_text(*queries.find("pageQueries")),
              R"(["state=unacknowledged&limit=1","state=unacknowledged&limit=1&cursor=page-2"])");
    // Authenticated with the snapshot's cursor, the five base topics and, as
    // the signed-in daemon's social service hands the host its party and
    // consent presenters, the party's and the friends' changes.
    const auto log = realtime_log();
    ASSERT_EQ(log.find("gameAuthorizations")->as_array().size(), 1u);
    EXPECT_EQ(LiveDaemon::text_of(&log.find("gameAuthorizations")->as_array()[0], "gameId"), game);
    const auto frames = game_frames(log);
    ASSERT_EQ(frames.size(), 1u) << json::to_text(log);
    const json::Value* authenticate = frames[0];
    EXPECT_EQ(LiveDaemon::text_of(authenticate, "type"), "authenticate");
    EXPECT_EQ(LiveDaemon::text_of(authenticate, "capability"), "game-cap-1");
    EXPECT_EQ(LiveDaemon::text_of(authenticate, "cursor"), "c0");
    EXPECT_EQ(
        json::to_text(*authenticate->find("topics")),
        R"(["join.status","account.rating_committed.v1","inventory.changed","purchase.status","session.leave_completed",)"
        R"("party.changed","friends.changed"])");
    const auto lines = closed(game);
    ASSERT_EQ(lines.size(), 1u);
    // A close frame from the platform counts as an unexpected frame. The stage upstream_closed
    // belongs to the script step "end", as the fault cases below show.
    EXPECT_EQ(field_of(lines[0], "stage"), "unexpected_frame");
    EXPECT_EQ(field_of(lines[0], "code"), "unavailable");
    // Here `events` is the local list of decoded events, so the method of the same name needs
    // this->.
    EXPECT_EQ(this->events("player_events_ready", game).size(), 1u);
    stop(game);
}

// A stream that asks for channel and messaging events gets the host's
// "channel.snapshot" and "channel.closed", whether the channel was opened
// and closed before the stream (they follow its snapshot and purchases) or
// while it is live (they come as they happen), the snapshot's cursor the one
// the open answer named; and the platform's direct-message revisions.
TEST_F(PlayerEventsStream, ChannelAndMessagingEventsReachTheStreamThatAsksForThem) {
    const std::string files = "requests.proto messaging.proto";
    // The join goes first in both cases, so the answers in the game's log come in a fixed order:
    // join, open, close. The check on answers[1] further down rests on that.
    const std::string join =
        testing::operation_request("join_world", "JoinWorldRequest", "world_id: \"w-1\"", "key-join", files);
    // The close request is written before the open has been answered, so it has to know the handle
    // in advance: channel_1, the first channel of a newly launched game. This is why each case
    // plays a game of its own.
    const std::vector<std::string> channel_ops = {
        testing::operation_request("open_world_channel", "ChannelOpenRequest", "channel_key: \"lobby\"", "k1", files),
        testing::operation_request("close_world_channel", "ChannelHandleRequest", "handle_id: \"channel_1\"", "k2",
                                   files)};
    struct Case {
        std::string game;
        bool live;  // the channel opens and closes once the stream has its first realtime event
        std::vector<std::string> types;
    } cases[] = {
        {"game_channels_before",
         false,
         {"control.snapshot", "purchase.status", "purchase.status", "channel.snapshot", "channel.closed",
          "dm.changed"}},
        {"game_channels_live",
         true,
         {"control.snapshot", "purchase.status", "purchase.status", "dm.changed", "channel.snapshot",
          "channel.closed"}},
    };
    standin_.call("POST", "/channels/fixture", R"({"file":"default"})");
    // In the live case dm.changed is what makes the game send its open and close requests. The 300
    // ms before the next frame keep the stream open while they are answered, so that their events
    // can still come before the final heartbeat.
    realtime(R"({"default": {"onAuthenticate": [{"frame": {"type": "control.events", "cursor": "c1", "events": [)" +
             envelope("dm.changed", R"("messagingRevision": {"revision": "9"})") +
             R"(]}}, {"delayMs": 300}, {"frame": {"type": "control.alive", "cursor": "c1"}}, {"delayMs": 50},
               {"close": true}]}})");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.game);
        fixture(c.game, snapshot(c.game), pages(c.game));
        testing::script_world_join(standin_, c.game);
        std::vector<std::string> before{join};
        if (!c.live) before.insert(before.end(), channel_ops.begin(), channel_ops.end());
        // The query asks for both kinds of event. When the channel requests have already gone out
        // in `before`, the list for during the stream is empty and the script starts no thread.
        const auto streams = play(c.game, 1, 30s, before, false, "/v1/events?channels=1&messaging=1",
                                  c.live ? channel_ops : std::vector<std::string>{});
        ASSERT_EQ(streams.size(), 1u);
        const auto all = decoded(streams[0]);
        // Keep-alive frames may come between; the last one ends the stream.
        std::vector<std::string> events;
        std::vector<std::string> types;
        for (const auto& event : all) {
            if (type_of(event) == "control.heartbeat") continue;
            events.push_back(event);
            types.push_back(type_of(event));
        }
        ASSERT_FALSE(all.empty());
        EXPECT_EQ(type_of(all.back()), "control.heartbeat");
        ASSERT_EQ(types, c.types);
        // The live stream has the snapshot, two purchases and dm.changed in front, so the
        // channel's snapshot is at 4. Otherwise it follows the purchases directly at 3, and
        // dm.changed moves to the end at 5.
        const std::size_t opened_at = c.live ? 4 : 3;
        const std::string& snapshot_event = events[opened_at];
        EXPECT_NE(snapshot_event.find("handle_id: \"channel_1\""), std::string::npos) << snapshot_event;
        EXPECT_NE(snapshot_event.find("revision: 7"), std::string::npos) << snapshot_event;
        EXPECT_NE(events[opened_at + 1].find("reason: \"closed\""), std::string::npos) << events[opened_at + 1];
        EXPECT_NE(events[c.live ? 3 : 5].find("revision: 9"), std::string::npos);

        // The open answer's snapshot cursor is the snapshot event's.
        std::vector<std::string> answers;
        std::istringstream lines(testing::read_file(game_log(c.game)));
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with("answer=")) answers.push_back(testing::from_hex(line.substr(7)));
        ASSERT_EQ(answers.size(), 3u);
        const std::string opened =
            testing::decoded_body(data_ / "answer.bin", answers[1], "WorldChannelOpened", "host.proto messaging.proto");
        const auto at = opened.find("cursor: \"");
        ASSERT_NE(at, std::string::npos) << opened;
        const std::string cursor = opened.substr(at + 9, opened.find('"', at + 9) - at - 9);
        EXPECT_TRUE(cursor.starts_with("desktop_") && cursor.ends_with("_1")) << cursor;
        // Comparing positions is stricter than finding the cursor somewhere: for an event that
        // prints a cursor, the two are equal only if the first one it prints is the one from the
        // answer.
        EXPECT_EQ(snapshot_event.find("cursor: \""), snapshot_event.find("cursor: \"" + cursor + "\""))
            << snapshot_event;
        stop(c.game);
    }

    // The realtime connections were asked for the direct messages too.
    const auto log = realtime_log();
    const auto frames = game_frames(log);
    // One authenticate for each of the two games. The log covers the whole test, so it is read
    // once, after both have played.
    ASSERT_EQ(frames.size(), 2u);
    for (const auto* frame : frames)
        EXPECT_EQ(json::to_text(*frame->find("topics")),
                  R"(["join.status","account.rating_committed.v1","inventory.changed","purchase.status",)"
                  R"("session.leave_completed","party.changed","friends.changed","dm.changed"])");
}

// Every stand-in script or fault that ends a stream, each with its one
// closed line; the game's connection closes and it reads the head first.
// A party operation switches the host's party watch on: from then on the
// party's changes reach the game; the friends' stay out until a friends page.
TEST_F(PlayerEventsStream, APartyOperationLetsThePartysChangesThrough) {
    const std::string game = "game_party_events";
    fixture(game, snapshot(game), pages(game));
    realtime(R"({"default": {"onAuthenticate": [{"frame": {"type": "control.events", "cursor": "c1", "events": [)" +
             envelope("party.changed", R"("partyChanged": {})") + "," +
             envelope("friends.changed", R"("friendsChanged": {})") +
             R"(]}}, {"delayMs": 50}, {"frame": {"type": "control.alive", "cursor": "c1"}}, {"delayMs": 50},
               {"close": true}]}})");
    // The script waits for the answer to this request before it opens the stream, so the party
    // operation is over by the time the realtime frame comes. Both changes arrive in one frame,
    // which shows that the party's passes while the friends' beside it does not.
    const auto streams =
        play(game, 1, 30s, {testing::operation_request("party_snapshot", "", "", "k-0", "requests.proto")});
    ASSERT_EQ(streams.size(), 1u);
    std::vector<std::string> types;
    for (const auto& event : decoded(streams[0])) types.push_back(type_of(event));
    EXPECT_EQ(types, (std::vector<std::string>{"control.snapshot", "purchase.status", "purchase.status",
                                               "party.changed", "control.heartbeat"}));
}

TEST_F(PlayerEventsStream, EachFaultEndsTheStreamWithItsStageAndTheGameAsksAgain) {
    const std::string alive = R"({"frame": {"type": "control.alive", "cursor": "c1"}})";
    struct Case {
        std::string stage;
        std::string realtime;  // the stand-in's realtime config
        // The default does nothing, but a case that writes {} in this place to reach the later
        // flags gets an empty std::function instead, and calling that would throw. Hence the test
        // before the call in the loop.
        std::function<void(const std::string& game)> arrange = [](const std::string&) {};
        bool no_snapshot = false;
        bool no_pages = false;
        bool hang_up = false;  // the game closes its end once its first bytes came
    };
    // The headers stay those of a proper answer, so that the body is what fails. A single ff byte
    // cannot be a protobuf message: its high bit promises another varint byte, and none follows.
    // The cases set "times" to 2 because the game asks for two streams and both must meet the
    // fault.
    const std::string protobuf =
        R"("headers": [["Content-Type", "application/protobuf"], ["Cache-Control", "no-store"]])";
    const std::vector<Case> cases = {
        {"snapshot_http", "{}", {}, true},
        {"snapshot_wire", "{}",
         [&](const std::string& game) {
             standin_.script(R"({"path": "/v1/games/)" + game + R"(/player-state", "body_hex": "ff", "times": 2, )" +
                             protobuf + "}");
         }},
        // Another player's snapshot.
        {"snapshot_scope", "{}",
         [&](const std::string& game) {
             std::string other = snapshot(game);
             // Only the first occurrence is replaced, which is the playerId at the head of the
             // snapshot; the game id stays right, so the player alone is out of scope.
             other.replace(other.find(player_), player_.size(), "usr_someone_else");
             fixture(game, other, pages(game));
         }},
        {"purchase_http", "{}", {}, false, true},
        // A page of another game's purchases.
        {"purchase_scope", "{}",
         [&](const std::string& game) {
             std::string other = pages(game);
             // The 12 counts the characters around the game id: 11 from the first quote to the one
             // that opens the value, and the closing one. Only the first match changes, so the
             // second page still belongs to this game.
             other.replace(other.find("\"gameId\": \"" + game + "\""), game.size() + 12, "\"gameId\": \"game_other\"");
             fixture(game, snapshot(game), other);
         }},
        {"purchase_wire", "{}",
         [&](const std::string& game) {
             standin_.script(R"({"path": "/v1/games/)" + game +
                             R"(/economy/purchase-requests", "body_hex": "ff", "times": 2, )" + protobuf + "}");
         }},
        {"authorize", R"({"gameGrant": {"expiresInMs": 900}})"},
        {"authorize", R"({"gameGrant": {"capabilitySize": 8193}})"},
        {"authorize", R"({"gameGrant": {"capabilitySize": 0}})"},
        {"authorize", R"({"gameGrant": {"subprotocol": "vantor.realtime.v3"}})"},
        {"connect_timeout", R"({"default": {"handshakeDelayMs": 3000}})"},
        {"connect", R"({"default": {"refuse": true}})"},
        {"subprotocol", R"({"default": {"subprotocol": null}})"},
        {"subprotocol", R"({"default": {"subprotocol": "vantor.realtime.v3"}})"},
        {"upstream_silence", R"({"default": {}})"},
        {"upstream_closed", R"({"default": {"onAuthenticate": [)" + alive + R"(, {"end": true}]}})"},
        {"upstream_read", R"({"default": {"onAuthenticate": [)" + alive + R"(, {"reset": true}]}})"},
        {"unexpected_frame", R"({"default": {"onAuthenticate": [{"text": "hello"}]}})"},
        {"unexpected_frame", R"({"default": {"onAuthenticate": [{"pong": "76616e746f72"}]}})"},
        {"event_wire", R"({"default": {"onAuthenticate": [{"bytes_hex": "ff"}]}})"},
        // A cursor that is no cursor.
        {"event_scope",
         R"({"default": {"onAuthenticate": [{"frame": {"type": "control.events", "cursor": "c 1", "events": []}}]}})"},
        // The platform's events come once the game has gone.
        {"game_write", R"({"default": {"onAuthenticate": [{"delayMs": 300}, )" + alive + "]}}", {}, false, false, true},
        {"resync_required", R"({"default": {"onAuthenticate": [{"frame": {"type": "control.resync_required"}}]}})"},
        {"reauthorize",
         R"({"gameGrants": [{"expiresInMs": 2000}, {"status": 503}, {"expiresInMs": 2000}, {"status": 503}],
            "default": {"onAuthenticate": [)" +
             alive + R"(, {"delayMs": 600}, )" + alive + R"(, {"delayMs": 600}, )" + alive + "]}}"},
    };
    int number = 0;
    for (const auto& c : cases) {
        // A new id for each case gives it its own log file and its own closed lines, so the counts
        // below are not mixed with those of earlier cases.
        const std::string game = "game_fault_" + std::to_string(++number);
        SCOPED_TRACE(c.stage + " " + c.realtime);
        realtime(c.realtime);
        fixture(game, c.no_snapshot ? std::nullopt : std::optional(snapshot(game)), c.no_pages ? "[]" : pages(game));
        // This runs after the general fixture, so that a case can put its own snapshot or pages in
        // place of the good ones.
        if (c.arrange) c.arrange(game);
        // Two streams, because the second shows that a fault ends only the stream and not the
        // daemon's readiness to serve the next. With hang_up the script sleeps a second after
        // closing, which leaves time for the delayed platform frame to be written to the closed
        // connection first.
        const auto streams = play(game, 2, 30s, {}, c.hang_up);
        ASSERT_EQ(streams.size(), 2u) << "the game did not get a second stream";
        for (const auto& stream : streams) EXPECT_TRUE(stream.starts_with(kHead));
        const auto lines = closed(game, 2);
        ASSERT_EQ(lines.size(), 2u);
        for (const auto& line : lines) {
            EXPECT_EQ(field_of(line, "stage"), c.stage) << line;
            EXPECT_EQ(field_of(line, "code"), "unavailable") << line;
        }
        if (c.stage == "snapshot_http") {
            // The head is sent even though the snapshot could not be fetched, and no event follows
            // it: the game sees a 200 with an empty body.
            EXPECT_EQ(streams[0], kHead);
        }
        if (c.stage == "resync_required") {
            const auto events = decoded(streams[0]);
            ASSERT_FALSE(events.empty());
            EXPECT_EQ(type_of(events.back()), "control.resync_required");
        }
        if (c.stage == "reauthorize") {
            // The case scripts its grants in pairs, a good one of 2000 ms and then a 503, one pair
            // for each stream. At least two authorisations show that the daemon did come back for
            // a renewal before the stream ended.
            const auto log = realtime_log();
            EXPECT_GE(log.find("gameAuthorizations")->as_array().size(), 2u);
        }
        stop(game);
    }
}

// A renewed grant is sent as "reauthenticate" with the capability alone,
// and pings go out with "vantor" while one at most is unanswered.
TEST_F(PlayerEventsStream, RenewalAndKeepAliveGoToThePlatformAsTheyShould) {
    const std::string game = "game_renewal";
    fixture(game, snapshot(game), pages(game));
    std::string steps;
    // Twelve steps of 300 ms make 3.6 s, well beyond one grant of 2000 ms, so the stream can only
    // last if it is renewed on the way. The steady alive frames also keep it from ending as
    // upstream_silence.
    for (int i = 0; i < 12; ++i) steps += R"({"frame": {"type": "control.alive", "cursor": "c1"}}, {"delayMs": 300}, )";
    realtime(R"({"gameGrant": {"expiresInMs": 2000}, "default": {"onAuthenticate": [)" + steps +
             R"({"close": true}]}})");
    const auto streams = play(game, 1);
    ASSERT_EQ(streams.size(), 1u);
    const auto log = realtime_log();
    EXPECT_GE(log.find("gameAuthorizations")->as_array().size(), 3u);
    const auto frames = game_frames(log);
    ASSERT_GE(frames.size(), 2u);
    // Pings are counted on this connection alone, since the social session may have its own to the
    // same endpoint and would blur the count.
    const std::string connection = json::to_text(*frames[0]->find("connection"));
    int pings = 0;
    for (const auto& event : log.find("events")->as_array()) {
        if (LiveDaemon::text_of(&event, "kind") == "ping" && json::to_text(*event.find("connection")) == connection) {
            ++pings;
            EXPECT_EQ(LiveDaemon::text_of(&event, "payload"), "76616e746f72");
        }
    }
    // One authenticate on the game's connection, then the renewals.
    EXPECT_EQ(LiveDaemon::text_of(frames[0], "type"), "authenticate");
    const auto renewal = frames.begin() + 1;
    ASSERT_EQ(LiveDaemon::text_of(*renewal, "type"), "reauthenticate") << json::to_text(log);
    // The capability must be the second one granted: a renewal that sent game-cap-1 again would
    // not extend anything. Cursor and topics must be null, as the authenticate frame has already
    // given them for this connection.
    EXPECT_EQ(LiveDaemon::text_of(*renewal, "capability"), "game-cap-2");
    EXPECT_EQ((*renewal)->find("cursor")->kind(), json::Kind::null);
    EXPECT_EQ((*renewal)->find("topics")->kind(), json::Kind::null);
    EXPECT_EQ(json::to_text(*(*renewal)->find("fields")), "[1,2]");
    EXPECT_GE(pings, 2);
    ASSERT_EQ(closed(game).size(), 1u);
    EXPECT_EQ(field_of(closed(game)[0], "stage"), "unexpected_frame");
    stop(game);
}

// A sign-out while the stream is live: nothing more reaches the game.
TEST_F(PlayerEventsStream, ASignOutMidStreamWritesNothingMore) {
    const std::string game = "game_sign_out";
    fixture(game, snapshot(game), pages(game));
    std::string steps;
    // Sixty steps of 200 ms make 12 s, much longer than the 2 s that play() waits below, so it is
    // not the script's own end that stops the stream.
    for (int i = 0; i < 60; ++i) steps += R"({"frame": {"type": "control.alive", "cursor": "c1"}}, {"delayMs": 200}, )";
    realtime(R"({"default": {"onAuthenticate": [)" + steps + R"({"close": true}]}})");
    EXPECT_EQ(play(game, 1, 2s).size(), 0u);  // still streaming
    // play() returned because its limit ran out, which does not prove that the stream was up. This
    // waits up to 500 times 20 ms, about 10 s, so that the sign-out falls into a live stream.
    for (int i = 0; i < 500 && events("player_events_ready", game).empty(); ++i) std::this_thread::sleep_for(20ms);
    ASSERT_EQ(events("player_events_ready", game).size(), 1u);
    (void)daemon_->request(R"("auth_logout")");
    // The launch ends with the session; it says so once its stream has
    // stopped, and nothing else writes to the game.
    ASSERT_TRUE(testing::eventually([&] { return !events("game_stopped", game).empty(); }))
        << "the launch outlived the sign-out";
    // Read only after game_stopped, when the log has stopped growing. The stream was cut off, so
    // the script may never have written its stream= line, and the chunks are what is left to go
    // by. Only the first event is looked at closely, as the last may be incomplete.
    const std::string before = chunks(game);
    ASSERT_TRUE(before.starts_with(kHead));
    const auto events_read = decoded(before);
    ASSERT_FALSE(events_read.empty());
    EXPECT_EQ(type_of(events_read[0]), "control.snapshot");
    // The launch ends with the session: a write that found the gate closed
    // says so; a stream stopped first says nothing.
    for (const auto& line : events("player_events_closed", game))
        EXPECT_EQ(field_of(line, "stage"), "game_write") << line;
}

// The launch's stop while the stream waits on the platform: no closed line.
TEST_F(PlayerEventsStream, StoppingWhileTheStreamWaitsLogsNothing) {
    const std::string game = "game_stopped";
    fixture(game, snapshot(game), pages(game));
    std::string steps;
    for (int i = 0; i < 60; ++i) steps += R"({"frame": {"type": "control.alive", "cursor": "c1"}}, {"delayMs": 200}, )";
    realtime(R"({"default": {"onAuthenticate": [)" + steps + R"({"close": true}]}})");
    // No finished stream within the limit is the expected result here: it shows that the stream is
    // still waiting on the platform when the stop comes.
    EXPECT_EQ(play(game, 1, 2s).size(), 0u);
    ASSERT_EQ(events("player_events_ready", game).size(), 1u);
    stop(game);
    // Said once the stream has stopped: a closed line would come before it.
    ASSERT_TRUE(testing::eventually([&] { return !events("game_stopped", game).empty(); }));
    // A single look is enough because of the order of the log lines. closed() would poll for its
    // full 5 s here, as it waits for a line that must not come.
    EXPECT_TRUE(events("player_events_closed", game).empty());
}

}  // namespace
}  // namespace vantor
