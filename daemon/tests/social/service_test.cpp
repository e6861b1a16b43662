// The social service against the platform stand-in: sessions following the
// account, the home refresh and its lists, the sender's rules.

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "auth/auth.h"
#include "auth/sign_in_config.h"
#include "clock/session_clock.h"
#include "daemon/tests/clock/manual_clock.h"
#include "daemon/tests/social/service_fixture.h"
#include "game_page/game_page.h"
#include "json/codec.h"
#include "social/keys.h"
#include "social/outbox.h"
#include "social/refresh.h"
#include "social/service.h"
#include "social/social.h"
#include "social/wire.h"
#include "tests/support/peer_script.h"
#include "tests/support/platform_standin.h"
#include "tests/support/run_awaitable.h"
#include "tests/support/test_sessions.h"
#include "tests/support/watchdog.h"

namespace vantor::social {
namespace {

// Runs the social service on one io_context against a scripted platform server and compares three
// things with what is expected: the published snapshots, the requests the server logged, and the
// sleeps a manual clock holds. A test queues the server's answers with script, changes the account
// with sign_in or sign_out, then pumps the context with run_until until a snapshot or the log
// satisfies a condition. A test that needs its own clock or library watch puts it into the fixture
// before start(). The later tests call the layers below directly: the wire sender with a
// hand-built Caller, then the home reader, the party replacement and the mutation labels as plain
// functions.
TEST_F(SocialServiceTest, SignedOutThenLoadingThenAvailableWithOrderedFriendsAndBlockedDropped) {
    start();
    ASSERT_TRUE(run_until([](const Snapshot& s) { return s.availability == Availability::signed_out; }));
    EXPECT_EQ(snapshot().revision, 1u);
    // The friends arrive deliberately unsorted, and the blocked one is playing, so it would stand
    // at the top of the list if blocking did not drop it.
    const std::string friends =
        page("[" + friend_item("p-off", "zed", "offline") + "," + friend_item("p-on", "Bob", "online") + "," +
             friend_item("p-play", "yan", "playing") + "," + friend_item("p-on2", "alice", "online") + "," +
             friend_item("p-bad", "Blocked", "playing") + "]");
    const std::string blocks = page(R"([{"playerId": "p-bad", "displayName": "Blocked"}])");
    // A conversation whose other side is blocked, with one unread message. It has to vanish from
    // the snapshot just as the blocked friend does.
    const std::string conversations = page(
        R"([{"player": {"playerId": "p-bad", "displayName": "Blocked"}, "lastMessage": {"id": "m1", "sequence": 1,
            "senderId": "p-bad", "text": "hi", "createdAt": "2026-01-01T00:00:00Z"}, "lastReadSequence": 0, "unread": 1}])");
    script("/v1/social/home", 200, home(friends, blocks, conversations));
    sign_in("me");
    ASSERT_TRUE(run_until([](const Snapshot& s) { return s.availability == Availability::loading; }));
    EXPECT_EQ(snapshot().player_id, "me");
    // The first pass runs once something asks for it.
    run(social_->handle_command("me", action::Refresh{}));
    ASSERT_TRUE(run_until([](const Snapshot& s) { return s.availability == Availability::available; }));
    std::vector<std::string> order;
    for (const auto& f : snapshot().friends) order.push_back(f.player.id);
    // Playing comes before online, and online before offline. Within online the display name
    // decides without regard to case: alice precedes Bob, although a byte comparison would put 'B'
    // (0x42) before 'a' (0x61).
    EXPECT_EQ(order, (std::vector<std::string>{"p-play", "p-on2", "p-on", "p-off"}));
    ASSERT_EQ(snapshot().blocked.size(), 1u);
    EXPECT_TRUE(snapshot().conversations.empty());
    // The number is the home's own unread count of 4. The dropped conversation carried 1 unread,
    // and that neither adds to the count nor is taken off it.
    EXPECT_EQ(snapshot().messages_unread, 4u);
    EXPECT_EQ(snapshot().inbox_unread, 5u);
    ASSERT_TRUE(snapshot().presence_settings);
    EXPECT_TRUE(snapshot().presence_settings->share_activity);

    sign_out();
    ASSERT_TRUE(run_until([](const Snapshot& s) { return s.availability == Availability::signed_out; }));
    // Sign-out clears both the lists and the player id. A restricted session differs there: it
    // keeps its player id in the snapshot.
    EXPECT_TRUE(snapshot().friends.empty());
    EXPECT_FALSE(snapshot().player_id);
}

// Both answers are scripted for the same path and are handed out in the order they were queued, so
// the slow one must go to A. That is why B signs in after A's request has been logged; otherwise B
// could be given the answer meant for A.
TEST_F(SocialServiceTest, APlayerSwitchPublishesNothingLateFromTheOldSession) {
    start();
    // A's home answers late; B's at once.
    standin_->script(R"({"path": "/v1/social/home", "status": 200, "delay_ms": 400, "body": )" +
                     json::to_text(json::Value(home(page("[" + friend_item("a-friend", "Ann", "online") + "]")))) +
                     "}");
    script("/v1/social/home", 200, home(page("[" + friend_item("b-friend", "Ben", "online") + "]")));
    sign_in("A");
    ASSERT_TRUE(run_until([](const Snapshot& s) { return s.player_id == "A"; }));
    // A's pass is under way when B signs in.
    ASSERT_TRUE(run_until([this](const Snapshot&) { return std::ranges::count(targets(), "/v1/social/home") == 1; }));
    // Fetched while A's session is still the current one. After the next sign-in state.session
    // belongs to B, and its done flag would tell nothing about A's task.
    const auto old_task_done = social_->core().state.session->done;
    sign_in("B");
    // Once A's task has ended, nothing of A's can come any more.
    bool late = false;
    // The condition also collects evidence: late stays true once a snapshot with A's friend was
    // seen, even if a later snapshot replaced it. Waiting for the old task's end as well keeps the
    // test from finishing before a late publication could happen.
    ASSERT_TRUE(run_until([&](const Snapshot& s) {
        for (const auto& f : s.friends) late = late || f.player.id == "a-friend";
        return *old_task_done && s.availability == Availability::available && !s.friends.empty();
    }));
    EXPECT_FALSE(late);
    EXPECT_EQ(snapshot().player_id, "B");
    EXPECT_EQ(snapshot().availability, Availability::available);
    ASSERT_EQ(snapshot().friends.size(), 1u);
    EXPECT_EQ(snapshot().friends[0].player.id, "b-friend");
}

// Lists whose further pages come at different times: the home waits for the
// last of them, and the run time goes on meanwhile.
TEST_F(SocialServiceTest, ListsWhosePagesComeAtDifferentTimesAreAllShown) {
    start();
    // Both lists name a further page, f1 for the friends and b1 for the blocks. The friends' page
    // is answered at once and the blocks' page 400 ms later, so one fetch is finished while the
    // other is still open.
    script("/v1/social/home", 200,
           home(page("[" + friend_item("a-friend", "Ann", "online") + "]", true, "f1"), page("[]", true, "b1")));
    script("/v1/social/friends", 200, page("[" + friend_item("b-friend", "Ben", "online") + "]"));
    standin_->script(R"({"path": "/v1/social/blocks", "status": 200, "delay_ms": 400, "body": )" +
                     json::to_text(json::Value(page("[]"))) + "}");
    // A wait that wakes at once on a change it has seen never gives the run
    // time back: only a bound on another thread can end the test then.
    testing::Watchdog watchdog(20s, "the home's wait for its lists did not give the run time back");
    sign_in("A");
    // Two friends means Ann from the home itself and Ben from the further page. Showing Ann alone
    // would mean the home was published before its lists were complete.
    EXPECT_TRUE(run_until([](const Snapshot& s) { return s.friends.size() == 2; }));
    // The time limit is meant for the wait above, so it is lifted before the remaining checks.
    watchdog.dismiss();
    const auto sent = targets();
    // The page size differs by list, 100 for friends and 50 for blocks. One request each is enough
    // because the fetched pages name no further cursor.
    EXPECT_EQ(std::ranges::count(sent, "/v1/social/friends?limit=100&cursor=f1"), 1);
    EXPECT_EQ(std::ranges::count(sent, "/v1/social/blocks?limit=50&cursor=b1"), 1);
}

// Player ids are compared exactly: with "Me" signed in, a command for "me" is refused in the same
// way as one for "other".
TEST_F(SocialServiceTest, CommandForAnotherPlayerEvenByCaseNeedsSignIn) {
    start();
    sign_in("Me");
    ASSERT_TRUE(run_until([](const Snapshot& s) { return s.player_id == "Me"; }));
    for (const std::string id : {"me", "other"}) {
        auto answer = run(social_->handle_command(id, action::Refresh{}));
        ASSERT_TRUE(std::holds_alternative<protocol::response::SocialRejected>(answer)) << id;
        EXPECT_EQ(std::get<protocol::response::SocialRejected>(answer).problem, Problem::sign_in_required);
    }
}

