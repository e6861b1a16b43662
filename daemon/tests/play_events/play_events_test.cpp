// A launched game's play events on a clock the test moves, sent to the
// stand-in's activity endpoint over TLS. The run time runs on a thread of its
// own and the test's thread drives the tracker, as the launch job does; the
// bytes are judged as the stand-in received them, and "occurredAt" and the
// event ids are read back by Python there.

#include "play_events/play_events.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <algorithm>
#include <future>
#include <regex>
#include <set>
#include <thread>

#include "auth/auth.h"
#include "auth/sign_in_config.h"
#include "json/value.h"
#include "provider/tokens.h"
#include "session_store/session_store.h"
#include "tests/support/platform_standin.h"
#include "tests/support/temp_dir.h"

namespace vantor::play_events {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using std::chrono::steady_clock;
using std::chrono::system_clock;

// 2026-03-01T10:30:45.123456Z
const system_clock::time_point kWallAtStart =
    std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + 10h + 30min + 45s + 123456us;
// The account token that sign_in installs. Tests expect it back as the bearer, and refuse(1,
// kToken) aims a 401 at requests carrying it.
const std::string kToken = "pt_play_token";

// Both clocks stand still until the test moves them together.
class ManualPlayClock final : public PlayClock {
public:
    steady_clock::time_point now() const override { return steady_; }
    system_clock::time_point wall_now() const override { return wall_; }
    // To `offset` after the start.
    void set(steady_clock::duration offset) {
        // The offset counts from the start, not from the last call, so set(0s) rewinds the clock
        // and set(-5s) puts it before the start. PlayedTime needs both.
        steady_ = start_ + offset;
        wall_ = kWallAtStart + std::chrono::duration_cast<system_clock::duration>(offset);
    }

private:
    // Five hours past the steady epoch, so that a reading a few seconds before the start is still
    // positive. Must stay declared above steady_, which is initialised from it.
    steady_clock::time_point start_{std::chrono::hours(5)};
    steady_clock::time_point steady_ = start_;
    system_clock::time_point wall_ = kWallAtStart;
};

// The daemon's run time on a thread of its own. `drain` lets every task
// started so far run to its end: the run time runs out of work.
class RunTime {
public:
    RunTime() { start(); }
    ~RunTime() {
        // The thread runs on io_, so it has to be joined before the members go; destroying a
        // joinable std::thread would end the process. stop() drops what is still queued instead of
        // waiting for it, so a test that cares about its tasks drains first.
        guard_.reset();
        io_.stop();
        thread_.join();
    }
    asio::any_io_executor executor() { return io_.get_executor(); }
    asio::io_context& io() { return io_; }

    // Without the guard, run() returns once no task is left, and the promise set after it wakes
    // the wait. False means that tasks were still unfinished after 30 s; they are then stopped so
    // that join() cannot hang. Either way a new thread is running when this returns, so a test may
    // drain as often as it likes.
    bool drain() {
        guard_.reset();
        const bool ran_out = ended_.wait_for(30s) == std::future_status::ready;
        if (!ran_out) io_.stop();
        thread_.join();
        // An io_context whose run() has returned stays stopped, and the next run() would return at
        // once without this.
        io_.restart();
        start();
        return ran_out;
    }

private:
    void start() {
        // The guard comes before the thread: with no work queued yet, run() would otherwise return
        // immediately and later tasks would never run.
        guard_.emplace(io_.get_executor());
        std::promise<void> ended;
        // Taken before the promise moves into the thread's lambda; afterwards the local one has no
        // state to give a future from.
        ended_ = ended.get_future();
        thread_ = std::thread([this, ended = std::move(ended)]() mutable {
            io_.run();
            ended.set_value();
        });
    }

