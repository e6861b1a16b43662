// The world channels of one host: the registry's handles, limit and events
// across admission changes, the four operations against a scripted
// platform (their order of checks, the admission around the call, the
// receipt's and the page's checks), and the answers as the game reads them
// with protoc.

#include "host/core/world_channels.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "host/channels/registry.h"
#include "host/core/dispatch.h"
#include "host/wire/channel_answers.h"
#include "tests/support/peer_script.h"
#include "tests/support/temp_dir.h"

namespace vantor::host::core {
namespace {

namespace ch = host::channels;

// Text that does not parse marks the test as failed but does not stop it; the caller goes on with
// a default value.
json::Value parse(std::string_view text) {
    auto value = json::parse_tree(text);
    EXPECT_TRUE(value) << text;
    return value ? std::move(*value) : json::Value();
}

std::string text_of(const OperationAnswer& answer) {
    return {reinterpret_cast<const char*>(answer.body.data()), answer.body.size()};
}

// Puts status, code and message into one string, so a single comparison covers all three and a
// failed one shows them.
std::string problem_of(const Outcome& outcome) {
    if (outcome) return "ok";
    return std::to_string(outcome.error().status) + " " + outcome.error().code + " " + outcome.error().message;
}

// A receipt that passes every check: written by the signed-in player usr_me, with a sequence above
// 0 and an expiry after its creation. The send test breaks it one part at a time by replacing
// pieces of this exact text, so a change here must keep those pieces.
constexpr std::string_view kReceipt =
    R"({"id":"m-1","conversationId":"c-1","sequence":7,"authorKind":"player","playerId":"usr_me",)"
    R"("createdAt":"2030-01-01T00:00:00Z","expiresAt":"2030-01-02T00:00:00Z"})";

std::string message(std::string_view id, std::uint64_t sequence, std::string_view text = "hello") {
    return R"({"id":")" + std::string(id) + R"(","conversationId":"c-1","sequence":)" + std::to_string(sequence) +
           R"(,"authorKind":"creator_system","createdAt":"2030-01-01T00:00:00Z",)"
           R"("expiresAt":"2030-01-02T00:00:00Z","text":")" +
           std::string(text) + "\"}";
}

// A multiplayer host allocated into world w-1 (session s-1, generation 5)
// whose platform answers come from `answer`; every call and every event is
// kept.
struct Host {
    struct Event {
        std::string type;
        std::string payload;
    };

    // The callback and execute both hold a bare this, so a Host must stay where it was built. The
    // registry has to exist before allocate, which hands it the first admission.
    Host() : host(gate, GameBinding{"game-1", "build-1", true, false}) {
        host.channel_adapter = true;
        host.channels = std::make_shared<ch::ChannelsState>(
            gate, [this](std::string_view type, const json::Value& payload, const GatePass& pass) {
                return log.append(type, payload, pass);
            });
        allocate("w-1", "s-1", 5);
        execute = [this](model::UpstreamRequest request,
                         std::uint32_t) -> std::expected<UpstreamAnswer, UpstreamFailure> {
            // Recorded before anything can go wrong with the answer, so a refused answer still
            // leaves its call here. The hook runs next, between the admission of the request and
            // the check of its answer, and answer is asked only after it.
            calls.push_back(request);
            if (during_call) during_call();
            return UpstreamAnswer{status, parse(answer(request))};
        };
    }
    // Stands for a new allocation: it replaces the grant and lets the host pass it on. Giving the
    // same world, session and generation again must leave the open channels alone.
    void allocate(std::string world, std::string session, std::uint64_t generation) {
        AllocationGrant grant;
        grant.world_id = std::move(world);
        grant.session_id = std::move(session);
        grant.connection_generation = generation;
        host.matchmaking.grant = std::move(grant);
        host.sync_channel_admission();
    }
    // Takes the path of a real request, through execute_operation and the dispatcher, so the order
    // of the checks is tested too. Channel operations arrive through the groups family, which is
    // the only one set. The request must be valid JSON, as a bad one fails in parse.
    Outcome run(std::string_view name, std::string_view request, std::string_view key = "key-1") {
        return execute_operation(host, name, parse(request), key,
                                 [&](HostState& h, std::string_view op, json::Value req, std::string_view k) {
                                     Families families;
                                     families.groups = [&](HostState& hh, std::string_view o, json::Value r,
                                                           std::optional<std::string_view> kk) {
                                         return run_channel_operation(hh, o, std::move(r), kk, execute);
                                     };
                                     return dispatch_host_operation(h, op, std::move(req), k, families);
                                 });
    }
    // Opens `key` with the platform at `revision`; the handle.
    std::string open(std::string_view key = "lobby", std::uint64_t revision = 3) {
        // This script stays in place after open returns, so a test that needs another answer sets
        // it after calling open. For the same reason revision is captured by value.
        answer = [revision](const model::UpstreamRequest&) {
            return R"({"revision":)" + std::to_string(revision) + R"(,"cursor":"c_1"})";
        };
        auto opened = run("open_world_channel", R"({"channelKey":")" + std::string(key) + "\"}");
        // A refused open returns its problem in place of a handle, so a comparison with the
        // expected handle fails and shows the cause.
        if (!opened) return problem_of(opened);
        return parse(text_of(*opened)).find("handleId")->as_string();
    }
    std::vector<Event> events() const {
        std::vector<Event> out;
        for (const auto& entry : log.entries()) out.push_back({entry.type, json::to_text(entry.payload)});
        return out;
    }