// A 403 with the code social_restricted is a state of its own, not a failure: the snapshot has no
// problem set and still names the player. The session is over, however, so a later refresh has to
// open a new one before it can ask for the home again.
TEST_F(SocialServiceTest, RestrictionEmptiesTheSnapshotAndRefreshStartsTheNextSession) {
    start();
    script("/v1/social/home", 403, R"({"error": {"code": "social_restricted"}})");
    sign_in("me");
    run(social_->handle_command("me", action::Refresh{}));
    ASSERT_TRUE(run_until([](const Snapshot& s) { return s.availability == Availability::social_restricted; }));
    EXPECT_FALSE(snapshot().problem);
    EXPECT_EQ(snapshot().player_id, "me");
    // Remembered so that the refresh below can be shown to start exactly one new session, which
    // raises the generation by one.
    const auto generation = social_->core().state.generation;

    script("/v1/social/home", 200, home());
    // The command is answered with a normal reply although the session it found was restricted. By
    // the time the answer is there, the generation has already moved on.
    auto answer = run(social_->handle_command("me", action::Refresh{}));
    EXPECT_TRUE(std::holds_alternative<protocol::response::SocialReply>(answer));
    EXPECT_EQ(social_->core().state.generation, generation + 1);
    ASSERT_TRUE(run_until([](const Snapshot& s) { return s.availability == Availability::available; }))
        << static_cast<int>(snapshot().availability) << " " << targets().size();
}

// Two failures of the first pass with different results. A 503 ends the loading and is shown with
// its problem, while a 429 is just a delay: the snapshot stays at loading and names no problem.
TEST_F(SocialServiceTest, AFailureWhileLoadingShowsFailedAndRateLimitStaysLoading) {
    start();
    script("/v1/social/home", 503, "");
    sign_in("me");
    run(social_->handle_command("me", action::Refresh{}));
    ASSERT_TRUE(run_until([](const Snapshot& s) { return s.availability == Availability::failed; }));
    EXPECT_EQ(snapshot().problem, Problem::unavailable);

    sign_out();
    // Resetting drops the queued answers and the log, so the second player's first home request
    // meets the 429 scripted next and nothing left over.
    standin_->reset();
    standin_->script(R"({"path": "/v1/social/home", "status": 429, "headers": [["Retry-After", "30"]], "body": ""})");
    sign_in("you");
    ASSERT_TRUE(run_until([](const Snapshot& s) { return s.player_id == "you"; }));
    // The session's first pass meets the 429; a refresh then is not waited for.
    ASSERT_TRUE(
        run_until([this](const Snapshot&) { return social_->core().gate && social_->core().gate->rate_limited; }));
    // This call has to return while the gate is still closed for the 30 s named in Retry-After. If
    // the command waited for the next pass, it would hang here.
    run(social_->handle_command("you", action::Refresh{}));
    EXPECT_EQ(snapshot().availability, Availability::loading);
    EXPECT_FALSE(snapshot().problem);
    ASSERT_TRUE(social_->core().gate);
    EXPECT_TRUE(social_->core().gate->rate_limited);
}

// The withdrawal's limit of 3 s is measured on the injected clock. A manual clock stands still
// until it is advanced, so the test can show that the step waits before the limit and ends at it,
// without spending that time.
TEST_F(SocialServiceTest, SignOutAndShutdownRemoveTheOutboxAndWithdrawPresenceOnceWithinThreeSeconds) {
    auto clock = std::make_shared<auth::ManualClock>();
    clock_ = clock;
    start();
    const auto file = *outbox_path(dir_.path(), "me");
    // The outbox is written to disk before the sign-in, so the session has a message to load. The
    // wait for outbox.size() == 1 proves it was loaded, which gives the later check for an empty
    // outbox its meaning.
    ASSERT_TRUE(save_outgoing_messages(
        dir_.path(), "me", {Outgoing{.id = "q-1", .peer_id = "p", .text = "hi", .created_at = "", .failure = {}}}));
    // The home never answers in time here; the session stays loading.
    standin_->script(R"({"path": "/v1/social/home", "status": 200, "delay_ms": 20000, "body": "{}"})");
    sign_in("me");
    ASSERT_TRUE(run_until([](const Snapshot& s) { return s.player_id == "me" && s.outbox.size() == 1; }));

    // Counts the presence withdrawals in the whole log. The log is not reset in this test, so the
    // count grows from 1 after the sign-out to 2 after the stop.
    auto deletes = [this] {
        std::size_t n = 0;
        const json::Value entries = log();
        for (const auto& entry : entries.as_array())
            n += entry.find("method")->as_string() == "DELETE" &&
                 entry.find("path")->as_string() == "/v1/social/presence";
        return n;
    };
    // The platform holds the withdrawal: the step gives up after 3 s.
    auto withdraws_within_three_seconds = [&](asio::awaitable<void> step) {
        standin_->script(R"({"path": "/v1/social/presence", "status": 204, "delay_ms": 20000, "body": ""})");
        // Set by hand because the home never arrives here, and without a home no heartbeat is
        // sent. With the flag false there would be nothing to withdraw and no DELETE would go out.
        social_->core().state.presence_published = true;
        const auto before = deletes();
        // An io_context that ran out of work or was stopped refuses to run until it is restarted;
        // without this the run_one_for calls below would return at once.
        io_.restart();
        // The future shows from outside whether the step has finished, while this same thread goes
        // on pumping the context the step runs on.
        auto done = asio::co_spawn(io_, std::move(step), asio::use_future);
        // A bound in real time for both loops below, so a step that never sends or never ends
        // makes the test fail instead of hanging.
        const auto until = std::chrono::steady_clock::now() + 5s;
        while (deletes() == before && std::chrono::steady_clock::now() < until) io_.run_one_for(10ms);
        EXPECT_EQ(deletes(), before + 1);
        // The request is out but the step is not done: it really waits for the platform's answer.
        // The zero wait only polls; a blocking wait here would stop the thread that has to run the
        // step.
        EXPECT_EQ(done.wait_for(0s), std::future_status::timeout);
        clock->advance(3s);
        while (done.wait_for(0s) != std::future_status::ready && std::chrono::steady_clock::now() < until)
            io_.run_one_for(10ms);
        ASSERT_EQ(done.wait_for(0s), std::future_status::ready);
        // The flag is cleared although the platform never confirmed the withdrawal. If it stayed
        // set, the next sign-out would send another DELETE.
        EXPECT_FALSE(social_->core().state.presence_published);
    };
    withdraws_within_three_seconds(social_->handle_sign_out());
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(social_->core().state.outbox.empty());
    // Nothing shown any more: a second sign-out sends nothing.
    run(social_->handle_sign_out());
    EXPECT_EQ(deletes(), 1u);

    // stop() withdraws again because the helper sets presence_published once more. Without that it
    // would find nothing shown, like the second sign-out above.
    withdraws_within_three_seconds(social_->stop());
    EXPECT_EQ(deletes(), 2u);
    EXPECT_FALSE(social_->core().state.session);
    EXPECT_TRUE(social_->core().state.closed);
}

// Sleeps as milliseconds, for a failure's message.
std::string shown(const std::vector<std::chrono::nanoseconds>& sleeps) {
    std::string out;
    // Parts below a millisecond are cut off. Sleeps of 1060 ms and 30 s come out as "1060ms
    // 30000ms ".
    for (const auto& d : sleeps)
        out += std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()) + "ms ";
    return out;
}

// Builds the library answer the presence code watches. With a game id it holds one item in the
// running phase; with nullopt it is an empty library, which stands for a player who is signed in
// but not playing.
protocol::Response library_of(const std::string& player, std::optional<std::string> running) {
    protocol::response::Library library;
    library.library.player_id = player;
    if (running) {
        library::Item item;
        item.game_id = *running;
        item.launch = library::LaunchPhase::running;
        library.library.items.push_back(item);
    }
    return library;
}