    asio::io_context io_;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard_;
    std::thread thread_;
    std::future<void> ended_;
};

// One request as the stand-in received it.
struct Received {
    std::string game;
    std::string body;
    // Empty when the request had no authorization. Compared with kToken as it stands, so no scheme
    // word is part of it.
    std::optional<std::string> bearer;
    std::string content_type;
    std::string occurred_at_ms;  // as Python read it; "null" when it could not
    std::string event_id_bytes;
    int status = 0;
};

// A missing key and a JSON null both become "null". A number keeps its written text, so the tests
// compare strings and nothing is rounded on the way.
std::string number_or_null(const json::Value* value) {
    return value && !value->is_null() ? value->as_number().text : "null";
}

// Gives an empty string when the body does not parse, the key is missing or the value is no
// string, so a bad body fails a comparison instead of stopping the test. Numbers such as
// durationSeconds therefore cannot be read with it; tests search the text for those.
std::string field_text(const std::string& body, const std::string& key) {
    auto value = json::parse_tree(body);
    if (!value) return {};
    const json::Value* found = value->find(key);
    return found && found->kind() == json::Kind::string ? found->as_string() : std::string();
}

class PlayEventsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { standin_ = new testing::PlatformStandIn(); }
    static void TearDownTestSuite() {
        delete standin_;
        standin_ = nullptr;
    }