    // Order matters here: gate and log are built before host, whose initializer takes the gate,
    // and destroyed after it, as the registry's callback writes to the log.
    SessionGate gate = *SessionGate::for_player("usr_me", "Me");
    ch::EventLog log{1024};
    HostState host;
    UpstreamExecutor execute;
    std::vector<model::UpstreamRequest> calls;
    std::function<std::string(const model::UpstreamRequest&)> answer = [](const model::UpstreamRequest&) {
        return std::string(kReceipt);
    };
    // Runs in the middle of each platform call while it is set. Tests use it to change the
    // admission or end the session in flight, and clear it before the next ordinary call.
    std::function<void()> during_call;
    std::uint16_t status = 200;
};

TEST(WorldChannels, HandlesAreConsecutiveAndNeverReusedAndTheOpenAnswerNamesItsSnapshotEvent) {
    Host h;
    h.answer = [](const model::UpstreamRequest&) { return std::string(R"({"revision":3,"cursor":"c_1"})"); };
    auto opened = h.run("open_world_channel", R"({"channelKey":"lobby"})");
    ASSERT_TRUE(opened) << problem_of(opened);
    EXPECT_EQ(opened->body_kind, AnswerBodyKind::private_json);
    // The snapshot's cursor is "1", the place of the channel.snapshot event in the host's own
    // feed, not the platform's "c_1". A game can read the feed from there without missing what
    // follows the open.
    EXPECT_EQ(
        text_of(*opened),
        R"({"handleId":"channel_1","worldId":"w-1","channelKey":"lobby","snapshot":{"revision":3,"cursor":"1"}})");
    ASSERT_EQ(h.calls.size(), 1u);
    EXPECT_EQ(h.calls[0].method, "GET");
    EXPECT_EQ(h.calls[0].path, "/v1/games/game-1/worlds/w-1/channels/lobby/state");
    // The admission travels in the query of a GET: the session and its generation, as text.
    EXPECT_EQ(h.calls[0].query, (std::map<std::string, std::string>{{"generation", "5"}, {"sessionId", "s-1"}}));
    EXPECT_EQ(h.open("b"), "channel_2");
    ASSERT_TRUE(h.run("close_world_channel", R"({"handleId":"channel_2"})"));
    EXPECT_EQ(h.open("c"), "channel_3");
    ASSERT_TRUE(h.run("close_world_channel", R"({"handleId":"channel_1"})"));
    EXPECT_EQ(h.open("d"), "channel_4");
    const auto events = h.events();
    // Four snapshots and two closings, in the order in which they happened: 1 opened, 2 opened, 2
    // closed, 3 opened, 1 closed, 4 opened. Entry 2 is therefore the closing of channel_2.
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[0].type, "channel.snapshot");
    EXPECT_EQ(events[0].payload, R"({"handleId":"channel_1","revision":3})");
    EXPECT_EQ(events[2].type, "channel.closed");
    EXPECT_EQ(events[2].payload, R"({"handleId":"channel_2","reason":"closed"})");
}

TEST(WorldChannels, TheSixtyFifthOpenIsRefusedBeforeThePlatformIsAskedAndOneCloseMakesRoom) {
    Host h;
    // Fills the registry to its limit and checks on the way that handles count up from channel_1.
    for (int i = 0; i < 64; ++i) ASSERT_EQ(h.open("k" + std::to_string(i)), "channel_" + std::to_string(i + 1));
    h.calls.clear();
    EXPECT_EQ(problem_of(h.run("open_world_channel", R"({"channelKey":"more"})")),
              "429 channel_limit too many open channels");
    // A bad key is refused before the registry is asked for a slot.
    EXPECT_EQ(problem_of(h.run("open_world_channel", R"({"channelKey":"-lobby"})")),
              "400 invalid_request channel request is invalid");
    EXPECT_EQ(problem_of(h.run("open_world_channel", R"({"channelKey":")" + std::string(65, 'a') + "\"}")),
              "400 invalid_request channel request is invalid");
    // None of the three refusals above, neither the one for the limit nor the two for the key,
    // reached the platform.
    EXPECT_TRUE(h.calls.empty());
    ASSERT_TRUE(h.run("close_world_channel", R"({"handleId":"channel_9"})"));
    // The refused opens used up no number, so the next handle after 64 is 65, and the freed
    // channel_9 does not come back.
    EXPECT_EQ(h.open("more"), "channel_65");
}

