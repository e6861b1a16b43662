/*
 * Checks the rules of the event stream by comparing results with tables, then the live loop by
 * playing scripts against it. A loop test fills a FakePorts with messages and results, hands it to
 * testing::run and compares the returned stage, the counters and the virtual time spent. The fake
 * clock jumps to the next message or deadline, so 15 s of silence cost no real waiting. Everything
 * must be set before the run, which plays the loop to its end, and script entries are taken from
 * the front, so their instants must ascend.
 */
#include <gtest/gtest.h>

#include "fake_ports.h"
#include "game/events/live.h"
#include "game/events/rules.h"
#include "platform_protocol/bodies.pb.h"
#include "platform_protocol/realtime.pb.h"

namespace vantor::game::events {
namespace {

using namespace std::chrono_literals;
using testing::FakePorts;
using testing::message;
using K = Incoming::Kind;

// Path, query and fragment of the base are dropped and the host is put in lower case. A port
// survives only when it is not the https default: 8443 stays, 443 goes. Any scheme but https gives
// no address, even wss.
TEST(PlayerEventsRules, TheRealtimeAddressKeepsOnlyTheHostAndPortOfAnHttpsBase) {
    const struct {
        std::string_view base;
        std::optional<std::string> url;
    } cases[] = {
        {"https://api.example", "wss://api.example/v1/realtime"},
        {"https://API.example/base/path?x=1#frag", "wss://api.example/v1/realtime"},
        {"https://127.0.0.1:8443/v1/", "wss://127.0.0.1:8443/v1/realtime"},
        {"https://api.example:443", "wss://api.example/v1/realtime"},
        {"http://api.example", std::nullopt},
        {"wss://api.example", std::nullopt},
        {"not a url", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(websocket_url(c.base), c.url) << c.base;
}

// Whole vectors are compared, so the order counts as much as the content. Each flag adds its one
// topic at the end, and party comes first when both are set.
TEST(PlayerEventsRules, TopicsAreTheFiveBaseOnesThenPartyBeforeFriends) {
    const std::vector<std::string> base{"join.status", "account.rating_committed.v1", "inventory.changed",
                                        "purchase.status", "session.leave_completed"};
    EXPECT_EQ(topics(false, false), base);
    auto both = base;
    both.insert(both.end(), {"party.changed", "friends.changed"});
    EXPECT_EQ(topics(true, true), both);
    auto party = base;
    party.push_back("party.changed");
    EXPECT_EQ(topics(true, false), party);
    auto friends = base;
    friends.push_back("friends.changed");
    EXPECT_EQ(topics(false, true), friends);
}

TEST(PlayerEventsRules, TheRuntimeEpochIsDesktopAndFortyThreeBase64UrlCharacters) {
    const std::string one = new_runtime_epoch(), two = new_runtime_epoch();
    // The 8 characters of "desktop_" and 43 more make 51. ASSERT, since substr(8) below throws on
    // a string shorter than 8.
    ASSERT_EQ(one.size(), 51u);
    EXPECT_TRUE(one.starts_with("desktop_"));
    // The alphabet is the URL form, with '-' and '_', and has no '=', so padding would fail here.
    EXPECT_EQ(one.substr(8).find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    EXPECT_NE(one, two);
}

// Builds the serialized reply that read_authorization parses, so that each case can spoil one
// field and leave the others valid.
std::vector<std::uint8_t> authorization(std::string capability, std::string expires_at,
                                        std::string subprotocol = "vantor.realtime.v2") {
    platform::v1::RealtimeAuthorizeResponse answer;
    answer.set_capability(std::move(capability));
    answer.set_expires_at(std::move(expires_at));
    answer.set_subprotocol(std::move(subprotocol));
    const std::string bytes = answer.SerializeAsString();
    return {bytes.begin(), bytes.end()};
}

// An accepted grant is renewed after half the time it has left: an expiry at 01.350 s against a
// clock at 00.250 s leaves 1.1 s, hence 550 ms. Less than 1 s left refuses it. The capability may
// have 1 to 8192 bytes, and the subprotocol must match to the letter, including case and trailing
// blanks.
TEST(PlayerEventsRules, AnAuthorisationNeedsOneWholeSecondABoundedCapabilityAndTheExactSubprotocol) {
    // 2026-01-01T00:00:00.250Z
    const json::DateTime now(1767225600, 250'000'000);
    const struct {
        std::string capability, expires_at, subprotocol;
        // Empty when the reply must be refused.
        std::optional<std::chrono::nanoseconds> renew_in;
    } cases[] = {
        {"cap", "2026-01-01T00:00:01.150Z", "vantor.realtime.v2", std::nullopt},  // 900 ms ahead
        {"cap", "2026-01-01T00:00:01.250Z", "vantor.realtime.v2", 500ms},         // 1 s: half of it
        {"cap", "2026-01-01T00:00:01.350Z", "vantor.realtime.v2", 550ms},
        {"cap", "2026-01-01T00:00:02.250Z", "vantor.realtime.v2", 1s},
        {"cap", "2026-01-01T00:10:00.250Z", "vantor.realtime.v2", 300s},
        {"cap", "2026-01-01T01:00:00.250+01:00", "vantor.realtime.v2", std::nullopt},  // now, in another zone
        {"cap", "2026-01-01T00:00:00.250Z", "vantor.realtime.v2", std::nullopt},
        {"cap", "2025-12-31T23:59:00Z", "vantor.realtime.v2", std::nullopt},
        {"cap", "2026-01-01T00:00:10", "vantor.realtime.v2", std::nullopt},  // no offset
        {"cap", "", "vantor.realtime.v2", std::nullopt},
        {"", "2026-01-01T00:10:00Z", "vantor.realtime.v2", std::nullopt},
        {std::string(8192, 'c'), "2026-01-01T00:00:03.250Z", "vantor.realtime.v2", 1500ms},
        {std::string(8193, 'c'), "2026-01-01T00:10:00Z", "vantor.realtime.v2", std::nullopt},
        {"cap", "2026-01-01T00:10:00Z", "vantor.realtime.v3", std::nullopt},
        {"cap", "2026-01-01T00:10:00Z", "vantor.realtime.v2 ", std::nullopt},
        {"cap", "2026-01-01T00:10:00Z", "Vantor.realtime.v2", std::nullopt},
        {"cap", "2026-01-01T00:10:00Z", "", std::nullopt},
    };
    for (const auto& c : cases) {
        auto grant = read_authorization(authorization(c.capability, c.expires_at, c.subprotocol), now);
        // Must hold before the lines below: a grant where none was expected would otherwise lead
        // to reading an empty renew_in.
        ASSERT_EQ(grant.has_value(), c.renew_in.has_value()) << c.expires_at << " " << c.capability.size();
        if (!grant) continue;
        EXPECT_EQ(grant->renew_in, *c.renew_in) << c.expires_at;
        EXPECT_EQ(grant->capability.view(), c.capability);
    }
    // Not a protobuf message: the high bit of each byte announces another one, and the input ends
    // first.
    const std::vector<std::uint8_t> garbage{0xff, 0xff, 0xff};
    EXPECT_FALSE(read_authorization(garbage, now));
}

TEST(PlayerEventsRules, AFrameGoesOutBehindItsVarintLength) {
    // Sizes on both sides of the steps in prefix length: 127 still fits one byte, 128 takes two
    // and 16384 takes three.
    for (const std::size_t size : {0u, 1u, 127u, 128u, 300u, 16384u, 131072u}) {
        const std::vector<std::uint8_t> event(size, 0x2a);
        const auto prefixed = length_prefixed(event);
        std::uint64_t length = 0;
        std::size_t at = 0;
        // Each byte carries seven bits, the lowest first, and its high bit says that more follow.
        // 300 comes as 0xAC 0x02: 44 plus 2 shifted left by 7, which is 256.
        for (int shift = 0;; shift += 7) {
            length |= static_cast<std::uint64_t>(prefixed[at] & 0x7f) << shift;
            if ((prefixed[at++] & 0x80) == 0) break;
        }
        EXPECT_EQ(length, size);
        // The prefix and the event account for every byte, with nothing after them.
        EXPECT_EQ(prefixed.size(), at + size);
        // Ten bytes are the most a 64-bit varint can take.
        EXPECT_LE(at, 10u);
    }
}

// ---- The live loop on a virtual clock.

TEST(PlayerEventsLive, EachWayOfEndingGivesItsStage) {
    struct Case {
        std::string name;
        std::vector<testing::Scheduled> script;
        std::string stage;
        // Sets results a script can't express, such as a failed ping; by default it changes
        // nothing.
        std::function<void(FakePorts&)> arrange = [](FakePorts&) {};
    };
    // The first ping goes out at 5 s. A pong at 1 s therefore answers nothing, while those at 6 s
    // do have a ping outstanding and fail by their payload alone, which must equal "vantor"
    // exactly.
    const std::vector<Case> cases = {
        {"silence", {}, "upstream_silence"},
        {"end of stream", {{1s, message(K::end)}}, "upstream_closed"},
        {"read error", {{1s, message(K::error)}}, "upstream_read"},
        {"text", {{1s, message(K::text, "hi")}}, "unexpected_frame"},
        {"close", {{1s, message(K::close)}}, "unexpected_frame"},
        {"pong without a ping", {{1s, message(K::pong, "vantor")}}, "unexpected_frame"},
        {"pong of another payload", {{6s, message(K::pong, "vantoR")}}, "unexpected_frame"},
        {"pong of a longer payload", {{6s, message(K::pong, "vantor!")}}, "unexpected_frame"},
        {"not convertible", {{1s, message(K::binary, "w")}}, "event_wire"},
        {"refused by the feed", {{1s, message(K::binary, "s")}}, "event_scope"},
        {"game write", {{1s, message(K::binary, "g")}}, "game_write"},
        {"resync", {{1s, message(K::binary, "r")}}, "resync_required"},
        {"ping timed out", {}, "ping_timeout", [](FakePorts& p) { p.ping_results = {Sent::timed_out}; }},
        {"ping failed", {}, "ping", [](FakePorts& p) { p.ping_results = {Sent::failed}; }},
        {"pong timed out",
         {{1s, message(K::ping, "x")}},
         "pong_timeout",
         [](FakePorts& p) { p.flush_results = {Sent::timed_out}; }},
        {"pong failed", {{1s, message(K::ping, "x")}}, "pong", [](FakePorts& p) { p.flush_results = {Sent::failed}; }},
        {"heartbeat refused",
         {{1s, message(K::binary, "n")}},
         "game_write",
         [](FakePorts& p) { p.heartbeat_fails = true; }},
    };
    for (const auto& c : cases) {
        // New ports for each case, since a run uses up the script and moves the clock and the
        // counters.
        FakePorts ports;
        ports.script.assign(c.script.begin(), c.script.end());
        c.arrange(ports);
        EXPECT_EQ(testing::run(ports), c.stage) << c.name;
    }
}

// The fake reports the ping as sent, but the script holds no pong, so the ping stays outstanding
// until the silence runs out.
TEST(PlayerEventsLive, AnUnansweredPingIsNotRepeatedAndSilenceEndsTheStreamAfterFifteenSeconds) {
    FakePorts ports;
    EXPECT_EQ(testing::run(ports), "upstream_silence");
    EXPECT_EQ(ports.pings, 1);  // at 5 s; at 10 s it is still outstanding
    EXPECT_EQ(ports.elapsed(), 15s);
}

// Silence counts from the start until the stream is ready. The early pongs do answer their pings,
// so a second ping goes out at 10 s, but they don't move the end at 15 s.
TEST(PlayerEventsLive, BeforeReadyAPongMovesNothingAndAfterItGivesAHeartbeatAndMovesTheSilence) {
    FakePorts before;
    before.script = {{5100ms, message(K::pong, "vantor")}, {10200ms, message(K::pong, "vantor")}};
    EXPECT_EQ(testing::run(before), "upstream_silence");
    EXPECT_EQ(before.elapsed(), 15s);
    EXPECT_EQ(before.heartbeats, 0);
    EXPECT_EQ(before.pings, 2);  // 5 s and 10 s; at 15 s silence is taken first

    // The frame at 1 s makes the stream ready, so the pong at 5.1 s restarts the silence: 5.1 s
    // and 15 s give 20.1 s.
    FakePorts after;
    after.script = {{1s, message(K::binary, "f")}, {5100ms, message(K::pong, "vantor")}};
    EXPECT_EQ(testing::run(after), "upstream_silence");
    EXPECT_EQ(after.heartbeats, 1);
    EXPECT_EQ(after.ready, 1);
    EXPECT_EQ(after.elapsed(), 20100ms);
}

// A message without frames still makes the stream ready, and a heartbeat goes out in place of the
// frames. Readiness is announced once, however many messages follow.
TEST(PlayerEventsLive, AMessageWithoutAFrameGivesOneHeartbeatAndAResyncDeliversItsFramesFirst) {
    FakePorts empty;
    empty.script = {{1s, message(K::binary, "n")}, {2s, message(K::end)}};
    EXPECT_EQ(testing::run(empty), "upstream_closed");
    EXPECT_EQ(empty.heartbeats, 1);
    EXPECT_EQ(empty.ready, 1);

    FakePorts framed;
    framed.script = {{1s, message(K::binary, "f")}, {2s, message(K::binary, "f")}, {3s, message(K::end)}};
    EXPECT_EQ(testing::run(framed), "upstream_closed");
    EXPECT_EQ(framed.heartbeats, 0);
    EXPECT_EQ(framed.delivered, 2);
    EXPECT_EQ(framed.ready, 1);

    // The resync ends the stream before it is announced as ready, although its frames were
    // delivered.
    FakePorts resync;
    resync.script = {{1s, message(K::binary, "r")}};
    EXPECT_EQ(testing::run(resync), "resync_required");
    EXPECT_EQ(resync.delivered, 1);
    EXPECT_EQ(resync.ready, 0);
}

TEST(PlayerEventsLive, RenewalReauthenticatesWithTheCapabilityAloneOrEndsWithItsStage) {
    FakePorts renewed;
    renewed.script = {{1s, message(K::binary, "f")}, {4s, message(K::binary, "f")}, {9s, message(K::end)}};
    // The first authorisation is granted with 3 s to the next, the second is refused. The first
    // falls due at 2 s, so the refusal comes at 5 s and the end scripted for 9 s is never reached.
    renewed.grants = {3s, std::nullopt};
    EXPECT_EQ(testing::run(renewed, {}, 2s), "reauthorize");
    EXPECT_EQ(renewed.authorizations, 2);  // at 2 s, then 3 s later
    EXPECT_EQ(renewed.elapsed(), 5s);
    // One frame for two authorisations: the refused one sends nothing. ASSERT, because sent[0] is
    // read next.
    ASSERT_EQ(renewed.sent.size(), 1u);
    platform::v1::RealtimeClientFrame frame;
    ASSERT_TRUE(frame.ParseFromArray(renewed.sent[0].data(), static_cast<int>(renewed.sent[0].size())));
    EXPECT_EQ(frame.type(), "reauthenticate");
    EXPECT_EQ(frame.capability(), "cap-renewed");
    // The frame carries no cursor and no topics, only its type and the new capability.
    EXPECT_FALSE(frame.has_cursor());
    EXPECT_FALSE(frame.has_topics());

    // With no scripted grants the authorisation succeeds, so the stage comes from the send alone.
    for (const auto& [result, stage] : {std::pair{Sent::timed_out, "renewal_timeout"}, {Sent::failed, "renewal"}}) {
        FakePorts ports;
        ports.send_results = {result};
        EXPECT_EQ(testing::run(ports, {}, 2s), stage);
    }
}

// The default timing scaled down: the ping goes out at 100 ms, is still unanswered at 200 ms and
// so is not repeated, and the silence ends the stream at 300 ms.
TEST(PlayerEventsLive, ShortenedDeadlinesAreTheOnesTheLoopKeeps) {
    FakePorts ports;
    const Deadlines quick{.silence = 300ms, .ping = 100ms, .connect = 1s, .send = 1s};
    EXPECT_EQ(testing::run(ports, quick), "upstream_silence");
    EXPECT_EQ(ports.elapsed(), 300ms);
    EXPECT_EQ(ports.pings, 1);
}

}  // namespace
}  // namespace vantor::game::events
