// The social realtime session against the stand-in's WebSocket: live and
// its faults, the back-off, the capability's renewal, the authenticate
// frame as protoc reads it, the pushed events and navigation requests.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "daemon/tests/social/service_fixture.h"
#include "social/realtime.h"
#include "tests/support/peer_script.h"
#include "tests/support/under_load.h"

namespace vantor::social {
namespace {

class Realtime : public SocialServiceTest {
protected:
    void SetUp() override {
        SocialServiceTest::SetUp();
        prepare();
    }
    void prepare() {
        standin_->call("POST", "/social/token", R"({"token": "token-me", "playerId": "me"})");
        standin_->call("POST", "/social/model", R"({"playerId": "me"})");
    }
    void realtime(const std::string& config) { standin_->call("POST", "/social/realtime", config); }
    json::Value realtime_log() { return *json::parse_tree(standin_->call("GET", "/social/realtime/log", "")); }
    bool push(const std::string& step) {
        return standin_->call("POST", "/social/realtime/push", step).find("true") != std::string::npos;
    }
    static SocialTimings fast() {
        return SocialTimings{.realtime_ping_interval = 60s,
                             .realtime_renewal_cap = 45s,
                             .refresh_spacing = 1ms,
                             .realtime_io_limit = 10s,
                             .realtime_resync_wait = 1s,
                             .realtime_backoff_unit = 20ms};
    }
    void begin(SocialTimings timings = fast()) {
        start(timings);
        sign_in("me");
    }
    // Signs out and lets the session's task end before the service goes.
    void finish() {
        const auto& session = social_->core().state.session;
        const auto done = session ? session->done : nullptr;
        sign_out();
        EXPECT_TRUE(run_until(
            [&](const Snapshot& s) { return s.availability == Availability::signed_out && (!done || *done); }));
        social_.reset();
        io_.restart();
        io_.poll();
    }
    // A control.events frame on the current connection; once its effect is
    // there, whatever the connection carried before it has been read.
    void push_marker() {
        const auto before = snapshot().party_chat_revision;
        ASSERT_TRUE(push(R"({"frame": {"type": "control.events", "events": [{"type": "party.channel_changed"}]}})"));
        ASSERT_TRUE(run_until([&](const Snapshot& s) { return s.party_chat_revision > before; }));
    }
    // One refresh's exchange with the platform, asked for and answered: what
    // was asked of it before has been answered by then.
    void round_trip() {
        const auto answered = run(social_->handle_command("me", action::Refresh{}));
        EXPECT_TRUE(std::holds_alternative<protocol::response::SocialReply>(answered));
    }
    std::size_t authorizations() { return std::ranges::count(targets(), std::string("/v1/social/realtime:authorize")); }
    bool live() { return snapshot().live; }
    std::size_t attempts() { return realtime_log().find("attempts")->as_array().size(); }
    std::size_t homes() {
        std::size_t n = 0;
        for (const auto& target : targets()) n += target == "/v1/social/home";
        return n;
    }
    // The connections' events of one kind, as the stand-in logged them.
    std::vector<json::Value> events(const std::string& kind) {
        std::vector<json::Value> out;
        const json::Value stand_in_log = realtime_log();
        for (const auto& event : stand_in_log.find("events")->as_array())
            if (event.find("kind")->as_string() == kind) out.push_back(event);
        return out;
    }
};

constexpr const char* kReady = R"({"frame": {"type": "control.ready"}})";

TEST_F(Realtime, ReadyMakesLiveAndTheAuthenticateFrameCarriesTheRefreshsCursor) {
    realtime(std::string(R"({"default": {"onAuthenticate": [)") + kReady + "]}}");
    begin();
    ASSERT_TRUE(run_until([](const Snapshot& s) { return s.live; }));
    const auto stand_in_log = realtime_log();
    const auto& attempt = stand_in_log.find("attempts")->as_array().at(0);
    EXPECT_EQ(attempt.find("path")->as_string(), "/v1/realtime");
    std::vector<std::string> names;
    for (const auto& header : attempt.find("headers")->as_array()) {
        std::string name = header.as_array().at(0).as_string();
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        names.push_back(name);
        if (name == "sec-websocket-protocol") {
            EXPECT_EQ(header.as_array().at(1).as_string(), "vantor.realtime.v2");
        }
    }
    for (const char* absent : {"authorization", "cookie", "user-agent"})
        EXPECT_EQ(std::ranges::count(names, absent), 0) << absent;
    EXPECT_EQ(std::ranges::count(names, "sec-websocket-protocol"), 1);

    const auto frames = events("frame");
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].find("type")->as_string(), "authenticate");
    EXPECT_EQ(frames[0].find("capability")->as_string(), "cap-1");
    EXPECT_EQ(frames[0].find("cursor")->as_string(), "m1");  // the refresh's messaging cursor
    // protoc's own reading of the bytes: fields 1 to 3 and nothing else.
    testing::TempDir dir;
    const auto file = dir.path() / "frame.bin";
    {
        std::ofstream out(file, std::ios::binary);
        out << testing::from_hex(frames[0].find("hex")->as_string());
    }
    std::string decoded;
    if (FILE* pipe = ::popen(("protoc --decode_raw < " + file.string()).c_str(), "r")) {
        char buffer[512];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) decoded.append(buffer, n);
        ::pclose(pipe);
    }
    EXPECT_EQ(decoded, "1: \"authenticate\"\n2: \"cap-1\"\n3: \"m1\"\n");
    // The first refresh was the realtime session's, before its authorisation.
    const auto entries = log();
    std::vector<std::string> order;
    for (const auto& entry : entries.as_array()) order.push_back(entry.find("raw_path")->as_string());
    const auto home = std::ranges::find(order, "/v1/social/home");
    const auto authorize = std::ranges::find(order, "/v1/social/realtime:authorize");
    EXPECT_LT(home, authorize);
    EXPECT_NE(authorize, order.end());
    finish();
}