// The platform's state against its rules, and the snapshot revision against
// the channels already open.
TEST(WorldChannels, AStateOutsideItsRulesOpensNothingAndTheSnapshotRevisionNeverGoesBack) {
    Host h;
    // Revision 9007199254740992 is 2^53 and already too large. The other rows have a cursor with a
    // character that is not allowed, an empty cursor, no cursor, and a member that does not belong
    // there.
    for (const char* state :
         {R"({"revision":9007199254740992,"cursor":"c1"})", R"({"revision":1,"cursor":"c.1"})",
          R"({"revision":1,"cursor":""})", R"({"revision":1})", R"({"revision":1,"cursor":"c1","extra":2})"}) {
        h.answer = [state](const model::UpstreamRequest&) { return std::string(state); };
        EXPECT_EQ(problem_of(h.run("open_world_channel", R"({"channelKey":"lobby"})")),
                  "502 upstream_invalid channel state invalid")
            << state;
    }
    // A refused state leaves no half-open channel and raises no event. It takes no number either,
    // as the next open still gets channel_1.
    EXPECT_EQ(h.host.channels->open_count(), 0u);
    EXPECT_TRUE(h.events().empty());
    EXPECT_EQ(h.open("a", 9), "channel_1");
    EXPECT_EQ(h.open("b", 5), "channel_2");
    // The platform gave 5 for this channel, but one with revision 9 is already open, so the event
    // carries the larger of the two, 9.
    EXPECT_EQ(h.events().back().payload, R"({"handleId":"channel_2","revision":9})");
}

TEST(WorldChannels, AnAdmissionChangeClosesEveryChannelWithItsReasonAndTheSameOneChangesNothing) {
    Host h;
    h.open("a");
    h.open("b");
    h.allocate("w-1", "s-1", 5);
    // Still the two snapshots: an admission equal to the present one closes nothing and raises
    // nothing.
    EXPECT_EQ(h.events().size(), 2u);
    h.allocate("w-2", "s-2", 6);
    auto events = h.events();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[2].payload, R"({"handleId":"channel_1","reason":"admission_replaced"})");
    EXPECT_EQ(events[3].payload, R"({"handleId":"channel_2","reason":"admission_replaced"})");
    // A handle of the old admission is not carried into the new one, and using it is answered as a
    // changed admission, not as a malformed request.
    EXPECT_EQ(problem_of(h.run("send_channel_message", R"({"handleId":"channel_1","text":"hi"})")),
              "409 admission_changed channel admission has changed");
    // Numbering goes on across admissions, so a handle the game still remembers can never name a
    // channel of the new world.
    EXPECT_EQ(h.open("c"), "channel_3");
    EXPECT_EQ(h.calls.back().path, "/v1/games/game-1/worlds/w-2/channels/c/state");
    // The world left, then no grant at all.
    h.host.left_session = LeftSession{"s-2", 6};
    h.host.sync_channel_admission();
    events = h.events();
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[5].payload, R"({"handleId":"channel_3","reason":"admission_ended"})");
    EXPECT_EQ(problem_of(h.run("open_world_channel", R"({"channelKey":"d"})")),
              "409 admission_changed channel admission has changed");
    // Generation 0 is no admission either.
    h.host.left_session.reset();
    h.allocate("w-3", "s-3", 0);
    EXPECT_EQ(problem_of(h.run("open_world_channel", R"({"channelKey":"d"})")),
              "409 admission_changed channel admission has changed");
}

TEST(WorldChannels, ACloseNeverCallsThePlatformAndAnUnknownHandleClosesWithoutAnEvent) {
    Host h;
    // An unknown but well-formed handle is a successful close, so a game may repeat one without
    // harm. Only the form of the request is refused: a bad, empty or non-text handle, a missing
    // one, or an extra member.
    const struct {
        const char* request;
        const char* outcome;
    } cases[] = {
        {R"({"handleId":"channel_77"})", "ok"},
        {R"({"handleId":"-x"})", "400 invalid_request channel request is invalid"},
        {R"({"handleId":""})", "400 invalid_request channel request is invalid"},
        {R"({"handleId":7})", "400 invalid_request channel request is invalid"},
        {R"({"handleId":"channel_1","extra":1})", "400 invalid_request channel request is invalid"},
        {R"({})", "400 invalid_request channel request is invalid"},
    };
    for (const auto& c : cases) {
        // The request is part of the key, so no case shares an idempotency key with another.
        auto closed = h.run("close_world_channel", c.request, std::string("k") + c.request);
        EXPECT_EQ(problem_of(closed), c.outcome) << c.request;
        if (closed) {
            EXPECT_EQ(text_of(*closed), R"({"closed":true})");
        }
    }
    EXPECT_TRUE(h.calls.empty());
    EXPECT_TRUE(h.events().empty());
}