// Follows the heartbeat through its life on a manual clock: the first one after the home, the 50 s
// interval, changes of the running game, a game the platform refuses, and sharing switched off.
// Each comparison covers the requests since the last reset, so one sent too many fails as surely
// as one missing.
TEST_F(SocialServiceTest, PresenceHeartbeats) {
    auto clock = std::make_shared<auth::ManualClock>();
    clock_ = clock;
    // The watch starts with the player's own library and no running game, so the first heartbeat
    // must say online.
    library_ = std::make_unique<runtime::Watch<protocol::Response>>(library_of("me", std::nullopt));
    start();
    standin_->script(R"({"path": "/v1/social/presence", "status": 204, "times": 100, "body": ""})");
    script("/v1/social/home", 200, home());
    // Each presence request so far, as method and body.
    auto presence = [this] {
        std::vector<std::string> out;
        const json::Value entries = log();
        for (const auto& entry : entries.as_array()) {
            // Home and realtime requests share the log and may arrive between heartbeats, so they
            // are left out before counting.
            if (entry.find("path")->as_string() != "/v1/social/presence") continue;
            out.push_back(entry.find("method")->as_string() + " " +
                          testing::from_hex(entry.find("body_hex")->as_string()));
        }
        return out;
    };
    // The requests once the n-th is there, what the clock woke has gone on
    // and, while shown, the heartbeat sleeps again: anything sent at once
    // besides would be there by then.
    auto until_sent = [&](std::size_t n, bool shown = true) {
        // The count is tested with >=, and the whole list is returned. A surplus request therefore
        // does not stall the wait but shows up in the caller's comparison. Waiting for exactly one
        // 50 s sleep also catches a second heartbeat loop running beside the first.
        EXPECT_TRUE(run_until([&](const Snapshot&) {
            return presence().size() >= n && clock->caught_up() &&
                   (!shown || std::ranges::count(clock->sleeping(), std::chrono::nanoseconds(50s)) == 1);
        }));
        return presence();
    };
    using Sent = std::vector<std::string>;
    const std::string online = R"(PUT {"state":"online"})";
    sign_in("me");
    ASSERT_TRUE(run_until([](const Snapshot& s) { return s.availability == Availability::available; }));
    EXPECT_EQ(until_sent(1), Sent{online});
    // Nothing before the home was there.
    EXPECT_EQ(targets().front(), "/v1/social/home");

    clock->advance(50s);
    EXPECT_EQ(until_sent(2), (Sent{online, online}));
    // A game started: at once, not at the next interval.
    library_->publish(library_of("me", "game-1"));
    // The clock has not moved since the last heartbeat, so this request can only come from the
    // library's change. The body's keys are written in alphabetical order, gameId before state.
    EXPECT_EQ(until_sent(3).back(), R"(PUT {"gameId":"game-1","state":"playing"})");
    // A game the platform does not know is sent once, then online at once,
    // and never again, while another game still is.
    standin_->reset();
    standin_->script(R"({"path": "/v1/social/presence", "status": 404, "body": ""})");
    standin_->script(R"({"path": "/v1/social/presence", "status": 204, "times": 100, "body": ""})");
    library_->publish(library_of("me", "game-2"));
    EXPECT_EQ(until_sent(2), (Sent{R"(PUT {"gameId":"game-2","state":"playing"})", online}));
    // game-2 is still running in the library, yet the next regular heartbeat says online: the
    // refusal is remembered beyond the one request.
    clock->advance(50s);
    EXPECT_EQ(until_sent(3).back(), online);
    // The refusal belongs to game-2 alone. Another game is offered to the platform as usual and is
    // the fourth request since the reset.
    library_->publish(library_of("me", "game-3"));
    EXPECT_EQ(until_sent(4).back(), R"(PUT {"gameId":"game-3","state":"playing"})");
    // Another player's library says nothing about this one.
    library_->publish(library_of("you", "game-4"));
    // The library now names "you", so its running game-4 is ignored and the presence falls back
    // from playing to online.
    EXPECT_EQ(until_sent(5).back(), online);

    // Sharing switched off: one DELETE, then no heartbeat.
    standin_->reset();
    std::string off = home();
    // 21 is the length of the replaced text, from the opening quote of the name to the end of
    // true. If the fixture's home no longer contained it, replace would throw rather than leave
    // sharing switched on.
    off.replace(off.find(R"("shareActivity": true)"), 21, R"("shareActivity": false)");
    script("/v1/social/home", 200, off);
    standin_->script(R"({"path": "/v1/social/presence", "status": 204, "times": 100, "body": ""})");
    clock->advance(2s);  // past the refresh gate
    run(social_->handle_command("me", action::Refresh{}));
    // A DELETE has no body, so the entry ends with the separating space. The second argument is
    // false because no heartbeat sleep is expected once sharing is off; waiting for one would run
    // into the time limit.
    EXPECT_EQ(until_sent(1, false), Sent{"DELETE "});
    // A full interval passes. The wait after it lets whatever the clock woke run first, so the
    // unchanged list really means that no heartbeat was due.
    clock->advance(50s);
    EXPECT_EQ(until_sent(1, false), Sent{"DELETE "});
    EXPECT_FALSE(social_->core().state.presence_published);
}

// A heartbeat the platform has taken but not yet answered still shows the
// player: a sign-out in the meantime withdraws it.
TEST_F(SocialServiceTest, ASignOutWhileAHeartbeatIsUnansweredWithdrawsIt) {
    auto clock = std::make_shared<auth::ManualClock>();
    clock_ = clock;
    library_ = std::make_unique<runtime::Watch<protocol::Response>>(library_of("me", std::nullopt));
    start();
    // The first presence request, the PUT, is held for 20 s. The answers queued next are there for
    // the DELETE, which must not be held up by the open PUT.
    standin_->script(R"({"path": "/v1/social/presence", "status": 204, "delay_ms": 20000, "body": ""})");
    standin_->script(R"({"path": "/v1/social/presence", "status": 204, "times": 10, "body": ""})");
    script("/v1/social/home", 200, home());
    auto methods = [this] {
        std::vector<std::string> out;
        const json::Value entries = log();
        for (const auto& entry : entries.as_array())
            if (entry.find("path")->as_string() == "/v1/social/presence")
                out.push_back(entry.find("method")->as_string());
        return out;
    };
    sign_in("me");
    const auto until = std::chrono::steady_clock::now() + 5s;
    // Pumps in short slices and stops as soon as the PUT is logged, long before its answer is due.
    // The sign-out below therefore meets a heartbeat that is still open.
    while (methods().empty() && std::chrono::steady_clock::now() < until) {
        io_.restart();
        io_.run_for(10ms);
    }
    ASSERT_EQ(methods(), std::vector<std::string>{"PUT"});
    // If the presence counted as shown only after the answer, this sign-out would find nothing to
    // withdraw and the DELETE would be missing.
    run(social_->handle_sign_out());
    EXPECT_EQ(methods(), (std::vector<std::string>{"PUT", "DELETE"}));
    EXPECT_FALSE(social_->core().state.presence_published);
}

// The whole wait runs on the manual clock, so the 30 s of Retry-After pass in two steps, 29 s and
// 1 s, and the test can look at the gate on both sides of the limit.
TEST_F(SocialServiceTest, ARateLimitedPassIsFollowedByOneAfterItsDelay) {
    auto clock = std::make_shared<auth::ManualClock>();
    clock_ = clock;
    start();
    standin_->script(R"({"path": "/v1/social/home", "status": 429, "headers": [["Retry-After", "30"]], "body": ""})");
    script("/v1/social/home", 200, home());
    sign_in("me");
    ASSERT_TRUE(
        run_until([this](const Snapshot&) { return social_->core().gate && social_->core().gate->rate_limited; }));
    // The order in which the tasks went to sleep is not fixed, so the sleeps are sorted before
    // they are compared.
    auto sorted_sleeping = [&] {
        auto sleeping = clock->sleeping();
        std::ranges::sort(sleeping);
        return sleeping;
    };
    // The realtime session's back-off after the failed refresh, with the
    // fixture's jitter of 1.06.
    const std::vector<std::chrono::nanoseconds> waits{1060ms, 30s, 60s};
    EXPECT_TRUE(run_until([&](const Snapshot&) { return sorted_sleeping() == waits; })) << shown(sorted_sleeping());
    EXPECT_EQ(snapshot().availability, Availability::loading);
    EXPECT_FALSE(snapshot().problem);
    // 29 s is past the back-off of 1060 ms but one second short of the gate's 30 s, so the first
    // may wake and the second must not.
    clock->advance(29s);
    // The back-off has woken and gone on; the gate still sleeps.
    ASSERT_TRUE(run_until([&](const Snapshot&) { return clock->caught_up(); }));
    // The clock lists a sleep by its full length, not by what is left of it. After 29 s the gate's
    // sleep still appears as 30 s.
    EXPECT_EQ(std::ranges::count(clock->sleeping(), std::chrono::nanoseconds(30s)), 1);
    // Still just the first home request: the back-off waking up did not get past the closed gate.
    EXPECT_EQ(targets().size(), 1u);
    // 29 s and 1 s make the 30 s. The gate opens and the queued 200 answers the second pass.
    clock->advance(1s);
    ASSERT_TRUE(run_until([](const Snapshot& s) { return s.availability == Availability::available; }));
    EXPECT_FALSE(social_->core().gate->rate_limited);  // the new pass set it back
}

