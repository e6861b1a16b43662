// Events built from commands, windows and library snapshot sequences.

#include <gtest/gtest.h>

#include "analytics/fixture.h"

// Steps name only the fields that matter to them.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace vantor::analytics {
namespace {

using namespace std::chrono_literals;
using library::LaunchPhase;
using library::Status;
using testing_support::Fixture;

// One state of a game in a snapshot. The defaults are a game at rest that is not installed, so {}
// serves as a plain starting point. The tests fill the fields by position, so their order must
// stay as it is.
struct Step {
    Status status = Status::not_installed;
    LaunchPhase launch = LaunchPhase::idle;
    bool installed = false;
    bool update_available = false;
    std::optional<library::Problem> problem;
    std::optional<library::Crash> crash;
};

// Builds a snapshot of just the games given. A game tracked earlier and left out here counts as
// gone.
library::Snapshot snapshot_of(const std::vector<std::pair<std::string, Step>>& games) {
    library::Snapshot s;
    for (const auto& [id, step] : games) {
        library::Item item;
        item.game_id = id;
        item.status = step.status;
        item.launch = step.launch;
        item.installed = step.installed;
        item.update_available = step.update_available;
        item.problem = step.problem;
        item.crash = step.crash;
        s.items.push_back(item);
    }
    return s;
}

class Builders : public ::testing::Test {
protected:
    // The batch taken here is thrown away, so events recorded while setting up do not show in the
    // first comparison.
    Builders() : a(f.open()) {
        Fixture::adult(a);
        a.take_batch();
    }
    // Feeds one game through the steps, a second apart; the events it made.
    std::vector<std::string> run(const std::vector<Step>& steps, std::string id = "game_1") {
        // Each snapshot holds this game alone. The Analytics object lives on between calls, so a
        // second run() for the same id goes on from the state the first one ended in.
        for (const auto& step : steps) {
            f.advance(1s);
            a.library_events(snapshot_of({{id, step}}));
        }
        return taken();
    }
    // Empties the queue and turns each event into one line: its name, then its properties as
    // name=value. Calling it also clears the way for the next comparison.
    std::vector<std::string> taken() {
        std::vector<std::string> out;
        last.clear();
        while (auto batch = a.take_batch()) {
            for (auto& e : batch->events) {
                std::string line = e.event;
                // This list sets the order of the properties in the line. A property missing from
                // it is left out of the text, so the comparisons would not notice it.
                for (auto name : {"game_id", "kind", "automatic", "reason", "status", "signal", "code", "starting",
                                  "played_for", "needs_update", "saved", "liked", "item", "outcome", "source"}) {
                    // Values are JSON text: strings keep their quotes and booleans have none, as
                    // in kind="install" automatic=true.
                    if (auto p = e.properties.find(name); p != e.properties.end())
                        line += std::string(" ") + name + "=" + json::to_text(p->second);
                }
                out.push_back(line);
                // The event is moved from, so this has to follow the building of its line.
                last.push_back(std::move(e));
            }
        }
        return out;
    }
    static library::Crash crash(std::optional<std::int32_t> code, std::optional<std::int32_t> signal, bool starting) {
        library::Crash c;
        c.code = code;
        c.signal = signal;
        c.starting = starting;
        return c;
    }