    // The environment is set before the service is made, so the service starts with this test's
    // own directories. Variables belong to the whole process, which is why TearDown removes the
    // two it set.
    void SetUp() override {
        ::setenv("XDG_DATA_HOME", home_.path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", home_.path().c_str(), 1);
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        standin_->reset();
        // An earlier test can leave refusals unspent, as refuse(5) does for a single heartbeat. A
        // count of zero and an emptied log keep them out of this test.
        refuse(0);
        take();
        service_ = make_service();
    }
    void TearDown() override {
        // Tasks may still be using the service, so they run to their end before it is released.
        // This also fails a test whose tasks never finish.
        EXPECT_TRUE(runtime_.drain());
        service_.reset();
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
    }

    static std::shared_ptr<auth::AuthService> make_service() {
        environment::Endpoints endpoints{standin_->origin(), standin_->origin(),   standin_->origin(), "key",
                                         std::nullopt,       standin_->ca_bundle()};
        auto config = auth::SignInConfig::for_endpoints(std::move(endpoints));
        EXPECT_TRUE(config);
        auto store = std::make_shared<const session_store::SecureSessionStore>(
            session_store::storage_key("production", "/data/play"));
        return auth::AuthService::create_with(std::make_shared<const auth::SignInConfig>(std::move(*config)), store,
                                              auth::system_clock());
    }

    template <typename T>
    T run(asio::awaitable<T> work) {
        // Blocks the calling thread until the coroutine has finished on the run time's thread, and
        // rethrows what it threw. Called from the run time's own thread it would wait for itself
        // forever.
        return asio::co_spawn(runtime_.io(), std::move(work), asio::use_future).get();
    }

    // Signs the player in: the generation of the session.
    std::uint64_t sign_in(auth::AuthService& service) {
        // The service is a parameter and not a capture: a coroutine's frame keeps its parameters,
        // but captures live in the lambda object, which is gone before the coroutine resumes. The
        // reference stays good because run() blocks until the end.
        return run([](auth::AuthService& s) -> asio::awaitable<std::uint64_t> {
            auto begun = co_await s.begin_sign_in_attempt();
            EXPECT_TRUE(begun);
            // Expiry is set by the service's own clock, not by the manual play clock, so the
            // token's hour is untouched when a test moves the play 48 hours on.
            const auto now = s.clock().now();
            auth::SignedInAccount account{
                .account_token = json::SecretText(kToken),
                .auth_access_token = json::SecretText("at_auth"),
                .auth_expires_at = now + 1h,
                .stored = auth::Stored{json::SecretText("rt_player"), "subject", "usr_player"},
                .user_id = "usr_player",
                .display_name = "Player",
                .handle = "",
                .account_expires_at = now + 1h,
            };
            // The session is installed under the generation the attempt was given. A tracker must
            // be started with that same number to count as belonging to this session.
            auto installed = co_await s.install_session(std::move(account), begun->generation);
            EXPECT_TRUE(installed);
            co_return begun->generation;
        }(service));
    }

    // The next `times` requests carrying the bearer (any bearer without one)
    // are answered 401.
    static void refuse(int times, std::optional<std::string> bearer = std::nullopt) {
        // refuse(1, kToken) posts times 1 with that bearer; refuse(0) posts times 0 and no bearer
        // key, which leaves nothing to refuse.
        json::Object spec{{"times", json::Value::from_u64(static_cast<std::uint64_t>(times))}};
        if (bearer) spec.push_back({"bearer", *bearer});
        standin_->call("POST", "/store/activity/unauthorized", json::to_text(json::Value(std::move(spec))));
    }

    // What reached the activity endpoint since the last call, in order.
    static std::vector<Received> take() {
        auto log = json::parse_tree(standin_->call("POST", "/store/activity/take", "{}"));
        EXPECT_TRUE(log);
        std::vector<Received> out;
        // An unreadable log has already failed the expectation above; returning here avoids
        // dereferencing it.
        if (!log) return out;
        for (const auto& entry : log->as_array()) {
            Received r;
            r.game = entry.find("game")->as_string();
            r.body = entry.find("body")->as_string();
            if (const auto* bearer = entry.find("authorization"); !bearer->is_null()) r.bearer = bearer->as_string();
            if (const auto* type = entry.find("content_type"); !type->is_null()) r.content_type = type->as_string();
            r.occurred_at_ms = number_or_null(entry.find("occurred_at_ms"));
            r.event_id_bytes = number_or_null(entry.find("event_id_bytes"));
            // A null status has to be caught before std::stoi, which throws on text that is no
            // number.
            r.status = static_cast<int>(
                number_or_null(entry.find("status")) == "null" ? 0 : std::stoi(entry.find("status")->as_number().text));
            out.push_back(std::move(r));
        }
        return out;
    }

    // Runs every task started so far to its end, then reads what arrived.
    std::vector<Received> settle() {
        // Draining comes first: events are sent by tasks on the other thread, and a log read
        // earlier could miss one still on its way.
        EXPECT_TRUE(runtime_.drain());
        return take();
    }

    // Starting a tracker is enough to send the launch event; no further call is needed. The clock
    // is the fixture's, so clock_->set moves the time for trackers already started.
    PlayTracker start(std::uint64_t generation, std::string game = "game_sample") {
        return run_play_tracker(runtime_.executor(), service_, generation, std::move(game), clock_);
    }

    // Tasks in flight together arrive in any order: put them in the play's.
    static std::vector<Received> in_play_order(std::vector<Received> received) {
        // Launch is 0, heartbeat 1 and anything else 2, so a session event that arrives before its
        // launch is put after it. The sort is stable, so events of one kind keep their order of
        // arrival.
        auto rank = [](const Received& r) {
            const auto kind = field_text(r.body, "kind");
            return kind == "launch" ? 0 : kind == "play_heartbeat" ? 1 : 2;
        };
        std::ranges::stable_sort(received, {}, rank);
        return received;
    }

    // Joins the kinds with commas, as in "launch,play_session"; no events give an empty string,
    // which is how tests check that nothing was sent.
    static std::string kinds(const std::vector<Received>& received) {
        std::string out;
        for (const auto& r : received) out += (out.empty() ? "" : ",") + field_text(r.body, "kind");
        return out;
    }

    static testing::PlatformStandIn* standin_;
    testing::TempDir home_;
    RunTime runtime_;
    std::shared_ptr<auth::AuthService> service_;
    std::shared_ptr<ManualPlayClock> clock_ = std::make_shared<ManualPlayClock>();
};

testing::PlatformStandIn* PlayEventsTest::standin_ = nullptr;

// Cuts to whole milliseconds as the event body does: 10:30:45.123456 plus 59999 ms is
// 10:31:45.122456, counted as .122.
std::string wall_ms(std::chrono::milliseconds offset) {
    return std::to_string(
        std::chrono::floor<std::chrono::milliseconds>(kWallAtStart + offset).time_since_epoch().count());
}

// Calls event_body directly, with no service or network. Whole strings are compared, so a changed
// key order, an added key or a space would fail. Only the launch carries a platform, and only the
// others carry launchEventId.
TEST(PlayEventBodies, KeysInByteOrderAndTimesInMilliseconds) {
    // The two ids differ in their letter, so that swapping eventId and launchEventId would show.
    const std::string id = "dsk_" + std::string(43, 'A');
    const std::string launch = "dsk_" + std::string(43, 'B');
    struct Case {
        PlayEvent event;
        system_clock::time_point at;
        std::string expected;
    };
    const auto whole_second = std::chrono::sys_days{std::chrono::year{2026} / 12 / 31} + 23h + 59min + 59s;
    // Fractions below a millisecond are cut: 45.123456 s plus 0.999999 s is 46.123455 s, written
    // 46.123. A whole second still gets its three zeros, and so does the epoch itself.
    const Case cases[] = {
        {{EventKind::launch},
         kWallAtStart,
         R"({"eventId":")" + id + R"(","kind":"launch","occurredAt":"2026-03-01T10:30:45.123Z","platform":"windows"})"},
        {{EventKind::play_heartbeat},
         whole_second,
         R"({"eventId":")" + id + R"(","kind":"play_heartbeat","launchEventId":")" + launch +
             R"(","occurredAt":"2026-12-31T23:59:59.000Z"})"},
        {{EventKind::play_session, 59},
         kWallAtStart + 999999us,
         R"({"durationSeconds":59,"eventId":")" + id + R"(","kind":"play_session","launchEventId":")" + launch +
             R"(","occurredAt":"2026-03-01T10:30:46.123Z"})"},
        {{EventKind::play_session, kMaxDurationSeconds},
         system_clock::time_point{},
         R"({"durationSeconds":86400,"eventId":")" + id + R"(","kind":"play_session","launchEventId":")" + launch +
             R"(","occurredAt":"1970-01-01T00:00:00.000Z"})"},
    };
    for (const auto& c : cases) EXPECT_EQ(event_body(c.event, id, launch, c.at), c.expected);
}