// However many refreshes are asked for while a pass is running, one further pass has to serve
// them. Passes also keep 2 s between their starts, which the manual clock lets the test check on
// both sides of the limit.
TEST_F(SocialServiceTest, RequestsDuringAPassGiveOneMorePassTwoSecondsAfterItStarted) {
    auto clock = std::make_shared<auth::ManualClock>();
    clock_ = clock;
    start();
    auto homes = [this] {
        std::size_t n = 0;
        for (const auto& target : targets()) n += target == "/v1/social/home";
        return n;
    };
    standin_->script(R"({"path": "/v1/social/home", "status": 200, "delay_ms": 300, "times": 3, "body": )" +
                     json::to_text(json::Value(home())) + "}");
    sign_in("me");
    // The session's own first pass is in flight; ten requests meanwhile.
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (homes() == 0 && std::chrono::steady_clock::now() < until) {
        io_.restart();
        io_.run_for(10ms);
    }
    ASSERT_EQ(homes(), 1u);
    // Fetched once and kept, because the outcome is read from this same refresh state at the end
    // of the test.
    auto refresh = social_->core().state.session->refresh;
    std::uint64_t last = 0;
    // Each call raises the generation and returns the new one, so last is the generation of the
    // tenth request.
    for (int i = 0; i < 10; ++i) last = bump_generation(*refresh);
    ASSERT_TRUE(run_until([](const Snapshot& s) { return s.availability == Availability::available; }));
    // The next pass waits for the gate: 2 s after the first one started.
    auto sorted_sleeping = [&] {
        auto sleeping = clock->sleeping();
        std::ranges::sort(sleeping);
        return sleeping;
    };
    // The gate sleeps the full 2 s although the first pass took about 300 ms, because the manual
    // clock has not moved since that pass started.
    const std::vector<std::chrono::nanoseconds> waits{2s, 60s};  // the gate, the refresh timer
    EXPECT_TRUE(run_until([&](const Snapshot&) { return sorted_sleeping() == waits; })) << shown(sorted_sleeping());
    EXPECT_EQ(homes(), 1u);
    clock->advance(100ms);
    // Lets woken tasks run without moving the clock. A gate that opened on any waking, and not by
    // the time passed, would send its request here.
    testing::run_ready(io_);
    // The gate looked again and sleeps on.
    EXPECT_EQ(std::ranges::count(clock->sleeping(), std::chrono::nanoseconds(2s)), 1) << shown(sorted_sleeping());
    EXPECT_EQ(homes(), 1u);
    // 100 ms and 1900 ms make exactly the 2 s since the first pass started.
    clock->advance(1900ms);
    // An outcome names the newest generation it covers. Waiting for the last of the ten therefore
    // settles the nine before it too, with a single pass.
    ASSERT_TRUE(run_until([&](const Snapshot&) { return refresh->outcomes.current().generation == last; }));
    EXPECT_EQ(homes(), 2u);
    EXPECT_FALSE(refresh->outcomes.current().failure);
    // Served all at once: nothing more is asked for, the refresh timer
    // sleeps again.
    const std::vector<std::chrono::nanoseconds> after{60s};
    EXPECT_TRUE(run_until([&](const Snapshot&) { return sorted_sleeping() == after; })) << shown(sorted_sleeping());
    EXPECT_EQ(homes(), 2u);
}

// Ending on a repeated cursor is not a failure: the fetch succeeds with the pages read so far.
// Without that rule a platform that keeps naming the same cursor would be asked again and again up
// to the page limit.
TEST_F(SocialServiceTest, ARepeatedCursorEndsTheListAndTheQueryKeepsItsOrder) {
    start();
    standin_->script(
        R"({"path": "/v1/social/friend-requests", "status": 200, "times": 50, "body": "{\"items\": [], \"nextCursor\": \"again\"}"})");
    // Every page names the same cursor: the second repeats it and ends the list.
    wire::Caller caller{.player_id = "me",
                        .account = sessions_,
                        .client = client_,
                        .api_base = standin_->origin(),
                        .clock = auth::system_clock()};
    // The sender takes its token from this account object through the Caller, so it has to be
    // signed in before the fetch starts.
    sessions_->sign_in("me", "token-me", 600s);
    std::size_t pages = 0;
    // The first request asks for "first one" and is told "again"; the second asks for "again" and
    // is told "again" once more, which ends the list. The callback still runs for that second
    // page, so its items are not lost.
    auto rest = run(wire::fetch_pages(caller, "/v1/social/friend-requests", {{"direction", "incoming"}}, 50,
                                      "first one", home::kMaxFetchedPages, [&](const json::Array&) { ++pages; }));
    ASSERT_TRUE(rest);
    EXPECT_EQ(pages, 2u);
    // The query keeps the caller's pairs first, then the limit, then the cursor. The space in the
    // cursor is sent as a plus sign.
    EXPECT_EQ(targets(),
              (std::vector<std::string>{"/v1/social/friend-requests?direction=incoming&limit=50&cursor=first+one",
                                        "/v1/social/friend-requests?direction=incoming&limit=50&cursor=again"}));
}

// Here the cursors are all different, so the repeat rule never applies and the page limit alone
// ends the fetch. Reaching the limit counts as success.
TEST_F(SocialServiceTest, EndlessCursorsGiveNinePageRequests) {
    // Twelve answers are queued, naming c1 to c12, which is more than the limit allows to be
    // fetched. The count of nine thus comes from the limit and not from running out of answers.
    for (int i = 1; i <= 12; ++i)
        script("/v1/social/friends", 200, R"({"items": [], "nextCursor": "c)" + std::to_string(i) + R"("})");
    wire::Caller caller{.player_id = "me",
                        .account = sessions_,
                        .client = client_,
                        .api_base = standin_->origin(),
                        .clock = auth::system_clock()};
    sessions_->sign_in("me", "token-me", 600s);
    auto rest = run(wire::fetch_pages(caller, "/v1/social/friends", {}, 100, "c0", home::kMaxFetchedPages,
                                      [](const json::Array&) {}));
    ASSERT_TRUE(rest);
    const auto sent = targets();
    ASSERT_EQ(sent.size(), 9u);
    EXPECT_EQ(sent.front(), "/v1/social/friends?limit=100&cursor=c0");
    // Starting from c0, the nine requests carry c0 to c8. The ninth answer names c9, and that one
    // is no longer followed.
    EXPECT_EQ(sent.back(), "/v1/social/friends?limit=100&cursor=c8");
}