// A connection that comes back starts from a new refresh of the home and
// authenticates with that refresh's cursor, not the first one's.
TEST_F(Realtime, EachAttemptAuthenticatesWithItsOwnRefreshsCursor) {
    realtime(std::string(R"({"default": {"onAuthenticate": [)") + kReady + "]}}");
    begin();
    ASSERT_TRUE(run_until([](const Snapshot& s) { return s.live; }));
    const auto homes_before = homes();
    standin_->call("POST", "/social/update", R"({"playerId": "me", "messagingCursor": "m2"})");
    ASSERT_TRUE(push(R"({"close": true})"));
    ASSERT_TRUE(run_until([this](const Snapshot& s) { return s.live && attempts() == 2; }));
    EXPECT_GT(homes(), homes_before);
    const auto frames = events("frame");
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].find("cursor")->as_string(), "m1");
    EXPECT_EQ(frames[1].find("type")->as_string(), "authenticate");
    EXPECT_EQ(frames[1].find("cursor")->as_string(), "m2");
    finish();
}

// Each fault drops live and the next connection makes it live again; a
// text frame changes nothing.
TEST_F(Realtime, FaultsDropLiveAndTheSessionComesBack) {
    struct Case {
        const char* name;
        std::string first_plan;  // of the first connection
        bool was_live;           // the first connection became live first
    };
    const std::string ready = kReady;
    const std::vector<Case> cases = {
        {"close frame", R"({"onAuthenticate": [)" + ready + R"(, {"delayMs": 100}, {"close": true}]})", true},
        {"tcp reset", R"({"onAuthenticate": [)" + ready + R"(, {"delayMs": 100}, {"reset": true}]})", true},
        {"undecodable", R"({"onAuthenticate": [)" + ready + R"(, {"delayMs": 100}, {"bytes_hex": "ff"}]})", true},
        {"too large", R"({"onAuthenticate": [)" + ready + R"(, {"delayMs": 100}, {"size": 131073}]})", true},
        {"no pong", R"({"pong": false, "onAuthenticate": [)" + ready + "]}", true},
        {"stalled handshake", R"({"handshakeDelayMs": 1500})", false},
        {"no subprotocol", R"({"subprotocol": null, "onAuthenticate": [)" + ready + "]}", false},
        {"other subprotocol", R"({"subprotocol": "vantor.realtime.v3", "onAuthenticate": [)" + ready + "]}", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standin_->reset();
        prepare();
        realtime(R"({"plans": [)" + c.first_plan + R"(], "default": {"onAuthenticate": [)" + ready + "]}}");
        auto timings = fast();
        timings.realtime_ping_interval = 300ms;
        timings.realtime_io_limit = 500ms;
        begin(timings);
        if (c.was_live) {
            ASSERT_TRUE(run_until([](const Snapshot& s) { return s.live; }));
        }
        // Live again only on the second connection.
        ASSERT_TRUE(run_until([this](const Snapshot& s) { return s.live && attempts() >= 2; }));
        EXPECT_EQ(attempts(), 2u);
        finish();
    }
    // A text frame is passed over: one connection, live throughout.
    standin_->reset();
    prepare();
    realtime(R"({"default": {"onAuthenticate": [)" + ready + R"(, {"text": "hello"}, )" + ready + "]}}");
    begin();
    ASSERT_TRUE(run_until([](const Snapshot& s) { return s.live; }));
    push_marker();
    EXPECT_TRUE(live());
    EXPECT_EQ(attempts(), 1u);
    finish();
}

TEST_F(Realtime, PingsCarryVantorAndAnsweredPingsKeepTheConnection) {
    realtime(std::string(R"({"default": {"onAuthenticate": [)") + kReady + "]}}");
    auto timings = fast();
    timings.realtime_ping_interval = 100ms;
    begin(timings);
    ASSERT_TRUE(run_until([](const Snapshot& s) { return s.live; }));
    // Four pings, waited for rather than timed: a loaded machine sends them late.
    ASSERT_TRUE(run_until([this](const Snapshot&) { return events("ping").size() >= 4; }));
    EXPECT_TRUE(live());
    EXPECT_EQ(attempts(), 1u) << json::to_text(realtime_log());
    const auto pings = events("ping");
    EXPECT_GE(pings.size(), 4u);
    for (const auto& ping : pings) EXPECT_EQ(ping.find("payload")->as_string(), "76616e746f72");  // "vantor"
    finish();
}

// Attempts wait 1, 2, 4 … 60 units times the jitter; a ready frame starts
// over at 1; a resync waits its own time and keeps the count.
TEST_F(Realtime, BackOffGrowsAndReadyAndResyncReset) {
    // Each gap is held to its wait within 150 ms of real time (the test runs
    // alone, so that no test beside it stretches the gaps): a wrong step
    // (the count not started over, or one step on) adds more than that from
    // the fourth unit on. The steps themselves are the rules test's. Busy
    // loops beside the run time stretch it further.
    if (testing::under_load()) GTEST_SKIP() << "measures real back-off gaps, not run beside busy loops";
    const std::string close = R"({"onAuthenticate": [{"close": true}]})";
    const std::string ready_then_close = std::string(R"({"onAuthenticate": [)") + kReady + R"(, {"close": true}]})";
    const std::string resync = R"({"onAuthenticate": [{"frame": {"type": "control.resync_required"}}]})";
    std::string plans;
    for (int i = 0; i < 8; ++i) plans += close + ",";
    plans += ready_then_close + "," + close + "," + resync + "," + close;
    realtime(R"({"plans": [)" + plans + R"(], "default": {"onAuthenticate": [)" + kReady + "]}}");
    constexpr double kUnit = 0.050;
    auto timings = fast();
    timings.realtime_backoff_unit = 50ms;
    timings.realtime_resync_wait = 300ms;
    begin(timings);
    // About 200 units of waits in all: 11 s.
    ASSERT_TRUE(run_until([this](const Snapshot& s) { return s.live && attempts() == 13; }, 60s));
    const auto log = realtime_log();
    std::vector<double> closed(13, 0);
    for (const auto& event : log.find("events")->as_array())
        if (event.find("kind")->as_string() == "closed")
            closed.at(static_cast<std::size_t>(std::stoi(event.find("connection")->as_number().text))) =
                std::stod(event.find("time")->as_number().text);
    const auto& attempt_list = log.find("attempts")->as_array();
    // Units of 50 ms, stretched by 1.06 (the fixture's jitter key "0…").
    const std::vector<double> waits = {1, 2, 4, 8, 16, 32, 60, 60, 1, 2, 0.300 / kUnit / 1.06, 4};
    for (std::size_t i = 0; i < waits.size(); ++i) {
        const double wait = waits[i] * kUnit * 1.06;
        const double gap = std::stod(attempt_list.at(i + 1).find("time")->as_number().text) - closed[i];
        EXPECT_GE(gap, wait - 0.005) << "after connection " << i;
        EXPECT_LE(gap, wait + 0.150) << "after connection " << i;
    }
    finish();
}

TEST_F(Realtime, TheCapabilityIsRenewedOnTheSameConnection) {
    // 2.5 s of life: renewed after about 1.25 s with "reauthenticate".
    realtime(std::string(R"({"lifetimeMs": 2500, "default": {"onAuthenticate": [)") + kReady + "]}}");
    begin();
    ASSERT_TRUE(run_until([](const Snapshot& s) { return s.live; }));
    ASSERT_TRUE(run_until([this](const Snapshot&) { return events("frame").size() >= 2; }));
    const auto frames = events("frame");
    EXPECT_EQ(frames[1].find("type")->as_string(), "reauthenticate");
    EXPECT_EQ(frames[1].find("capability")->as_string(), "cap-2");
    EXPECT_TRUE(frames[1].find("cursor")->kind() == json::Kind::null);
    const json::Value stand_in_log = realtime_log();
    const auto& times = stand_in_log.find("authorizations")->as_array();
    const double renewed_after = std::stod(times.at(1).as_number().text) - std::stod(times.at(0).as_number().text);
    EXPECT_GE(renewed_after, 1.2);
    EXPECT_LE(renewed_after, 1.6);
    EXPECT_EQ(attempts(), 1u);
    EXPECT_TRUE(live());
    finish();

    // 1.9 s of life is refused before any connection, and tried again.
    standin_->reset();
    prepare();
    realtime(R"({"lifetimeMs": 1900})");
    begin();
    ASSERT_TRUE(
        run_until([this](const Snapshot&) { return realtime_log().find("authorizations")->as_array().size() >= 3; }));
    EXPECT_EQ(attempts(), 0u);
    EXPECT_FALSE(live());
    finish();
}

TEST_F(Realtime, AuthorizationRefusals) {
    struct Case {
        int status;
        const char* code;
        bool retried;
    };
    const std::vector<Case> cases = {
        {404, "not_found", false},   {403, "forbidden", false},  {405, "method_not_allowed", false},
        {429, "rate_limited", true}, {503, "unavailable", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        standin_->reset();
        prepare();
        realtime(std::string(R"({"default": {"onAuthenticate": [)") + kReady + "]}}");
        standin_->script(R"({"path": "/v1/social/realtime:authorize", "status": )" + std::to_string(c.status) +
                         R"(, "headers": [["Retry-After", "1"]], "body": "{\"error\": {\"code\": \")" + c.code +
                         R"(\"}}"})");
        begin();
        ASSERT_TRUE(run_until([](const Snapshot& s) { return s.availability == Availability::available; }));
        if (c.retried) {
            ASSERT_TRUE(run_until([](const Snapshot& s) { return s.live; }));
        } else {
            // Refused, and a later exchange has come and gone: still no
            // connection, and the home goes on.
            ASSERT_TRUE(run_until([this](const Snapshot&) { return authorizations() >= 1; }));
            const auto homes_before = homes();
            round_trip();
            EXPECT_GT(homes(), homes_before);
            EXPECT_FALSE(live());
            EXPECT_EQ(attempts(), 0u);
        }
        finish();
    }
    // An age restriction ends the whole session.
    standin_->reset();
    prepare();
    realtime(R"({})");
    standin_->script(
        R"({"path": "/v1/social/realtime:authorize", "status": 403, "body": "{\"error\": {\"code\": \"age_restricted\"}}"})");
    begin();
    ASSERT_TRUE(run_until([](const Snapshot& s) { return s.availability == Availability::age_restricted; }));
    finish();
}

TEST_F(Realtime, PushedEventsRefreshAndRaiseTheRevisions) {
    realtime(std::string(R"({"default": {"onAuthenticate": [)") + kReady + "]}}");
    begin();
    ASSERT_TRUE(run_until([](const Snapshot& s) { return s.live; }));
    // The session's own first refresh is over before the cases count homes.
    ASSERT_TRUE(run_until([this](const Snapshot&) {
        const auto refresh = social_->core().state.session->refresh;
        return !refresh->pending && refresh->outcomes.current().generation == refresh->generation;
    }));
    struct Case {
        std::string frame;  // events of a control.events frame
        std::uint64_t inbox, party_chat;
        bool refreshed;
    };
    auto event = [](const std::string& type, const std::string& payload = "") {
        return R"({"type": ")" + type + "\"" + payload + "}";
    };
    const std::vector<Case> cases = {
        // The home's messaging revision is 1.
        {event("dm.changed", R"(, "messagingRevision": {"revision": "5"})"), 1, 0, true},
        {event("dm.changed", R"(, "messagingRevision": {"revision": "5"})"), 0, 0, false},
        {event("dm.changed", R"(, "opaque": "Ng==")"), 0, 0, false},
        {event("party.member_joined"), 1, 0, true},
        {event("party.updated"), 0, 0, true},
        {event("party.channel_changed"), 0, 1, false},
        {event("social." + std::string(122, 'x')), 0, 0, false},
        {event("social." + std::string(121, 'x')), 1, 0, true},
        {event("other.thing"), 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame.substr(0, 60));
        const auto before = snapshot();
        const auto homes_before = homes();
        const auto refresh = social_->core().state.session->refresh;
        const auto asked = refresh->generation;
        ASSERT_TRUE(push(R"({"frame": {"type": "control.events", "events": [)" + c.frame + "]}}"));
        push_marker();
        EXPECT_EQ(snapshot().inbox_revision - before.inbox_revision, c.inbox);
        EXPECT_EQ(snapshot().party_chat_revision - before.party_chat_revision, c.party_chat + 1);  // and the marker's
        EXPECT_EQ(refresh->generation > asked, c.refreshed);
        if (c.refreshed) {
            EXPECT_TRUE(run_until([&](const Snapshot&) { return homes() > homes_before; }));
        } else {
            EXPECT_EQ(homes(), homes_before);
        }
    }
    EXPECT_TRUE(live());
    EXPECT_EQ(attempts(), 1u);
    finish();
}

TEST_F(Realtime, NavigationRequestsArePublishedAndAcknowledgedOnce) {
    realtime(std::string(R"({"default": {"onAuthenticate": [)") + kReady + "]}}");
    standin_->script(R"({"path": "/v1/me/app-navigation/*", "status": 204, "times": 10, "body": ""})");
    begin();
    ASSERT_TRUE(run_until([](const Snapshot& s) { return s.live; }));
    auto request = [](const std::string& id, const std::string& members) {
        const std::string text =
            R"({"requestId": ")" + id + R"(", "expiresAt": "2000-01-01T00:00:00Z", )" + members + "}";
        std::string base64;
        static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (std::size_t i = 0; i < text.size(); i += 3) {
            std::uint32_t n = static_cast<std::uint8_t>(text[i]) << 16;
            if (i + 1 < text.size()) n |= static_cast<std::uint8_t>(text[i + 1]) << 8;
            if (i + 2 < text.size()) n |= static_cast<std::uint8_t>(text[i + 2]);
            base64 += kAlphabet[(n >> 18) & 63];
            base64 += kAlphabet[(n >> 12) & 63];
            base64 += i + 1 < text.size() ? kAlphabet[(n >> 6) & 63] : '=';
            base64 += i + 2 < text.size() ? kAlphabet[n & 63] : '=';
        }
        return R"({"type": "app.navigation_requested", "opaque": ")" + base64 + "\"}";
    };
    const std::string first = "nav_0123456789abcdef0123456789abcdef";
    const std::string second = "nav_fedcba9876543210fedcba9876543210";
    const std::string upper = "nav_0123456789ABCDEF0123456789abcdef";
    const auto revision = snapshot().revision;
    ASSERT_TRUE(push(R"({"frame": {"type": "control.events", "events": [)" +
                     request(first, R"("destination": "party", "partyId": "p1")") + ", " +
                     request(second, R"("destination": "home")") + ", " + request(upper, R"("destination": "home")") +
                     "]}}"));
    ASSERT_TRUE(run_until([&](const Snapshot& s) { return s.navigation && s.navigation->request_id == second; }));
    // All three read; both acknowledgements there, and a later exchange
    // answered, by which a third would have come.
    push_marker();
    EXPECT_EQ(snapshot().revision, revision + 3);  // one publication each, and the marker's
    EXPECT_EQ(snapshot().navigation->link, environment::Link(environment::link::Page{environment::AppPage::home}));
    auto acknowledgements = [this] {
        return std::ranges::count_if(targets(), [](const std::string& t) { return t.starts_with("/v1/me/app-"); });
    };
    ASSERT_TRUE(run_until([&](const Snapshot&) { return acknowledgements() >= 2; }));
    round_trip();
    std::vector<std::string> acknowledged;
    std::vector<std::string> keys;
    const json::Value requests = log();
    for (const auto& entry : requests.as_array()) {
        const std::string path = entry.find("raw_path")->as_string();
        if (!path.starts_with("/v1/me/app-navigation/")) continue;
        acknowledged.push_back(entry.find("method")->as_string() + " " + path + " " +
                               testing::from_hex(entry.find("body_hex")->as_string()));
        for (const auto& header : entry.find("headers")->as_array())
            if (std::string name = header.as_array().at(0).as_string();
                std::ranges::equal(name, std::string_view("idempotency-key"),
                                   [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; }))
                keys.push_back(header.as_array().at(1).as_string());
    }
    std::ranges::sort(acknowledged);
    EXPECT_EQ(acknowledged, (std::vector<std::string>{"POST /v1/me/app-navigation/" + first + ":opened {}",
                                                      "POST /v1/me/app-navigation/" + second + ":opened {}"}));
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_NE(keys[0], keys[1]);
    finish();
}

// The events of a session that was replaced change no snapshot field and
// acknowledge nothing; their refresh requests still go to that session's
// refresh record. The same events on the current session do change them.
TEST_F(Realtime, EventsOfAReplacedSessionChangeNothing) {
    realtime(R"({})");  // no ready frame: only the events below move the fields
    standin_->script(R"({"path": "/v1/me/app-navigation/*", "status": 204, "times": 10, "body": ""})");
    begin();
    ASSERT_TRUE(run_until([](const Snapshot& s) { return s.availability == Availability::available; }));
    const SocialHandle replaced = SocialHandle::clone(*social_, *social_->core().state.session);
    sign_out();
    ASSERT_TRUE(run_until([&](const Snapshot& s) { return s.availability == Availability::signed_out; }));
    sign_in("me");
    ASSERT_TRUE(run_until([](const Snapshot& s) { return s.availability == Availability::available; }));
    // The new session's own first refresh is over.
    ASSERT_TRUE(run_until([this](const Snapshot&) {
        const auto refresh = social_->core().state.session->refresh;
        return !refresh->pending && refresh->outcomes.current().generation == refresh->generation;
    }));
    ASSERT_NE(social_->core().state.session->generation, replaced.generation);

    const std::vector<realtime::Event> events = {
        realtime::event::Navigation{
            .payload =
                R"({"requestId": "nav_0123456789abcdef0123456789abcdef", "expiresAt": "x", "destination": "home"})"},
        realtime::event::PartyChannel{},
        realtime::event::Messaging{.revision = 99},
        realtime::event::Refresh{.inbox = true},
    };
    struct Fields {
        std::uint64_t inbox, party_chat, messaging;
        bool navigation;
    };
    auto fields = [this] {
        return Fields{snapshot().inbox_revision, snapshot().party_chat_revision,
                      social_->core().state.messaging_revision, snapshot().navigation.has_value()};
    };
    auto acknowledged = [this] {
        return std::ranges::count_if(targets(), [](const std::string& t) { return t.starts_with("/v1/me/app-"); });
    };
    const Fields before = fields();
    const std::uint64_t requested = replaced.refresh->generation;
    run(realtime::handle_events(replaced, events));
    // An acknowledgement would have been sent before a later exchange ends.
    round_trip();
    const Fields after = fields();
    EXPECT_EQ(after.inbox, before.inbox);
    EXPECT_EQ(after.party_chat, before.party_chat);
    EXPECT_EQ(after.messaging, before.messaging);
    EXPECT_FALSE(after.navigation);
    EXPECT_EQ(acknowledged(), 0);
    // Only the refresh that needs no current session (dm.changed raises
    // nothing, so it asks for none).
    EXPECT_EQ(replaced.refresh->generation, requested + 1);

    const SocialHandle current = SocialHandle::clone(*social_, *social_->core().state.session);
    run(realtime::handle_events(current, events));
    ASSERT_TRUE(run_until([&](const Snapshot&) { return acknowledged() >= 1; }));
    round_trip();
    const Fields moved = fields();
    EXPECT_EQ(moved.inbox, before.inbox + 2);  // dm.changed and the social event
    EXPECT_EQ(moved.party_chat, before.party_chat + 1);
    EXPECT_EQ(moved.messaging, 99u);
    EXPECT_TRUE(moved.navigation);
    EXPECT_EQ(acknowledged(), 1);
    finish();
}

// Python's ssl peers in place of the platform: a certificate of another CA,
// or of the right CA for another name, gets no byte of the upgrade; the
// right certificate gets it.
TEST_F(Realtime, NothingIsSentToAnUntrustedPeer) {
    testing::TempDir dir;
    const auto folder = dir.path().string();
    const std::string ca = std::filesystem::path(standin_->ca_bundle()).parent_path().string();
    const std::string quiet = " > /dev/null 2>&1";
    auto run_shell = [](const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; };
    const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes";
    run_shell("openssl req -x509" + key + " -keyout " + folder + "/other.key -out " + folder +
              "/other.crt -days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1" + quiet);
    for (const std::string name : {"wrong", "right"}) {
        const std::string san = name == "wrong" ? "DNS:other.vantor.test" : "IP:127.0.0.1";
        run_shell("openssl req" + key + " -keyout " + folder + "/" + name + ".key -out " + folder + "/" + name +
                  ".csr -subj /CN=" + name + quiet);
        run_shell("printf 'subjectAltName=" + san + "\\nextendedKeyUsage=serverAuth\\n' > " + folder + "/" + name +
                  ".ext");
        run_shell("openssl x509 -req -in " + folder + "/" + name + ".csr -CA " + ca + "/ca.crt -CAkey " + ca +
                  "/ca.key -set_serial 7 -days 1 -out " + folder + "/" + name + ".crt -extfile " + folder + "/" + name +
                  ".ext" + quiet);
    }
    realtime(std::string(R"({"default": {"onAuthenticate": [)") + kReady + "]}}");
    for (const std::string name : {"other", "wrong", "right"}) {
        SCOPED_TRACE(name);
        const std::string log_file = folder + "/" + name + ".log";
        FILE* peer = ::popen(("/usr/bin/python3 " + std::string(VANTOR_SOURCE_DIR) + "/tests/platform/tls_peer.py " +
                              folder + "/" + name + ".crt " + folder + "/" + name + ".key " + log_file + " 2")
                                 .c_str(),
                             "r");
        ASSERT_TRUE(peer);
        char line[32] = {};
        ASSERT_TRUE(std::fgets(line, sizeof line, peer));
        realtime_base_ = "https://127.0.0.1:" + std::string(line, std::strcspn(line, "\n"));
        begin();
        // The peer logs each connection once it is over.
        ASSERT_TRUE(run_until([&](const Snapshot&) {
            std::ifstream in(log_file);
            std::string entry;
            return std::getline(in, entry) && !entry.empty();
        }));
        EXPECT_FALSE(live());
        finish();
        ::pclose(peer);
        std::ifstream in(log_file);
        std::size_t connections = 0;
        std::size_t sent = 0;
        for (std::string entry; std::getline(in, entry);) {
            const auto value = json::parse_tree(entry);
            ASSERT_TRUE(value) << entry;
            ++connections;
            sent += std::stoul(value->find("bytes")->as_number().text);
            EXPECT_TRUE(value->find("sni")->is_null());  // no server name for an address
        }
        EXPECT_GE(connections, 1u);
        if (name == "right") {
            EXPECT_GT(sent, 0u);
        } else {
            EXPECT_EQ(sent, 0u);
        }
    }
}

// A base without TLS has no WebSocket: realtime ends once authorised, with
// no connection and no second authorisation.
TEST_F(Realtime, APlainHttpBaseEndsRealtime) {
    realtime(std::string(R"({"default": {"onAuthenticate": [)") + kReady + "]}}");
    realtime_base_ = "http://127.0.0.1:1";
    begin();
    ASSERT_TRUE(run_until([](const Snapshot& s) { return s.availability == Availability::available; }));
    // Authorised, and a later exchange answered: a second authorisation
    // would have been asked for by then.
    ASSERT_TRUE(run_until([this](const Snapshot&) { return authorizations() >= 1; }));
    round_trip();
    EXPECT_FALSE(live());
    EXPECT_EQ(attempts(), 0u);
    EXPECT_EQ(realtime_log().find("authorizations")->as_array().size(), 1u);
    finish();
}

}  // namespace
}  // namespace vantor::social