TEST(PlayEventIds, DskAnd43UrlSafeCharacters) {
    // 32 bytes are 256 bits, which at six bits a character need 43 characters without padding.
    const std::regex form("dsk_[A-Za-z0-9_-]{43}");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        auto id = new_event_id();
        EXPECT_TRUE(std::regex_match(id, form)) << id;
        seen.insert(id);
    }
    // A set keeps one of each, so any repeated id among the 200 would make it smaller.
    EXPECT_EQ(seen.size(), 200u);
}

TEST_F(PlayEventsTest, AMinuteShortOfAHeartbeat) {
    const auto generation = sign_in(*service_);
    auto tracker = start(generation);
    // Read now, because the tracker is moved into send_session_event at the end of the play.
    const std::string launch_id = tracker.launch_event_id();
    // The loop passes every 20 ms for 59 s.
    for (auto at = 20ms; at < 59s; at += 20ms) {
        clock_->set(at);
        send_heartbeat_event(tracker);
    }
    // Just short of a minute: the duration is cut to 59 s, not rounded to 60, and no heartbeat has
    // come due.
    clock_->set(59s + 999ms);
    send_session_event(std::move(tracker));
    // Launch and session event were never settled apart, so the log may hold them in either order.
    auto received = in_play_order(settle());

    ASSERT_EQ(received.size(), 2u) << kinds(received);
    EXPECT_EQ(received[0].body,
              R"({"eventId":")" + launch_id +
                  R"(","kind":"launch","occurredAt":"2026-03-01T10:30:45.123Z","platform":"windows"})");
    // The id is random, so it is read out of the body first and then put into the expected text,
    // which still checks everything around it.
    const std::string session_id = field_text(received[1].body, "eventId");
    EXPECT_NE(session_id, launch_id);
    EXPECT_EQ(received[1].body, R"({"durationSeconds":59,"eventId":")" + session_id +
                                    R"(","kind":"play_session","launchEventId":")" + launch_id +
                                    R"(","occurredAt":"2026-03-01T10:31:45.122Z"})");
    // Python reads the times back as the wall clock's, to the millisecond,
    // and both ids as "dsk_" and 32 bytes.
    EXPECT_EQ(received[0].occurred_at_ms, wall_ms(0ms));
    EXPECT_EQ(received[1].occurred_at_ms, wall_ms(59999ms));
    for (const auto& r : received) {
        EXPECT_EQ(r.game, "game_sample");
        EXPECT_EQ(r.bearer, kToken);
        EXPECT_EQ(r.content_type, "application/json");
        EXPECT_EQ(r.event_id_bytes, "32");
        EXPECT_EQ(r.status, 204);
    }
}