// Checks what the sender makes of each kind of answer: which problem it reports, what waiting time
// goes with it, and that an empty 204 reads as a JSON null.
TEST_F(SocialServiceTest, SenderAnswers) {
    wire::Caller caller{.player_id = "me",
                        .account = sessions_,
                        .client = client_,
                        .api_base = standin_->origin(),
                        .clock = auth::system_clock()};
    sessions_->sign_in("me", "token-me", 600s);
    struct Case {
        // The inside of a script entry without its path. The loop puts the path in front and the
        // closing brace behind.
        std::string script;
        std::optional<Problem> problem;
        // The waiting time in seconds, expected only for rate_limited.
        std::optional<std::uint64_t> retry_after;
    };
    // The oversized body comes twice: once with its length declared and once chunked, where no
    // length is known beforehand and the limit has to hold while reading. A redirect is not
    // followed but counts as an invalid answer. A Retry-After of 0 is raised to 1, and a missing
    // one becomes 60. For age_restricted the code in the body outweighs the status 500.
    const std::vector<Case> cases{
        {R"("status": 204, "body": "")", std::nullopt, std::nullopt},
        {R"("status": 200, "body_size": 524288)", Problem::invalid_response, std::nullopt},  // not JSON
        {R"("status": 200, "body_size": 524289)", Problem::invalid_response, std::nullopt},
        {R"("status": 200, "body_size": 524289, "chunked": true)", Problem::invalid_response, std::nullopt},
        {R"("status": 302, "headers": [["Location", "/x"]], "body": "")", Problem::invalid_response, std::nullopt},
        {R"("status": 404, "body": "{\"error\": {\"code\": \"game_not_found\"}}")", Problem::game_not_found,
         std::nullopt},
        {R"("status": 500, "body": "{\"error\": {\"code\": \"age_restricted\"}}")", Problem::age_restricted,
         std::nullopt},
        {R"("status": 429, "headers": [["Retry-After", "0"]], "body": "")", Problem::rate_limited, 1},
        {R"("status": 429, "body": "")", Problem::rate_limited, 60},
    };
    for (const auto& c : cases) {
        // Each case starts with an empty queue, so an answer left by the case before cannot be
        // taken for this one's.
        standin_->reset();
        standin_->script(R"({"path": "/v1/social/x", )" + c.script + "}");
        auto answer = run(wire::get_json_limited(caller, "/v1/social/x", {}, wire::kBodyLimit));
        if (!c.problem) {
            ASSERT_TRUE(answer) << c.script;
            EXPECT_TRUE(answer->is_null());
        } else {
            ASSERT_FALSE(answer) << c.script;
            EXPECT_EQ(answer.error().problem, *c.problem) << c.script;
            EXPECT_EQ(answer.error().retry_after, c.retry_after) << c.script;
        }
    }
    // A body of exactly the limit is read (here: a JSON string of that size).
    standin_->reset();
    const std::string text = "\"" + std::string(524'286, 'a') + "\"";
    standin_->script(R"({"path": "/v1/social/x", "status": 200, "body": ")" + std::string("\\\"") +
                     std::string(524'286, 'a') + "\\\"\"}");
    // The two quotes and 524286 letters make 524288 bytes, one less than the size refused in the
    // table above.
    auto exact = run(wire::get_json_limited(caller, "/v1/social/x", {}, wire::kBodyLimit));
    ASSERT_TRUE(exact);
    // The two quotes belong to the JSON text and not to the value, so the string is two shorter
    // than the body.
    EXPECT_EQ(exact->as_string().size(), 524'286u);

    // A path with a space: nothing is sent.
    standin_->reset();
    auto spaced = run(wire::get_json_limited(caller, "/v1/social/a b", {}, wire::kBodyLimit));
    ASSERT_FALSE(spaced);
    EXPECT_EQ(spaced.error().problem, Problem::invalid_request);
    // The empty log proves that the path was checked before a request was made, not refused by the
    // platform.
    EXPECT_TRUE(log().as_array().empty());
}

// The player and the token are the same before and after, so comparing those would notice nothing.
// The answer must still be refused, because it belongs to a session that has ended in between.
TEST_F(SocialServiceTest, SignOutAndInAgainMidRequestNeedsSignIn) {
    wire::Caller caller{.player_id = "me",
                        .account = sessions_,
                        .client = client_,
                        .api_base = standin_->origin(),
                        .clock = auth::system_clock()};
    sessions_->sign_in("me", "token-me", 600s);
    standin_->script(R"({"path": "/v1/social/x", "status": 200, "delay_ms": 300, "body": "{}"})");
    // Runs on the same context as the request, so it gets its turn while the request waits: the
    // switch comes after 100 ms and the answer after 300 ms. The lambda is handed over uncalled so
    // that co_spawn keeps it, and its captured this, alive for as long as the coroutine runs.
    asio::co_spawn(
        io_,
        [this]() -> asio::awaitable<void> {
            asio::steady_timer timer(co_await asio::this_coro::executor, 100ms);
            co_await timer.async_wait(asio::use_awaitable);
            sessions_->sign_out();
            sessions_->sign_in("me", "token-me", 600s);
        },
        asio::detached);
    auto answer = run(wire::get_json_limited(caller, "/v1/social/x", {}, wire::kBodyLimit));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().problem, Problem::sign_in_required);
}

// Turns the log's two-element arrays into pairs. A vector and not a map, because the order of the
// headers is part of what the tests compare and a repeated name must stay visible.
std::vector<std::pair<std::string, std::string>> headers_of(const json::Value& entry) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& pair : entry.find("headers")->as_array())
        out.emplace_back(pair.as_array()[0].as_string(), pair.as_array()[1].as_string());
    return out;
}

TEST_F(SocialServiceTest, SentHeadersAndBodies) {
    wire::Caller caller{.player_id = "me",
                        .account = sessions_,
                        .client = client_,
                        .api_base = standin_->origin(),
                        .clock = auth::system_clock()};
    sessions_->sign_in("me", "token-me", 600s);
    // Three answers, one for each of the three requests below.
    script("/v1/social/x", 200, "{}", 3);
    auto body = *json::parse_tree(R"({"shareActivity": false, "expectedRevision": 3})");
    const wire::GameIdentity identity{
        .game_id = "game-1", .build_id = "build-1", .release_id = "release-1", .platform = "windows"};
    ASSERT_TRUE(run(wire::send_with_identity(caller, "POST", "/v1/social/x", body, identity, "key-1")));
    // Revision 0 is a real revision and must still be sent as a condition. Code that treated zero
    // as "none given" would drop the if-match header.
    ASSERT_TRUE(run(wire::send_json(caller, "PATCH", "/v1/social/x", body, 0, std::nullopt)));
    // Without a body there must be no content-type either; the exact header list further down
    // checks that.
    ASSERT_TRUE(run(wire::send_json(caller, "DELETE", "/v1/social/x", std::nullopt, 7, std::nullopt)));
    const auto entries = log().as_array();
    ASSERT_EQ(entries.size(), 3u);

    // Ours in the order they are added; the client's own ones around them.
    auto ours = [](const json::Value& entry) {
        static const std::set<std::string> kOurs = {"authorization",
                                                    "accept",
                                                    "cache-control",
                                                    "idempotency-key",
                                                    "if-match",
                                                    "x-vantor-platform",
                                                    "x-vantor-release-id",
                                                    "x-vantor-build-id",
                                                    "content-type"};
        std::vector<std::pair<std::string, std::string>> out;
        for (auto [name, value] : headers_of(entry)) {
            // Header names do not depend on case, so they are compared in lower case. The cast to
            // unsigned char is needed because tolower is undefined for negative values other than
            // EOF.
            std::string lower = name;
            for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (kOurs.contains(lower)) out.emplace_back(lower, value);
        }
        return out;
    };
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(ours(entries[0]), (Pairs{{"authorization", "Bearer token-me"},
                                       {"accept", "application/json"},
                                       {"cache-control", "no-store"},
                                       {"idempotency-key", "key-1"},
                                       {"x-vantor-platform", "windows"},
                                       {"x-vantor-release-id", "release-1"},
                                       {"x-vantor-build-id", "build-1"},
                                       {"content-type", "application/json"}}));
    // The body was parsed with shareActivity first and is sent with expectedRevision first: the
    // keys go out sorted, whatever their order in the source.
    EXPECT_EQ(testing::from_hex(entries[0].find("body_hex")->as_string()),
              R"({"expectedRevision":3,"shareActivity":false})");
    // Index 3 follows authorization, accept and cache-control. The revision is sent in double
    // quotes, the form HTTP requires of an entity tag.
    EXPECT_EQ(ours(entries[1])[3], (std::pair<std::string, std::string>{"if-match", "\"0\""}));
    EXPECT_EQ(ours(entries[2]), (Pairs{{"authorization", "Bearer token-me"},
                                       {"accept", "application/json"},
                                       {"cache-control", "no-store"},
                                       {"if-match", "\"7\""}}));
    EXPECT_EQ(entries[2].find("body_hex")->as_string(), "");

    // A header value the client refuses: nothing is sent.
    standin_->reset();
    auto broken = identity;
    // In HTTP a carriage return and line feed end a header line, so sent as it stands this value
    // would become two headers.
    broken.build_id = "build\r\nX-Injected: 1";
    auto refused = run(wire::send_with_identity(caller, "POST", "/v1/social/x", std::nullopt, broken, std::nullopt));
    EXPECT_EQ(refused, std::unexpected(Problem::invalid_request));
    EXPECT_TRUE(log().as_array().empty());
}

TEST_F(SocialServiceTest, TheTokensExpiryEndsTheExchange) {
    auto clock = std::make_shared<auth::ManualClock>();
    wire::Caller caller{
        .player_id = "me", .account = sessions_, .client = client_, .api_base = standin_->origin(), .clock = clock};
    sessions_->sign_in("me", "token-me", 600s);
    standin_->script(R"({"path": "/v1/social/x", "status": 200, "delay_ms": 5000, "body": "{}"})");
    io_.restart();
    auto future =
        asio::co_spawn(io_, wire::get_json_limited(caller, "/v1/social/x", {}, wire::kBodyLimit), asio::use_future);
    // The deadline is the token's: one sleep of its remaining time.
    ASSERT_TRUE(testing::run_until(io_, [&] { return !clock->sleeping().empty(); }));
    ASSERT_EQ(clock->sleeping().size(), 1u);
    // A little time passes between the sign-in and the request, so the remaining life may be
    // slightly below 600 s. The range of 10 s allows for a slow machine.
    EXPECT_GT(clock->sleeping()[0], 590s);
    EXPECT_LE(clock->sleeping()[0], 600s);
    clock->advance(600s);
    const auto until = std::chrono::steady_clock::now() + 2s;
    while (future.wait_for(0s) != std::future_status::ready && std::chrono::steady_clock::now() < until)
        io_.run_one_for(10ms);
    ASSERT_EQ(future.wait_for(0s), std::future_status::ready);
    auto answer = future.get();
    ASSERT_FALSE(answer);
    // An expired token is reported like a missing session, not as a timeout or an unavailable
    // platform.
    EXPECT_EQ(answer.error().problem, Problem::sign_in_required);
}