TEST(WorldChannels, ASendPostsTheTextInItsSessionAndOnlyThePlayersOwnReceiptComesBack) {
    Host h;
    const std::string handle = h.open();
    h.answer = [](const model::UpstreamRequest&) { return std::string(kReceipt); };
    auto sent = h.run("send_channel_message", R"({"handleId":")" + handle + R"(","text":"gg"})", "send-1");
    ASSERT_TRUE(sent) << problem_of(sent);
    // The receipt comes back as the platform gave it. Both sides are written out by the same
    // serializer, so only the content counts.
    EXPECT_EQ(text_of(*sent), json::to_text(parse(kReceipt)));
    const auto& call = h.calls.back();
    EXPECT_EQ(call.method, "POST");
    EXPECT_EQ(call.path, "/v1/games/game-1/worlds/w-1/channels/lobby/messages");
    // Unlike the reads, a send carries its session in the body, so the query stays empty.
    EXPECT_TRUE(call.query.empty());
    // The game's own key is handed on to the platform unchanged.
    EXPECT_EQ(call.idempotency_key, "send-1");
    EXPECT_EQ(json::to_text(*call.body), R"({"text":"gg","session":{"sessionId":"s-1","generation":5}})");

    // Replaces the first match only. The text in from must occur in the receipt: if find gave
    // npos, replace would throw std::out_of_range.
    const auto with = [](std::string_view from, std::string_view to) {
        std::string text(kReceipt);
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // Refused are an author who is not this player, a missing player id, sequence 0, an expiry
    // equal to the creation, an id with a space and an unknown member. The last row passes because
    // times are compared as instants: 01:00 at +02:00 is 23:00 UTC of the day before, well ahead
    // of the expiry.
    const struct {
        std::string receipt;
        const char* outcome;
    } cases[] = {
        {with(R"("authorKind":"player","playerId":"usr_me")", R"("authorKind":"creator_system")"),
         "502 upstream_invalid channel receipt invalid"},
        {with("usr_me", "usr_other"), "502 upstream_invalid channel receipt invalid"},
        {with(R"(,"playerId":"usr_me")", ""), "502 upstream_invalid channel receipt invalid"},
        {with(R"("authorKind":"player")", R"("authorKind":"moderator")"),
         "502 upstream_invalid channel receipt invalid"},
        {with(R"("sequence":7)", R"("sequence":0)"), "502 upstream_invalid channel receipt invalid"},
        {with("2030-01-02T00:00:00Z", "2030-01-01T00:00:00Z"), "502 upstream_invalid channel receipt invalid"},
        {with(R"("id":"m-1")", R"("id":"m 1")"), "502 upstream_invalid channel receipt invalid"},
        {with(R"("id":"m-1",)", R"("id":"m-1","extra":1,)"), "502 upstream_invalid channel receipt invalid"},
        {with("2030-01-01T00:00:00Z", "2030-01-01T01:00:00+02:00"), "ok"},
    };
    int n = 0;
    for (const auto& c : cases) {
        h.answer = [&](const model::UpstreamRequest&) { return c.receipt; };
        // Each case sends under a new key, so that it makes a call of its own instead of repeating
        // an earlier one.
        EXPECT_EQ(problem_of(h.run("send_channel_message", R"({"handleId":")" + handle + R"(","text":"gg"})",
                                   "send-case-" + std::to_string(++n))),
                  c.outcome)
            << c.receipt;
    }
    // Texts and handles the host refuses before any call.
    h.calls.clear();
    // Blank text, text with a NUL, one character more than 4,000, and no text at all.
    for (const std::string& request : std::vector<std::string>{
             R"({"handleId":"channel_1","text":"   "})", R"({"handleId":"channel_1","text":"a\u0000b"})",
             R"({"handleId":"channel_1","text":")" + std::string(4001, 'x') + "\"}", R"({"handleId":"channel_1"})"}) {
        EXPECT_EQ(problem_of(h.run("send_channel_message", request, "bad-" + std::to_string(++n))),
                  "400 invalid_request channel request is invalid")
            << request.substr(0, 60);
    }
    EXPECT_TRUE(h.calls.empty());
    // The handle is well formed but was never opened. A send answers that with 409, where a close
    // would have succeeded.
    EXPECT_EQ(problem_of(h.run("send_channel_message", R"({"handleId":"channel_9","text":"gg"})", "unknown")),
              "409 admission_changed channel admission has changed");
    // 4,000 characters of two bytes each are still one message.
    std::string long_text;
    // These are 8,000 bytes, twice what the 4,001 letters refused above take up nearly, which
    // shows that characters are counted and not bytes.
    for (int i = 0; i < 4000; ++i) long_text += "\xC3\xA9";
    h.answer = [](const model::UpstreamRequest&) { return std::string(kReceipt); };
    EXPECT_EQ(problem_of(h.run("send_channel_message",
                               R"({"handleId":")" + handle + R"(","text":")" + long_text + "\"}", "long")),
              "ok");
}