TEST_F(PlayEventsTest, AStalledLoopSendsOneHeartbeatAndKeepsTheSchedule) {
    const auto generation = sign_in(*service_);
    auto tracker = start(generation);
    const std::string launch_id = tracker.launch_event_id();
    // Each pass in its own round, so that the log keeps the order of sending.
    auto pass_at = [&](std::chrono::milliseconds at) {
        clock_->set(at);
        send_heartbeat_event(tracker);
        return settle();
    };
    // Takes the launch out of the log, so that each later pass shows only what it sent itself.
    EXPECT_EQ(kinds(settle()), "launch");
    EXPECT_EQ(until_heartbeat(tracker), 60s);
    EXPECT_EQ(kinds(pass_at(59s)), "");
    EXPECT_EQ(until_heartbeat(tracker), 1s);
    // What a launch's pass waits for: nothing while a beat is overdue, then
    // the time to the next on the schedule.
    clock_->set(250s);
    EXPECT_EQ(until_heartbeat(tracker), 0s);
    auto late = pass_at(250s);
    // Beats at 60, 120, 180 and 240 s had all come due by 250 s, yet a single one goes out.
    EXPECT_EQ(kinds(late), "play_heartbeat");
    // The next beat is at 300 s, a multiple of 60 s from the start, and not 60 s after the late
    // one, which would be 310 s.
    EXPECT_EQ(until_heartbeat(tracker), 50s);
    // A second pass at the same instant finds nothing due: sending the late beat already moved the
    // schedule on.
    EXPECT_EQ(kinds(pass_at(250s)), "");
    EXPECT_EQ(kinds(pass_at(299999ms)), "");
    EXPECT_EQ(until_heartbeat(tracker), 1ms);
    auto on_time = pass_at(300s);
    EXPECT_EQ(kinds(on_time), "play_heartbeat");
    EXPECT_EQ(kinds(pass_at(359s)), "");
    clock_->set(400s);
    // By 400 s the beat of 360 s is overdue, but ending the play does not send it: the session
    // event arrives alone.
    send_session_event(std::move(tracker));
    auto ended = settle();
    ASSERT_EQ(kinds(ended), "play_session");

    ASSERT_EQ(late.size(), 1u);
    const std::string heartbeat_id = field_text(late[0].body, "eventId");
    // 250 s is 4 min 10 s, so 10:30:45.123 becomes 10:34:55.123. The event bears the time it was
    // sent, not the time it was due.
    EXPECT_EQ(late[0].body, R"({"eventId":")" + heartbeat_id + R"(","kind":"play_heartbeat","launchEventId":")" +
                                launch_id + R"(","occurredAt":"2026-03-01T10:34:55.123Z"})");
    EXPECT_EQ(late[0].occurred_at_ms, wall_ms(250s));
    EXPECT_EQ(on_time[0].occurred_at_ms, wall_ms(300s));
    // Every event of the play names the launch; each has an id of its own.
    std::set<std::string> ids{launch_id};
    for (const auto* r : {&late[0], &on_time[0], &ended[0]}) {
        EXPECT_EQ(field_text(r->body, "launchEventId"), launch_id);
        EXPECT_EQ(r->event_id_bytes, "32");
        EXPECT_EQ(r->bearer, kToken);
        ids.insert(field_text(r->body, "eventId"));
    }
    // The launch, two heartbeats and the session event.
    EXPECT_EQ(ids.size(), 4u);
    EXPECT_NE(ended[0].body.find(R"("durationSeconds":400,)"), std::string::npos) << ended[0].body;
}

TEST_F(PlayEventsTest, PlayedTime) {
    const auto generation = sign_in(*service_);
    struct Case {
        steady_clock::duration ran;
        std::optional<int> reported;
    };
    // Whole seconds are reported, cut down and capped at 86400, one day. Under one second, or with
    // a clock that went backwards, no session event is sent at all.
    const Case cases[] = {
        {0s, std::nullopt}, {999ms, std::nullopt}, {1s, 1},      {59s + 999ms, 59},
        {86400s, 86400},    {86401s, 86400},       {48h, 86400}, {-5s, std::nullopt},
    };
    for (const auto& c : cases) {
        // Back to the start before each tracker, so that every case measures its time from the
        // same instant.
        clock_->set(0s);
        auto tracker = start(generation);
        clock_->set(c.ran);
        send_session_event(std::move(tracker));
        auto received = in_play_order(settle());
        const auto label = std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(c.ran).count());
        // The launch event arrives in every case, so one request means that no session event was
        // sent.
        ASSERT_EQ(received.size(), c.reported ? 2u : 1u) << label << ": " << kinds(received);
        if (!c.reported) continue;
        // The key after the number is part of the search, so 86400 cannot match the beginning of a
        // longer number.
        EXPECT_NE(received[1].body.find(R"({"durationSeconds":)" + std::to_string(*c.reported) + R"(,"eventId")"),
                  std::string::npos)
            << label << ": " << received[1].body;
    }
}