TEST_F(SocialServiceTest, AnAnswerAndTheEndSignalTogetherNeedSignIn) {
    wire::Caller caller{.player_id = "me",
                        .account = sessions_,
                        .client = client_,
                        .api_base = standin_->origin(),
                        .clock = std::make_shared<auth::ManualClock>()};
    sessions_->sign_in("me", "token-me", 600s);
    script("/v1/social/x", 200, "{}");
    io_.restart();
    auto future =
        asio::co_spawn(io_, wire::get_json_limited(caller, "/v1/social/x", {}, wire::kBodyLimit), asio::use_future);
    ASSERT_TRUE(testing::run_until(io_, [&] { return !log().as_array().empty(); }));
    // The answer is on its way back; the session ends before the run time
    // looks again, so both are there at its next wake-up. The generation
    // stays: only the end signal tells.
    std::this_thread::sleep_for(200ms);
    // Publishes the end signal directly instead of calling sign_out, which would also change the
    // generation and let the other check catch the case.
    sessions_->held->ended->publish(true);
    while (future.wait_for(0s) != std::future_status::ready) io_.run_one();
    auto answer = future.get();
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().problem, Problem::sign_in_required);
}

// Compares the query encoding with what Node's URLSearchParams makes of the same pairs, so the
// expected texts need not be written by hand. The cases cover reserved characters, two- and
// four-byte UTF-8, an empty name, an empty value, and control characters.
TEST(SocialWire, QueriesAsNodesURLSearchParams) {
    const wire::QueryPairs cases[] = {
        {{"direction", "incoming"}},     {{"cursor", "a b+c&d=e"}, {"limit", "50"}},
        {{"q", "*-._~!'()/?#[]@$,;:%"}}, {{"q", "caf\xc3\xa9 \xf0\x9f\x8e\xae"}},
        {{"q", ""}, {"", "v"}},          {{"q", "tab\there\nnl"}},
    };
    std::vector<std::string> inputs, ours;
    for (const auto& pairs : cases) {
        auto url = wire::endpoint_url("https://api.example.test", "/v1/a", pairs);
        ASSERT_TRUE(url);
        // Keeps just the part after the question mark, since URLSearchParams gives the query
        // without one.
        ours.push_back(url->substr(url->find('?') + 1));
        json::Array array;
        for (const auto& [name, value] : pairs)
            array.push_back(json::Value(json::Array{json::Value(name), json::Value(value)}));
        // The pairs as an array of two-element arrays, a form the URLSearchParams constructor
        // accepts and which, unlike an object, keeps order and repeated names.
        inputs.push_back(json::to_text(json::Value(std::move(array))));
    }
    const std::string node = testing::shell_output("command -v node 2>/dev/null");
    // Without Node the comparison is skipped rather than failed. The loop above has still shown
    // that each of the queries yields a valid address.
    if (node.empty()) GTEST_SKIP() << "node is not on the PATH";
    // Reads one input per line as hex and prints one result per line as hex. Line breaks and
    // non-ASCII bytes in the data therefore cannot disturb the splitting into lines.
    constexpr std::string_view kNodeQuery = R"(
const fs = require('fs');
for (const line of fs.readFileSync(process.argv[2], 'latin1').split('\n').filter((l) => l.length > 0)) {
  const pairs = JSON.parse(Buffer.from(line, 'hex').toString('utf8'));
  process.stdout.write(Buffer.from(new URLSearchParams(pairs).toString(), 'utf8').toString('hex') + '\n');
}
)";
    // The shell's output ends with a line break, so the path is cut at the first one.
    const auto theirs = testing::run_peer(node.substr(0, node.find('\n')), kNodeQuery, inputs);
    // A fatal check, because the loop below uses the same index for both lists.
    ASSERT_EQ(theirs.size(), ours.size());
    for (std::size_t i = 0; i < ours.size(); ++i) EXPECT_EQ(ours[i], theirs[i]) << inputs[i];
}

// The status gives a general problem, and a known code in the body can make it more precise. An
// unknown code changes nothing, so the status decides alone.
TEST(SocialWire, ClassifyError) {
    struct Case {
        std::uint16_t status;
        std::optional<std::string> code;
        Problem problem;
    };
    // Codes must match exactly: party_full is recognised, while party_ful falls back to the
    // conflict of its 409. game_not_found refines a 404 but does not override a 410.
    // age_restricted and social_restricted count even with a 500 or a 200.
    const std::vector<Case> cases{
        {400, std::nullopt, Problem::invalid_request},
        {401, std::nullopt, Problem::sign_in_required},
        {403, "not_party_leader", Problem::not_party_leader},
        {403, "x", Problem::forbidden},
        {404, "game_not_found", Problem::game_not_found},
        {410, "game_not_found", Problem::gone},
        {405, std::nullopt, Problem::not_supported},
        {501, std::nullopt, Problem::not_supported},
        {409, "party_ful", Problem::conflict},
        {409, "party_full", Problem::party_full},
        {409, "idempotency_conflict", Problem::idempotency_conflict},
        {412, std::nullopt, Problem::conflict},
        {428, std::nullopt, Problem::conflict},
        {422, "text_not_allowed", Problem::text_not_allowed},
        {422, std::nullopt, Problem::rejected},
        {429, std::nullopt, Problem::rate_limited},
        {500, "age_restricted", Problem::age_restricted},
        {200, "social_restricted", Problem::social_restricted},
        {502, std::nullopt, Problem::unavailable},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wire::classify_error(c.status, c.code), c.problem) << c.status << " " << c.code.value_or("-");
    }
}

TEST(SocialWire, EndpointUrl) {
    const std::string base = "https://api.example.test";
    EXPECT_EQ(wire::endpoint_url(base, "/v1/social/home", {}), "https://api.example.test/v1/social/home");
    // The space becomes a plus sign, the star stays, and the tilde and the slash are escaped. The
    // accented letter is escaped byte by byte as the two bytes of its UTF-8 form, C3 and A9.
    EXPECT_EQ(wire::endpoint_url(base, "/v1/a", {{"direction", "incoming"}, {"cursor", "a b*~/é"}}),
              "https://api.example.test/v1/a?direction=incoming&cursor=a+b*%7E%2F%C3%A9");
    // Refused are a missing leading slash, empty segments (which includes a lone or trailing
    // slash), segments made of dots alone, and characters that would need escaping or would begin
    // a query or fragment. The path is rejected as it is and not repaired.
    for (const std::string path :
         {"", "/", "v1/a", "/v1//a", "/v1/a/", "/v1/./a", "/v1/../a", "/...", "/a b", "/a?b", "/a#b", "/é"}) {
        EXPECT_EQ(wire::endpoint_url(base, path, {}), std::unexpected(Problem::invalid_request)) << path;
    }
    // A broken base address is reported as unavailable, unlike a bad path, which is an invalid
    // request.
    EXPECT_EQ(wire::endpoint_url("not a url", "/a", {}), std::unexpected(Problem::unavailable));
}

// Accepts 1 to 4096 characters without control characters. C2 85 is the control character U+0085
// in UTF-8, so the text has to be decoded: looking for bytes below 0x20 would miss it, and
// refusing high bytes altogether would also refuse the accented letter in the last line.
TEST(SocialWire, PrintableText) {
    EXPECT_TRUE(wire::is_printable_text("a"));
    EXPECT_TRUE(wire::is_printable_text(std::string(4096, 'a')));
    EXPECT_FALSE(wire::is_printable_text(std::string(4097, 'a')));
    EXPECT_FALSE(wire::is_printable_text(""));
    EXPECT_FALSE(wire::is_printable_text("a\tb"));
    EXPECT_FALSE(wire::is_printable_text("a\x7f"));
    EXPECT_FALSE(wire::is_printable_text("a\xc2\x85"));
    EXPECT_TRUE(wire::is_printable_text("caf\xc3\xa9"));
}