    // Declared before the Analytics, which is opened from it: members are built in this order and
    // destroyed in reverse.
    Fixture f;
    Analytics a;
    std::vector<AnalyticsEvent> last;
};

using V = std::vector<std::string>;

// The first step only gives the starting state. Pausing and going on is still the same download,
// so there is one start. It is automatic because remember_requested_game() was not called for it.
TEST_F(Builders, DownloadsStartAndEndOnce) {
    EXPECT_EQ(run({{},
                   {Status::queued},
                   {Status::downloading},
                   {Status::paused},
                   {Status::downloading},
                   {Status::complete, LaunchPhase::idle, true}}),
              (V{R"(download_started game_id="game_1" kind="install" automatic=true)",
                 R"(download_completed game_id="game_1" kind="install")"}));
}

// With no earlier state to compare with, the first snapshot makes no start event, but its flags,
// installed with an update available, already settle the kind as "update".
TEST_F(Builders, FirstSeenWhileDownloadingStillCompletesWithItsKind) {
    EXPECT_EQ(run({{Status::downloading, LaunchPhase::idle, true, true}, {Status::complete, LaunchPhase::idle, true}}),
              (V{R"(download_completed game_id="game_1" kind="update")"}));
}

TEST_F(Builders, CancelledDownloadIsNoFailureAndALaterOneCounts) {
    // The request counts for the first download only: the later start of the same game below is
    // automatic again.
    a.remember_requested_game("game_1");
    run({{}, {Status::downloading}});
    // Has to come before the snapshot that shows the failure. It is used up there, so the next
    // failure of this game is reported.
    a.remember_cancelled_game("game_1");
    EXPECT_EQ(run({{Status::failed, LaunchPhase::idle, false, false, library::Problem::cancelled}}), V{});
    EXPECT_EQ(run({{Status::downloading},
                   {Status::failed, LaunchPhase::idle, false, false, library::Problem::not_enough_space}}),
              (V{R"(download_started game_id="game_1" kind="install" automatic=true)",
                 R"(download_failed game_id="game_1" kind="install" reason="not_enough_space")"}));
    EXPECT_EQ(run({{Status::downloading}, {Status::failed}}),  // no problem code: nothing
              (V{R"(download_started game_id="game_1" kind="install" automatic=true)"}));
}

TEST_F(Builders, UpdatesByPlayAndByTheDaemon) {
    Step installed{Status::complete, LaunchPhase::idle, true, true};
    // The launch phase "updating" marks an update that play asked for, so automatic is false
    // without a remembered request. The same change with an idle launch, for game_2 below, is
    // automatic.
    EXPECT_EQ(run({installed, {Status::downloading, LaunchPhase::updating, true, true}}),
              (V{R"(download_started game_id="game_1" kind="update" automatic=false)"}));
    EXPECT_EQ(run({installed, {Status::downloading, LaunchPhase::idle, true, true}}, "game_2"),
              (V{R"(download_started game_id="game_2" kind="update" automatic=true)"}));
    a.remember_requested_game("game_3");
    // Verifying an installed game that has no update available counts as a repair.
    EXPECT_EQ(
        run({{Status::complete, LaunchPhase::idle, true}, {Status::verifying, LaunchPhase::idle, true}}, "game_3"),
        (V{R"(download_started game_id="game_3" kind="repair" automatic=false)"}));
    // An update that ends complete while one is still available is not done.
    EXPECT_EQ(run({installed,
                   {Status::downloading, LaunchPhase::idle, true, true},
                   {Status::complete, LaunchPhase::idle, true, true}},
                  "game_4"),
              (V{R"(download_started game_id="game_4" kind="update" automatic=true)"}));
}

TEST_F(Builders, CrashesAndFailedLaunches) {
    Step idle{Status::complete, LaunchPhase::idle, true};
    Step running{Status::complete, LaunchPhase::running, true};
    // A game back at rest with both a problem and a crash record; the tests below show that a
    // problem without the record gives a different outcome.
    auto crashed = [&](library::Crash c) {
        return Step{Status::complete, LaunchPhase::idle, true, false, library::Problem::launch_failed, c};
    };
    // Ran 59 s, 60 s and 3600 s.
    for (auto [seconds, label] :
         std::vector<std::pair<int, std::string>>{{59, "under_1m"}, {60, "1_10m"}, {599, "1_10m"}, {3600, "over_1h"}}) {
        // The idle snapshot lets the change to running be seen, which is what played_for is
        // measured from.
        a.library_events(snapshot_of({{"game_9", idle}}));
        a.library_events(snapshot_of({{"game_9", running}}));
        // The clock is moved by hand because run() adds a second for each step, which would push
        // 59 s over the limit of a minute. The repeated running snapshot after it must not start
        // the time again. 599 s is the last second still labelled "1_10m".
        f.advance(std::chrono::seconds(seconds));
        a.library_events(snapshot_of({{"game_9", running}}));
        a.library_events(snapshot_of({{"game_9", crashed(crash(1, std::nullopt, false))}}));
        EXPECT_EQ(taken(),
                  (V{R"(game_crashed game_id="game_9" status="exit_code_1" code="1" played_for=")" + label + "\""}));
    }
    // Running at first sight: no played_for.
    EXPECT_EQ(run({running, crashed(crash(std::nullopt, 11, false))}),
              (V{R"(game_crashed game_id="game_1" status="signal_11" signal="11")"}));
    // A crash while starting is a failed launch and not a game_crashed. With neither code nor
    // signal the status is "unknown".
    EXPECT_EQ(
        run({idle, {Status::complete, LaunchPhase::starting, true}, crashed(crash(std::nullopt, std::nullopt, true))}),
        (V{R"(game_launch_failed game_id="game_1" reason="launch_failed" status="unknown" starting=true)"}));
    // Without a crash record the event carries the reason alone, with no status and no starting.
    EXPECT_EQ(run({idle,
                   {Status::complete, LaunchPhase::starting, true},
                   {Status::complete, LaunchPhase::idle, true, false, library::Problem::launch_failed}}),
              (V{R"(game_launch_failed game_id="game_1" reason="launch_failed")"}));
    // Once the game was running, a launch problem without a crash record makes no event.
    EXPECT_EQ(run({idle, running, {Status::complete, LaunchPhase::idle, true, false, library::Problem::launch_failed}}),
              V{});
    // As a signed 32-bit number this code is -1073741819. It must come out as unsigned hex, in
    // lower case in the status and in upper case in the code.
    EXPECT_EQ(
        run({idle,
             {Status::complete, LaunchPhase::starting, true},
             crashed(crash(static_cast<std::int32_t>(0xC0000005u), std::nullopt, true))}),
        (V{R"(game_launch_failed game_id="game_1" reason="launch_failed" status="exit_code_0xc0000005" code="0xC0000005" starting=true)"}));
}