TEST(WorldChannels, APageAsksForItsWindowAndGainsItsHandleWhenItsItemsPassTheirChecks) {
    Host h;
    const std::string handle = h.open();
    // Newest first, which is the order expected when the request names neither a cursor nor an
    // after.
    const std::string page =
        R"({"revision":4,"items":[)" + message("m-2", 2) + "," + message("m-1", 1) + R"(],"nextCursor":"n1"})";
    h.answer = [&](const model::UpstreamRequest&) { return page; };
    auto got = h.run("channel_messages_page", R"({"handleId":")" + handle + R"("})");
    ASSERT_TRUE(got) << problem_of(got);
    const std::string tree = json::to_text(parse(page));
    // The host adds handleId as the last member and leaves the rest alone, so the expected text is
    // the page without its closing brace, followed by that member.
    EXPECT_EQ(text_of(*got), tree.substr(0, tree.size() - 1) + R"(,"handleId":"channel_1"})");
    EXPECT_EQ(h.calls.back().path, "/v1/games/game-1/worlds/w-1/channels/lobby/messages");
    // The request named no limit, and the host asked for 2, which is also the most a game may ask
    // for.
    EXPECT_EQ(h.calls.back().query,
              (std::map<std::string, std::string>{{"generation", "5"}, {"limit", "2"}, {"sessionId", "s-1"}}));
    ASSERT_TRUE(h.run("channel_messages_page", R"({"handleId":")" + handle + R"(","cursor":"abc","limit":1})", "k2") ||
                true);
    // Looks only at what was asked of the platform. The call is recorded before its answer is
    // checked, so the query is there even though two items do not fit a limit of 1.
    EXPECT_EQ(h.calls.back().query.at("cursor"), "abc");
    EXPECT_EQ(h.calls.back().query.at("limit"), "1");

    // Requests refused before any call.
    h.calls.clear();
    // A cursor and an after exclude each other, the limit is a number from 1 to 2, a cursor holds
    // no space and at most 2,048 characters, and an after must stay below 2^53.
    for (const std::string& request : std::vector<std::string>{
             R"({"handleId":"channel_1","cursor":"a","after":1})", R"({"handleId":"channel_1","limit":3})",
             R"({"handleId":"channel_1","limit":0})", R"({"handleId":"channel_1","cursor":"a b"})",
             R"({"handleId":"channel_1","cursor":")" + std::string(2049, 'c') + "\"}",
             R"({"handleId":"channel_1","after":9007199254740992})", R"({"handleId":"channel_1","limit":"2"})"}) {
        EXPECT_EQ(problem_of(h.run("channel_messages_page", request, "r" + request.substr(0, 40))),
                  "400 invalid_request channel request is invalid")
            << request.substr(0, 60);
    }
    EXPECT_TRUE(h.calls.empty());
}