// Starts from the fixture's valid home and changes one spot at a time, so each refusal can be put
// down to that spot.
TEST(SocialHome, AnswerRules) {
    auto parse = [](const std::string& text) { return *json::parse_tree(text); };
    EXPECT_TRUE(home::read_home_answer(parse(home())));
    struct Case {
        std::string from, to;
    };
    // Numbers must be whole and not negative, and 3.0 is refused although its value is whole. The
    // party must be present even when it is null, and leaving out the blocks is an error too, not
    // an empty list. A cursor of 4097 characters is too long.
    const std::vector<Case> broken{
        {R"("shareActivity": true)", R"("shareActivity": "true")"},
        {R"("revision": 2)", R"("revision": -1)"},
        {R"("revision": 2)", R"("revision": 1.5)"},
        {R"("revision": 3)", R"("revision": 1.5)"},
        {R"("party": null,)", ""},
        {R"("unread": 4)", R"("unread": -1)"},
        {R"("unread": 4)", R"("unread": 3.0)"},
        {R"("cursor": "c1")", R"("cursor": ")" + std::string(4097, 'c') + "\""},
        {R"("blocks": {"items": []},)", ""},
    };
    for (const auto& c : broken) {
        std::string text = home();
        const auto at = text.find(c.from);
        // Without this check a changed fixture would make the replacement impossible, and the case
        // would no longer test what it names.
        ASSERT_NE(at, std::string::npos) << c.from;
        text.replace(at, c.from.size(), c.to);
        auto read = home::read_home_answer(parse(text));
        ASSERT_FALSE(read) << text;
        EXPECT_EQ(read.error(), Problem::invalid_response) << text;
    }
    EXPECT_FALSE(home::read_home_answer(json::Value(nullptr)));
    std::string big = home();
    // A count too large for 32 bits is not an error. It is held at the maximum, 4294967295, where
    // a plain conversion would wrap round to some smaller number.
    big.replace(big.find(R"("unread": 4)"), 11, R"("unread": 99999999999999999999999)");
    EXPECT_EQ(home::read_home_answer(parse(big))->messages_unread, 4294967295u);
    // The party: an active one reads, an ended one is none.
    const std::string party = R"({"id": "pa", "leaderUserId": "me", "version": 1, "members": [{"userId": "me"}]})";
    std::string with_party = home();
    with_party.replace(with_party.find(R"("party": null)"), 13, R"("party": )" + party);
    EXPECT_EQ(home::read_home_answer(parse(with_party))->party->members.size(), 1u);
    std::string ended = with_party;
    // The same party with the state "ended". The home as a whole stays readable, and the party is
    // simply absent from the result.
    ended.replace(ended.find(R"("version": 1)"), 12, R"("version": 1, "state": "ended")");
    EXPECT_FALSE(home::read_home_answer(parse(ended))->party);
    // A control character inside the cursor does not spoil the home, whereas a cursor that is too
    // long does.
    std::string control = home();
    control.replace(control.find(R"("cursor": "c1")"), 14, R"("cursor": "c\u0001")");
    EXPECT_TRUE(home::read_home_answer(parse(control)));
}

// The chats belong to a party's id, not to its version. A newer version of the same party keeps
// them; another party, no party, or a party where there was none clears them.
TEST(SocialHome, ReplacingThePartyForgetsItsChatsOnlyWhenThePartyChanges) {
    auto party = [](const std::string& id, std::uint64_t version) {
        return Party{.id = id, .leader_id = "me", .member_limit = 8, .version = version, .members = {}, .activity = {}};
    };
    struct Case {
        std::optional<Party> before, after;
        bool forgets;
    };
    const std::vector<Case> cases{
        {party("a", 1), party("a", 2), false}, {party("a", 1), party("b", 1), true},
        {party("a", 1), std::nullopt, true},   {std::nullopt, party("a", 1), true},
        {std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        std::optional<Party> slot = c.before;
        PartyChats chats{{"a", "conversation-a"}};
        replace_party(slot, c.after, chats);
        // The slot takes the new value in each case, also when the chats stay: the party then
        // moves on to version 2 while its chats are kept.
        EXPECT_EQ(slot, c.after);
        EXPECT_EQ(chats.empty(), c.forgets) << (c.before ? c.before->id : "-") << " " << (c.after ? c.after->id : "-");
    }
}

// A label identifies one change, and the idempotency key is stored under it. If two different
// changes shared a label, the second would be sent with the first one's key.
TEST(SocialKeys, LabelsOfDifferentChangesNeverMeet) {
    auto report = [](std::string reason, std::optional<std::string> details) {
        return MutationLabel("report").text("User").text("p1").text(reason).maybe(details).str();
    };
    // Space-joined, these two were one label.
    EXPECT_NE(report("a b", "c"), report("a", "b c"));
    // Details that are empty and details that were not given are different requests, so the label
    // has to tell them apart.
    EXPECT_NE(report("a", ""), report("a", std::nullopt));
    EXPECT_EQ(report("a", "b"), report("a", "b"));
    EXPECT_EQ(MutationLabel("block").text("p1").flag(true).str(), "block 2:p1 4:true");
    EXPECT_EQ(MutationLabel("party-leave").text("pa").number(7).str(), "party-leave 2:pa 1:7");
    EXPECT_NE(MutationLabel("party-create").str(), MutationLabel("party-create").text("").str());
    // These three leave it open whether the change took effect, or ask to try again later, so the
    // same change may be sent again under its old key. The four below are final.
    for (auto problem : {Problem::rate_limited, Problem::unavailable, Problem::invalid_response})
        EXPECT_TRUE(is_transient(problem));
    for (auto problem : {Problem::not_found, Problem::invalid_request, Problem::sign_in_required, Problem::conflict})
        EXPECT_FALSE(is_transient(problem));
}

// A key is made on the first request for a label and returned unchanged until an outcome settles
// the change. This lets the platform recognise a retry as the same change.
TEST_F(SocialServiceTest, MutationKeysLastUntilAFinalOutcome) {
    start();
    script("/v1/social/home", 200, home());
    sign_in("me");
    ASSERT_TRUE(run_until([](const Snapshot& s) { return s.player_id == "me"; }));
    // Makes a handle to the current session at each call. It dereferences state.session, so it may
    // be called only while somebody is signed in.
    auto handle = [this] { return SocialHandle::clone(*social_, *social_->core().state.session); };
    const std::string label = MutationLabel("friend-request").text("p1").str();
    auto first = run(mutation_key(handle(), label));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), 36u);
    // A transient outcome keeps the key; a final one forgets it.
    for (auto problem : {Problem::rate_limited, Problem::unavailable, Problem::invalid_response}) {
        run(forget_mutation_key(handle(), label, problem));
        EXPECT_EQ(run(mutation_key(handle(), label)), first);
    }
    // A second label gets a key of its own, although the action is the same and only the player
    // differs.
    EXPECT_NE(run(mutation_key(handle(), MutationLabel("friend-request").text("p2").str())), first);
    // No problem means success, and that is final too: the next friend request to the same player
    // is a new change and needs a new key.
    run(forget_mutation_key(handle(), label, std::nullopt));
    auto second = run(mutation_key(handle(), label));
    EXPECT_NE(second, first);
    run(forget_mutation_key(handle(), label, Problem::not_found));
    EXPECT_NE(run(mutation_key(handle(), label)), second);

    // A handle of an ended session gets nothing; a new sign-in starts afresh.
    auto old = handle();
    sign_out();
    ASSERT_TRUE(run_until([](const Snapshot& s) { return s.availability == Availability::signed_out; }));
    EXPECT_EQ(run(mutation_key(old, label)), std::unexpected(Problem::sign_in_required));
    sign_in("me");
    ASSERT_TRUE(run_until([](const Snapshot& s) { return s.player_id == "me"; }));
    // It is the same player again, but the keys belonged to the ended session and do not carry
    // over.
    EXPECT_TRUE(social_->core().state.mutation_keys.empty());
}

// Starts each test with a signed-in, available session and an empty log. The start-up requests are
// waited for first, so they cannot slip in between those the test compares.
class FriendActions : public SocialServiceTest {
protected:
    void SetUp() override {
        SocialServiceTest::SetUp();
        // Friend actions may wait for a refresh. With the spacing at 10 ms they do not have to sit
        // out the usual 2 s between passes.
        start(SocialTimings{.refresh_spacing = 10ms});
        script("/v1/social/home", 200, home(), 100);
        sign_in("me");
        EXPECT_TRUE(run_until([](const Snapshot& s) { return s.availability == Availability::available; }));
        // The presence heartbeat's first request, before the log starts afresh.
        EXPECT_TRUE(run_until([this](const Snapshot&) {
            // Both conditions are needed: the request must be in the log before the reset wipes
            // it, and the service must have marked the presence as shown.
            return std::ranges::count(targets(), "/v1/social/presence") == 1 &&
                   social_->core().state.presence_published;
        }));
        standin_->reset();
        // The reset has removed the queued homes as well, so they are scripted again for the
        // refreshes the tests cause.
        script("/v1/social/home", 200, home(), 100);
    }
    protocol::Response act(Action action) { return run(social_->handle_command("me", std::move(action))); }
    // Gives nullopt for any answer that is not a rejection, so it proves that there was no problem
    // but not which reply came.
    static std::optional<Problem> problem_of(const protocol::Response& answer) {
        if (const auto* rejected = std::get_if<protocol::response::SocialRejected>(&answer)) return rejected->problem;
        return std::nullopt;
    }
    // The pointer leads into the answer passed in. It may be used while that answer lives: for a
    // temporary, no longer than the end of the same full expression.
    static const Reply* reply_of(const protocol::Response& answer) {
        const auto* replied = std::get_if<protocol::response::SocialReply>(&answer);
        return replied ? &replied->reply : nullptr;
    }
    // The requests since the last reset, but the background's (home, presence,
    // realtime), as method, target and body.
    std::vector<std::string> sent() {
        std::vector<std::string> out;
        const json::Value entries = log();
        for (const auto& entry : entries.as_array()) {
            std::string target = entry.find("raw_path")->as_string();
            if (target == "/v1/social/home" || target == "/v1/social/presence" ||
                target == "/v1/social/realtime:authorize")
                continue;
            out.push_back(entry.find("method")->as_string() + " " + target + " " +
                          testing::from_hex(entry.find("body_hex")->as_string()));
        }
        return out;
    }
    // The index counts the same filtered requests as sent(), so header(2, ...) belongs to
    // sent()[2]; both filters must stay alike for that. The name is expected in lower case. A
    // missing header gives the same empty text as an index past the end.
    std::string header(std::size_t index, const std::string& name) {
        const json::Value entries = log();
        std::size_t seen = 0;
        for (const auto& entry : entries.as_array()) {
            const std::string target = entry.find("raw_path")->as_string();
            if (target == "/v1/social/home" || target == "/v1/social/presence" ||
                target == "/v1/social/realtime:authorize")
                continue;
            if (seen++ != index) continue;
            for (const auto& [n, v] : headers_of(entry)) {
                std::string lower = n;
                for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                if (lower == name) return v;
            }
        }
        return "";
    }
    std::size_t homes() {
        std::size_t n = 0;
        for (const auto& target : targets()) n += target == "/v1/social/home";
        return n;
    }
};