TEST_F(PlayEventsTest, RefusedTokenRetriedOnceWithoutItButNotForHeartbeats) {
    const auto generation = sign_in(*service_);
    // Refuses a single request, and only with this bearer, so the retry without a token gets
    // through.
    refuse(1, kToken);
    auto tracker = start(generation);
    auto launch = settle();
    ASSERT_EQ(launch.size(), 2u);
    EXPECT_EQ(launch[0].bearer, kToken);
    EXPECT_EQ(launch[0].status, 401);
    EXPECT_EQ(launch[1].bearer, std::nullopt);
    EXPECT_EQ(launch[1].status, 204);
    // The retry repeats the body unchanged, with the same event id and time, so both requests
    // describe one event.
    EXPECT_EQ(launch[1].body, launch[0].body);
    EXPECT_EQ(launch[1].content_type, "application/json");

    // More refusals than a heartbeat could need, and for any bearer. A second request would be
    // logged as well, so a log of one shows that heartbeats are not retried.
    refuse(5);
    clock_->set(60s);
    send_heartbeat_event(tracker);
    auto heartbeat = settle();
    ASSERT_EQ(heartbeat.size(), 1u);
    EXPECT_EQ(heartbeat[0].bearer, kToken);
    EXPECT_EQ(heartbeat[0].status, 401);

    // The retry refused too: still only once.
    refuse(0);
    // This 401 goes by path and so also meets the retry, which has no bearer for refuse to act on.
    // Two answers cover the first request and its one retry.
    standin_->script(R"({"path": "/v1/store/games/game_sample/activity", "status": 401, "times": 2})");
    clock_->set(61s);
    send_session_event(std::move(tracker));
    auto session = settle();
    ASSERT_EQ(session.size(), 2u);
    EXPECT_EQ(session[0].bearer, kToken);
    EXPECT_EQ(session[1].bearer, std::nullopt);
    EXPECT_EQ(session[1].status, 401);
    EXPECT_EQ(session[1].body, session[0].body);
    EXPECT_EQ(field_text(session[0].body, "kind"), "play_session");
}

TEST_F(PlayEventsTest, WithoutAUsableSessionOnlyHeartbeatsStayHome) {
    enum class Session { signed_out, newer_generation, ended };
    for (Session which : {Session::signed_out, Session::newer_generation, Session::ended}) {
        SCOPED_TRACE(static_cast<int>(which));
        auto service = make_service();
        // A number no sign-in handed out, for a service without a session.
        std::uint64_t generation = 7;
        if (which != Session::signed_out) generation = sign_in(*service);
        // One past the session's own, so the tracker asks for a session that the service does not
        // hold.
        if (which == Session::newer_generation) ++generation;
        if (which == Session::ended)
            run(service->end_session(auth::AccountTokenFailure{auth::account::Problem::cancelled, {}, {}}, generation));
        clock_->set(0s);
        auto tracker = run_play_tracker(runtime_.executor(), service, generation, "game_sample", clock_);
        clock_->set(60s);
        // At 60 s a heartbeat is due, so its absence from the log comes from the session and not
        // from the schedule.
        send_heartbeat_event(tracker);
        clock_->set(90s);
        send_session_event(std::move(tracker));
        auto received = settle();
        ASSERT_EQ(kinds(received).find("heartbeat"), std::string::npos) << kinds(received);
        // Launch and session event are still sent, without a bearer, and accepted. The checks are
        // the same for both, so their order does not matter.
        ASSERT_EQ(received.size(), 2u);
        for (const auto& r : received) {
            EXPECT_EQ(r.bearer, std::nullopt);
            EXPECT_EQ(r.status, 204);
        }
    }

    // A 401 to an event sent without a token is not asked again.
    standin_->script(R"({"path": "/v1/store/games/game_other/activity", "status": 401})");
    // Nobody has signed in to this new service, so the launch goes out without a token. There is
    // then no token to drop, and a retry would only repeat the same request.
    auto tracker = run_play_tracker(runtime_.executor(), make_service(), 1, "game_other", clock_);
    auto received = settle();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].status, 401);
    EXPECT_EQ(received[0].game, "game_other");
}

}  // namespace
}  // namespace vantor::play_events