// The page checks: `ask` is the request's window, `items` the answer's.
TEST(WorldChannels, PagesArePassedOnlyWhenTheirItemsFitTheWindowTheyWereAskedFor) {
    // Without a window the sequences must fall, so 3 then 2 passes and 2 then 3 does not. With an
    // after they must rise and lie above it: after 1 takes 2 and 3, after 2 refuses 2. With a
    // cursor rising is accepted too, but not the same sequence twice. An id may not repeat either.
    // A platform page that already has a handleId is refused, since that member is the host's to
    // add.
    const struct {
        const char* ask;
        std::string page;
        const char* outcome;
    } cases[] = {
        {"", R"({"revision":1,"items":[]})", "ok"},
        {"", R"({"revision":9007199254740992,"items":[]})", "502"},
        {"", R"({"revision":1,"items":[)" + message("a", 3) + "," + message("b", 2) + "]}", "ok"},
        {"", R"({"revision":1,"items":[)" + message("a", 2) + "," + message("b", 3) + "]}", "502"},
        {R"(,"limit":1)", R"({"revision":1,"items":[)" + message("a", 3) + "," + message("b", 2) + "]}", "502"},
        {R"(,"after":1)", R"({"revision":1,"items":[)" + message("a", 2) + "," + message("b", 3) + "]}", "ok"},
        {R"(,"after":2)", R"({"revision":1,"items":[)" + message("a", 2) + "]}", "502"},
        {R"(,"cursor":"x")", R"({"revision":1,"items":[)" + message("a", 2) + "," + message("b", 5) + "]}", "ok"},
        {R"(,"cursor":"x")", R"({"revision":1,"items":[)" + message("a", 2) + "," + message("b", 2) + "]}", "502"},
        {"", R"({"revision":1,"items":[)" + message("a", 3) + "," + message("a", 2) + "]}", "502"},
        {"", R"({"revision":1,"items":[)" + message("a", 1, "  ") + "]}", "502"},
        {"", R"({"revision":1,"items":[)" + message("a", 1, "x\\u0000") + "]}", "502"},
        {"", R"({"revision":1,"items":[)" + message("a", 1, std::string(4001, 'y')) + "]}", "502"},
        {"", R"({"revision":1,"items":[],"nextCursor":""})", "502"},
        {"", R"({"revision":1,"items":[],"nextCursor":null})", "ok"},
        {"", R"({"revision":1,"items":[],"handleId":"channel_1"})", "502"},
    };
    Host h;
    const std::string handle = h.open();
    int n = 0;
    for (const auto& c : cases) {
        h.answer = [&](const model::UpstreamRequest&) { return c.page; };
        // The window is spliced in right after the handle, so it is either empty or starts with a
        // comma: ,"limit":1 gives {"handleId":"channel_1","limit":1}.
        const auto got = h.run("channel_messages_page", R"({"handleId":")" + handle + "\"" + c.ask + "}",
                               "page-" + std::to_string(++n));
        EXPECT_EQ(got ? "ok" : std::to_string(got.error().status), c.outcome) << c.ask << " " << c.page;
        if (!got) {
            // The game is told the same thing whichever check failed.
            EXPECT_EQ(got.error().message, "channel page invalid");
        }
    }
}

// The admission checked on both sides of the call: an admission that changes
// meanwhile drops the answer; a session that ends meanwhile is answered
// first.
TEST(WorldChannels, AnAdmissionChangeInFlightIs409AndASessionEndInFlightIs503First) {
    Host h;
    std::string handle = h.open();
    // A page that is correct for this request, so the refusals below can only come from what
    // changes during the call.
    h.answer = [](const model::UpstreamRequest&) { return std::string(R"({"revision":1,"items":[]})"); };
    h.during_call = [&] { h.host.channels->sync_admission(ch::Admission{"w-9", "s-9", 9}); };
    EXPECT_EQ(problem_of(h.run("channel_messages_page", R"({"handleId":")" + handle + R"("})")),
              "409 admission_changed channel admission has changed");
    // Left in place, the hook would replace the admission again during the next open and spoil it.
    h.during_call = nullptr;
    // Going back to the first admission does not bring its channel back, which is why another one
    // is opened.
    h.host.channels->sync_admission(ch::Admission{"w-1", "s-1", 5});
    handle = h.open("again");
    // Ending the session ends the admission as well, so both refusals would apply here. The 503
    // must win, as it tells the game that no new open can help.
    h.during_call = [&] { h.gate.close(); };
    EXPECT_EQ(problem_of(h.run("channel_messages_page", R"({"handleId":")" + handle + R"("})", "k3")),
              "503 host_closed player session has ended");
    // The host shut down: the admission ended and its channel closed.
    EXPECT_EQ(h.host.channels->open_count(), 0u);
}

TEST(WorldChannels, AnOpenWhoseAdmissionChangedDuringItsCallOrWhoseCounterIsSpentOpensNothing) {
    Host h;
    h.answer = [](const model::UpstreamRequest&) { return std::string(R"({"revision":1,"cursor":"c1"})"); };
    h.during_call = [&] { h.host.channels->sync_admission(ch::Admission{"w-9", "s-9", 9}); };
    EXPECT_EQ(problem_of(h.run("open_world_channel", R"({"channelKey":"a"})")),
              "409 admission_changed channel admission has changed");
    h.during_call = nullptr;
    // The platform's answer was good, but it belonged to the old admission, so nothing was
    // registered under the new one.
    EXPECT_EQ(h.host.channels->open_count(), 0u);
    // The counter holds the last number given, and no number follows the largest one. The open is
    // refused instead of wrapping round to numbers already used.
    h.host.channels->set_handle_counter(UINT64_MAX);
    const auto spent = h.run("open_world_channel", R"({"channelKey":"a"})", "k4");
    EXPECT_EQ(problem_of(spent), "503 upstream_unavailable channel events unavailable");
    EXPECT_TRUE(!spent && spent.error().retryable);
    h.host.channels->set_handle_counter(UINT64_MAX - 1);
    // From UINT64_MAX - 1 there is exactly one number left, and it is still given out.
    EXPECT_EQ(h.open("b"), "channel_18446744073709551615");
}