// Handles and friend codes are tidied locally before they are sent. Input that cannot be valid is
// answered with not_found without asking the platform, which the complete request list at the end
// confirms.
TEST_F(FriendActions, HandlesAndFriendCodesAsTyped) {
    script("/v1/social/players/by-handle/some_name", 200, R"({"playerId": "p9", "relationship": "Friends"})");
    // The leading @ and the trailing space are dropped and the letters are put in lower case, so
    // the request asks for some_name.
    auto found = act(action::LookupHandle{.handle = "@Some_Name "});
    ASSERT_TRUE(reply_of(found));
    const auto& player = std::get<reply::Player>(*reply_of(found));
    // The platform's answer holds neither a handle nor a display name, so both of the player's
    // texts come from the tidied handle.
    EXPECT_EQ(player.player, (Player{"p9", "some_name", "some_name"}));
    EXPECT_FALSE(player.relationship);  // only the exact words pass
    script("/v1/social/players/by-handle/kate", 200, R"({"playerId": "p8", "relationship": "friends"})");
    // The first three bytes are U+212A, the Kelvin sign, whose lower case is an ordinary k, so the
    // request is for kate. The literal is split because the hex escape would otherwise take in the
    // following letter a as another digit.
    EXPECT_EQ(std::get<reply::Player>(*reply_of(act(action::LookupHandle{.handle = "\xe2\x84\xaa"
                                                                                   "ate"})))
                  .relationship,
              "friends");
    for (const std::string typed : {"ab", "a-bc", ""})
        EXPECT_EQ(problem_of(act(action::LookupHandle{.handle = typed})), Problem::not_found) << typed;

    script("/v1/social/friend-codes/resolve", 200, R"({"playerId": "p7", "displayName": "Seven"})");
    // The letters are raised and the spaces and hyphens are evened out into four groups of four.
    // The next code differs only in its last letter, an o, and is refused without a request.
    EXPECT_TRUE(reply_of(act(action::ResolveFriendCode{.code = "abcd efgh-jkmn pqrs"})));
    EXPECT_EQ(problem_of(act(action::ResolveFriendCode{.code = "abcd efgh jkmn pqro"})), Problem::not_found);

    script("/v1/social/friend-code", 404, "");
    // A 404 here means that the player has no code, which is a normal reply with an empty code.
    // The 500 after it is a real problem.
    auto none = act(action::FriendCode{});
    ASSERT_TRUE(reply_of(none));
    EXPECT_FALSE(std::get<reply::FriendCode>(*reply_of(none)).code);
    script("/v1/social/friend-code", 500, "");
    EXPECT_EQ(problem_of(act(action::FriendCode{})), Problem::unavailable);

    script("/v1/social/friend-code", 200, R"({"revision": 8, "code": null})");
    auto revoked = act(action::RevokeFriendCode{.revision = 7});
    ASSERT_TRUE(reply_of(revoked));
    EXPECT_EQ(std::get<reply::FriendCode>(*reply_of(revoked)).code, (FriendCode{.code = std::nullopt, .revision = 8}));
    // A negative revision is refused locally; the list below shows a single DELETE.
    EXPECT_EQ(problem_of(act(action::RevokeFriendCode{.revision = -1})), Problem::invalid_request);

    EXPECT_EQ(sent(), (std::vector<std::string>{
                          "GET /v1/social/players/by-handle/some_name ",
                          "GET /v1/social/players/by-handle/kate ",
                          R"(POST /v1/social/friend-codes/resolve {"code":"ABCD-EFGH-JKMN-PQRS"})",
                          "GET /v1/social/friend-code ",
                          "GET /v1/social/friend-code ",
                          "DELETE /v1/social/friend-code ",
                      }));
    // Request 5 is the revocation. Its revision travels in the if-match header and not in a body.
    EXPECT_EQ(header(5, "if-match"), "\"7\"");
    // Reading a handle changes nothing and carries no idempotency key. The revocation does, so a
    // repeat of it can be recognised.
    EXPECT_EQ(header(0, "idempotency-key"), "");
    EXPECT_EQ(header(5, "idempotency-key").size(), 36u);
}

TEST_F(FriendActions, KeysRefreshesAndTheSharingSetting) {
    // The same key after a 429, a new one after a success or not_found.
    script("/v1/social/friend-requests", 429, "");
    EXPECT_EQ(problem_of(act(action::RequestFriend{.player_id = "p1"})), Problem::rate_limited);
    script("/v1/social/friend-requests", 200, "{}");
    EXPECT_FALSE(problem_of(act(action::RequestFriend{.player_id = "p1"})));
    script("/v1/social/friend-requests", 404, "");
    EXPECT_EQ(problem_of(act(action::RequestFriend{.player_id = "p1"})), Problem::not_found);
    script("/v1/social/friend-requests", 200, "{}");
    act(action::RequestFriend{.player_id = "p1"});
    // Requests 0 and 1 share a key because the first met a 429. The success of request 1 and the
    // not_found of request 2 are both final, so requests 2 and 3 each start with a new one.
    EXPECT_EQ(header(0, "idempotency-key"), header(1, "idempotency-key"));
    EXPECT_NE(header(1, "idempotency-key"), header(2, "idempotency-key"));
    EXPECT_NE(header(2, "idempotency-key"), header(3, "idempotency-key"));
    EXPECT_EQ(sent()[0], R"(POST /v1/social/friend-requests {"playerId":"p1"})");

    // Oneself: refused before any key is made.
    social_->core().state.mutation_keys.clear();
    EXPECT_EQ(problem_of(act(action::RequestFriend{.player_id = "me"})), Problem::invalid_request);
    EXPECT_TRUE(social_->core().state.mutation_keys.empty());
    EXPECT_EQ(problem_of(act(action::Block{.player_id = "a/b"})), Problem::invalid_request);

    // not_found waits for a refresh; rate_limited does not ask for one.
    standin_->reset();
    script("/v1/social/home", 200, home(), 100);
    script("/v1/social/friends/p2", 404, "");
    EXPECT_EQ(problem_of(act(action::RemoveFriend{.player_id = "p2"})), Problem::not_found);
    // The refresh has already reached the platform when the command returns: after not_found the
    // shown friends may be out of date, so the answer waits for a new home.
    EXPECT_EQ(homes(), 1u);
    script("/v1/social/friends/p2", 429, "");
    const auto refresh = social_->core().state.session->refresh;
    // Compared after the 429 to show that no refresh was even asked for. Counting the home
    // requests alone could miss one that is still waiting for its turn.
    const auto asked = refresh->generation;
    EXPECT_EQ(problem_of(act(action::RemoveFriend{.player_id = "p2"})), Problem::rate_limited);
    EXPECT_EQ(refresh->generation, asked);
    EXPECT_EQ(homes(), 1u);

    standin_->reset();
    script("/v1/social/home", 200, home(), 100);
    script("/v1/social/presence-settings", 200, R"({"shareActivity": false, "revision": 4})");
    EXPECT_FALSE(problem_of(act(action::SetShareActivity{.share_activity = false, .expected_revision = 3})));
    // The expected revision goes into the body here, with the keys sorted.
    EXPECT_EQ(
        sent(),
        (std::vector<std::string>{R"(PUT /v1/social/presence-settings {"expectedRevision":3,"shareActivity":false})"}));
    EXPECT_EQ(homes(), 1u);  // the refresh after the change
    // Refused before sending, like the negative revision when revoking a friend code.
    EXPECT_EQ(problem_of(act(action::SetShareActivity{.share_activity = true, .expected_revision = -1})),
              Problem::invalid_request);
}

}  // namespace
}  // namespace vantor::social