TEST_F(Builders, GamesLeavingTheSnapshotAndPrivateVersionsAreForgotten) {
    run({{Status::downloading}});
    EXPECT_EQ(a.games().size(), 1u);
    library::Snapshot s = snapshot_of({{"game_2", {}}});
    library::Item hidden;
    hidden.game_id = "game_1";
    // This id makes the item a private version, which is treated as if game_1 had left the
    // snapshot, although an item with its id is there.
    hidden.private_release_id = "rel_1";
    hidden.status = Status::complete;
    s.items.push_back(hidden);
    // Its events are not taken here, so the empty result at the end also shows that the private
    // item's "complete" did not end the download seen earlier.
    a.library_events(s);
    EXPECT_EQ(a.games().size(), 1u);
    EXPECT_TRUE(a.games().contains("game_2"));
    // Returning, it starts fresh: no event at first sight.
    EXPECT_EQ(run({{Status::complete, LaunchPhase::idle, true}}), V{});
}

TEST_F(Builders, CommandsCheckoutAndWindows) {
    // Gives play_clicked its knowledge of game_1: an update is available, so needs_update is true.
    // game_2 is in no snapshot and gets false.
    run({{Status::complete, LaunchPhase::idle, true, true}});
    a.play_clicked("game_1");
    a.play_clicked("game_2");
    a.social_event(social::action::AnswerFriendRequest{"usr_b", social::Answer::accept});
    // Declining, like Refresh and Read further down, makes no event, so none of them has a line in
    // the expected list.
    a.social_event(social::action::AnswerFriendRequest{"usr_b", social::Answer::decline});
    a.social_event(social::action::CreateParty{});
    a.social_event(social::action::InviteToParty{{"usr_b"}});
    a.social_event(social::action::AcceptPartyInvitation{"inv", 1, std::nullopt});
    a.social_event(social::action::JoinFriendParty{"usr_b", false});
    a.social_event(social::action::Refresh{});
    f.advance(1s);
    a.game_saved_or_liked("game_1", game_page::Save{true});
    a.game_saved_or_liked("game_1", game_page::Like{false});
    a.game_saved_or_liked("game_1", game_page::Read{});
    // No outcome means the checkout opened; an outcome means it closed. "Game_1" has the wrong
    // case and "game_" has nothing after the prefix, so both are reported as a game without an id,
    // while "game_Ab9" keeps its id. No item at all is reported as "sparks".
    a.checkout_event("Game_1", std::nullopt);
    a.checkout_event("game_", "cancelled");
    a.checkout_event("game_Ab9", "completed");
    a.checkout_event(std::nullopt, std::nullopt);
    a.app_update_ready();
    EXPECT_EQ(taken(),
              (V{R"(play_clicked game_id="game_1" needs_update=true)",
                 R"(play_clicked game_id="game_2" needs_update=false)", "friend_request_accepted", "party_created",
                 "party_invite_sent", R"(party_joined source="invite")", R"(party_joined source="friend")",
                 R"(game_saved game_id="game_1" saved=true)", R"(game_liked game_id="game_1" liked=false)",
                 R"(checkout_opened item="game")", R"(checkout_closed item="game" outcome="cancelled")",
                 R"(checkout_closed game_id="game_Ab9" item="game" outcome="completed")",
                 R"(checkout_opened item="sparks")", "app_update_ready"}));
    // Events from a window are checked by name and by value; a refused one says why in failure,
    // and an accepted one equals an empty TrackResult.
    EXPECT_EQ(a.window_event("play_clicked", {{"game_id", json::Value("game_1")}}).failure,
              "play_clicked is not a window event");
    EXPECT_EQ(a.window_event("chat_opened", {{"kind", json::Value("direct")}}), TrackResult{});
    EXPECT_EQ(a.window_event("chat_opened", {{"kind", json::Value("group")}}).failure,
              "chat_opened.kind has an invalid value");
    // A crash that was not at the start leaves "starting" out instead of giving it as false.
    EXPECT_EQ(exit_properties(crash(std::nullopt, std::nullopt, false)),
              (Properties{{"status", json::Value("unknown")}}));
    EXPECT_EQ(problem_code_name(library::Problem::desktop_access_review_pending), "desktop_access_review_pending");
}

}  // namespace
}  // namespace vantor::analytics