TEST(WorldChannels, ARefusedSnapshotEventStoresNothingAndARefusedCloseEventStillCloses) {
    SessionGate gate = *SessionGate::for_player("usr_me", "Me");
    // Switches the event sink between refusing, which returns nullopt, and taking an event, which
    // returns a cursor. It is captured by reference, so a change applies to the next event.
    bool refuse = true;
    ch::ChannelsState registry(gate, [&](std::string_view, const json::Value&, const GatePass&) {
        return refuse ? std::nullopt : std::optional<std::string>("1");
    });
    registry.sync_admission(ch::Admission{"w", "s", 1});
    // An open has two steps: begin_open gives the admission to ask under, and register_open stores
    // the channel if that admission still holds. The same value serves for all the opens below, as
    // the admission does not change.
    auto admitted = registry.begin_open();
    ASSERT_TRUE(admitted);
    EXPECT_EQ(registry.register_open(*admitted, "a", {1, "c1"}).error().message, "channel events unavailable");
    EXPECT_EQ(registry.open_count(), 0u);
    refuse = false;
    ASSERT_TRUE(registry.register_open(*admitted, "a", {1, "c1"}));
    refuse = true;
    // The refused open had already used up number 1, so the channel stored after it is channel_2.
    // Its closing event is refused too, but a close must not depend on the feed, and the channel
    // goes.
    EXPECT_TRUE(registry.close_handle("channel_2"));
    EXPECT_EQ(registry.open_count(), 0u);
    // A closed gate: the open is refused, a close is 409 with the entry gone.
    refuse = false;
    ASSERT_TRUE(registry.register_open(*admitted, "b", {1, "c1"}));
    ASSERT_TRUE(registry.register_open(*admitted, "c", {1, "c1"}));
    gate.close();
    EXPECT_EQ(registry.register_open(*admitted, "d", {1, "c1"}).error().status, 409);
    // This is channel_3, opened as "b". The caller gets a 409, yet the entry is gone: one channel
    // is left of two.
    EXPECT_EQ(registry.close_handle("channel_3").error().status, 409);
    EXPECT_EQ(registry.open_count(), 1u);
    // The channel that is left, channel_4, is still stored but can no longer be used behind the
    // closed gate.
    EXPECT_EQ(registry.admit("channel_4").error().status, 409);
}

// Lets protoc, which must be on the path, read the encoded bytes against the host's schema, so the
// encoder is checked by an independent reader and not by its own counterpart.
std::string protoc_decode(const std::string& message, const std::vector<std::uint8_t>& bytes) {
    testing::TempDir dir;
    // The stream is a temporary and closes at the end of this statement, so the bytes are in the
    // file before protoc opens it.
    std::ofstream(dir.path() / "answer.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return testing::shell_output(
        "protoc --decode=vantor.platform.v1." + message + " --proto_path=" + std::string(VANTOR_SOURCE_DIR) +
        "/daemon/src/platform_protocol host.proto " + "messaging.proto < " + (dir.path() / "answer.bin").string());
}

TEST(WorldChannelAnswers, TheGameReadsEachResultInItsMessageAndRefusedResultsAre502) {
    // Rows that are refused leave the message name empty, as nothing is decoded. A closed of false
    // is a valid answer but decodes to empty text, since protoc prints no line for it; the text
    // "false" is refused, because the type must match. A page must have its handleId, as text.
    const struct {
        const char* name;
        std::string result;
        const char* message;
        std::string decoded;  // "502" when refused
    } cases[] = {
        {"open_world_channel",
         R"({"handleId":"channel_1","worldId":"w-1","channelKey":"lobby","snapshot":{"revision":9,"cursor":"4"}})",
         "WorldChannelOpened",
         "handle_id: \"channel_1\"\nworld_id: \"w-1\"\nchannel_key: \"lobby\"\nsnapshot {\n  revision: 9\n  cursor: "
         "\"4\"\n}"},
        {"open_world_channel", R"({"handleId":"channel_1","worldId":"w-1","channelKey":"lobby"})", "", "502"},
        {"close_world_channel", R"({"closed":true})", "WorldChannelClosed", "closed: true"},
        {"close_world_channel", R"({"closed":false})", "WorldChannelClosed", ""},
        {"close_world_channel", R"({"closed":"false"})", "", "502"},
        {"close_world_channel", R"({})", "", "502"},
        {"send_channel_message", std::string(kReceipt), "ChannelReceipt",
         "id: \"m-1\"\nconversation_id: \"c-1\"\nsequence: 7\nauthor_kind: \"player\"\nplayer_id: \"usr_me\"\n"
         "created_at: \"2030-01-01T00:00:00Z\"\nexpires_at: \"2030-01-02T00:00:00Z\""},
        {"channel_messages_page", R"({"revision":4,"items":[)" + message("m-1", 1) + R"(],"handleId":"channel_2"})",
         "ChannelMessagesPage",
         "revision: 4\nitems {\n  id: \"m-1\"\n  conversation_id: \"c-1\"\n  sequence: 1\n  author_kind: "
         "\"creator_system\"\n  created_at: \"2030-01-01T00:00:00Z\"\n  expires_at: \"2030-01-02T00:00:00Z\"\n  text: "
         "\"hello\"\n}\nhandle_id: \"channel_2\""},
        {"channel_messages_page", R"({"revision":4,"items":[],"nextCursor":"n"})", "", "502"},
        {"channel_messages_page", R"({"revision":4,"items":[],"handleId":7})", "", "502"},
        {"channel_messages_page", R"([4,[],null])", "", "502"},
    };
    for (const auto& c : cases) {
        auto encoded = wire::encode_channel_answer(c.name, parse(c.result));
        if (c.decoded == "502") {
            ASSERT_FALSE(encoded) << c.result;
            // "502" only marks the row as refused; what is compared is the error's code.
            EXPECT_EQ(encoded.error().code, "response_invalid");
            continue;
        }
        ASSERT_TRUE(encoded) << c.result;
        EXPECT_EQ(protoc_decode(c.message, *encoded), c.decoded) << c.result;
    }
}

// The host's feed numbers its events under its epoch, reads back only its
// own cursors, hands a reader what follows one, tells its listener of each
// event it keeps and keeps none once the session has ended.
TEST(HostEventFeed, CursorsNameTheFeedsNumbersAndAReaderGetsWhatFollows) {
    auto gate = *SessionGate::for_player("usr_me", "Me");
    const std::string epoch = "desktop_feed-1";
    // Room for three events, so that the fourth one below pushes out the first.
    ch::EventLog log(epoch, 3);
    int told = 0;
    const auto id = log.listen([&] { ++told; });
    const json::Value payload = parse(R"({"handleId":"channel_1","revision":3})");
    // Every append gets a fresh pass, and numbering starts at 1, so the cursors run from
    // desktop_feed-1_1 to desktop_feed-1_4.
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(log.append("channel.snapshot", payload, *gate.enter()), epoch + "_" + std::to_string(i));
    EXPECT_EQ(told, 4);
    // The oldest went past the capacity; a reader after 2 gets 3 and 4.
    const auto after = log.entries_after(*log.sequence_of(epoch + "_2"));
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].sequence, 3u);
    EXPECT_EQ(after[1].sequence, 4u);
    // Sequence 0 stands before every event, so this reads all that is kept: 2, 3 and 4.
    EXPECT_EQ(log.entries_after(0).front().sequence, 2u);
    // A cursor has exactly one spelling: this feed's epoch, an underscore and the plain number.
    // Another epoch, a leading zero, a sign, or anything before or after it makes it unreadable,
    // so a cursor of another feed is never taken for a place in this one.
    for (const std::string& other :
         std::vector<std::string>{"", "4", "desktop_feed-2_4", epoch + "_", epoch + "_04", epoch + "_+4", epoch + "4",
                                  epoch + "_4x", "x" + epoch + "_4"})
        EXPECT_FALSE(log.sequence_of(other)) << other;
    // A listener taken back is told nothing; a stale one cannot take back the next.
    log.unlisten(id);
    // Adds 10 where the first listener added 1, so the total shows who was called: 4 + 10 = 14
    // means the new one alone.
    const auto next = log.listen([&] { told += 10; });
    log.unlisten(id);
    EXPECT_TRUE(log.append("channel.closed", parse(R"({"handleId":"channel_1","reason":"closed"})"), *gate.enter()));
    EXPECT_EQ(told, 14);
    log.unlisten(next);
    // Taken while the session is open and used after its end. Holding a pass is not enough: the
    // log refuses the event and the listener hears nothing.
    const auto pass = gate.enter();
    gate.close();
    EXPECT_FALSE(log.append("channel.closed", payload, *pass));
    EXPECT_EQ(told, 14);
    // The last event kept is the fifth, the one appended before the gate closed.
    EXPECT_EQ(log.entries_after(0).back().sequence, 5u);
}

}  // namespace
}  // namespace vantor::host::core
