// The update check on a real library in a temporary data directory, with the
// account's sessions and the platform's release answers scripted per game:
// what it asks, what it records, which updates it starts and which problem
// it leaves.

#include "library/update_check.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <functional>
#include <map>

#include "daemon/tests/library/release_fixtures.h"
#include "library/library.h"
#include "library/manage.h"
#include "library/release_check.h"
#include "tests/support/files.h"
#include "tests/support/run_awaitable.h"
#include "tests/support/temp_dir.h"

namespace vantor::library {
namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;

// These tests send update-check requests to a real library and follow one game's path: the session
// is asked for an offer, the offer is compared with the installed release, the result is written
// to the journal and an update may start. ScriptedSessions stands where the account would be; it
// can hold an answer back or change the library while a question is open, which is how the races
// are staged. A request's own result only tells whether the check was started, and what the check
// found is read afterwards from the snapshot and the records. Sessions made here share one static
// watch that is never published, so they don't end by themselves.
Session session_of(std::string player) {
    static runtime::Watch<bool> ended(false);
    return Session{std::move(player), host::SessionGate("Player"), ended.subscribe(), 1};
}

// A store download of the game in the given version.
std::string download_of(const std::string& game, std::string_view version) {
    std::string text = fixtures::download(game);
    // Replaces the first sv_1 of the fixture text. If the fixture stopped using that version, find
    // would return npos and replace would throw, so the test fails instead of quietly using the
    // wrong version.
    text.replace(text.find("sv_1"), 4, version);
    return text;
}
// Read from the same text that offer_of wraps, so an installed release and an offer of the same
// game and version compare equal.
Installation installed_release(const std::string& game, std::string_view version = "sv_1") {
    return json::read_text<Installation>(download_of(game, version)).value();
}
Offer offer_of(const std::string& game, std::string_view version) {
    return read_offer(R"({"storeDownload":)" + download_of(game, version) + R"(,"delivery":)" + fixtures::kDelivery +
                      R"(,"runtimeSandbox":"reviewed"})")
        .value();
}

// The platform's answers by game; a game with none is release_unavailable.
class ScriptedSessions : public SessionSource {
public:
    std::optional<std::string> player = "player-a";
    // Looked up after the hold and after while_asked, so a test may still set or change the answer
    // while its question is open.
    std::map<std::string, std::expected<Offer, Problem>> answers;
    // The answer to whether the session still stands, separate from the offer: an offer can arrive
    // and the session be found gone right after it.
    bool current = true;
    // Runs while the platform is asked for `game`.
    std::function<void(const std::string& game)> while_asked;
    // While held, every ask waits.
    runtime::Watch<bool> held{false};
    // Games in the order they were asked about. A started update asks through authorize_known,
    // which adds nothing here, so the list shows the check's questions alone.
    std::vector<std::string> asked;
    int lookups = 0;

    asio::awaitable<std::optional<Session>> current_session() override {
        ++lookups;
        if (!player) co_return std::nullopt;
        co_return session_of(*player);
    }
    asio::awaitable<bool> still_current(const Session&) override { co_return current; }
    asio::awaitable<std::expected<Offer, Problem>> authorize(std::string_view game, std::optional<std::string_view>,
                                                             Session&) override {
        // Noted before the wait, so a question that is held back already counts as asked.
        asked.emplace_back(game);
        auto waiting = held.subscribe();
        // Looks at the value first and waits only while it is true, so with nothing held the
        // answer comes without a pause. A watch that reports no further change ends the wait as
        // well.
        while (waiting.peek()) {
            const bool changed = co_await waiting.changed();
            if (!changed) break;
        }
        // Runs between the question and the answer, the moment in which the library can change
        // under the check.
        if (while_asked) while_asked(std::string(game));
        auto answer = answers.find(std::string(game));
        if (answer == answers.end()) co_return std::unexpected(Problem::release_unavailable);
        co_return answer->second;
    }
    // The started update's own release check never answers here: its
    // install task stays in it until it is stopped.
    asio::awaitable<std::expected<Offer, Problem>> authorize_known(std::string_view, std::optional<std::string_view>,
                                                                   const Installation*, Session&) override {
        // A timer set to the latest possible time does not run out, so only cancelling it ends the
        // wait. This keeps the install task in place long enough for the tests to find it.
        asio::steady_timer never(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
        boost::system::error_code ec;
        // Cancelling arrives as an error code and not as an exception, so the coroutine goes on to
        // return cancelled.
        co_await never.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        co_return std::unexpected(Problem::cancelled);
    }
};

// Public: the tables' cases arrange the fixture from lambdas.
class UpdateCheck : public ::testing::Test {
public:
    // A new library in a new data directory: also for each case of a table.
    void SetUp() override {
        // Runs once before each test and again for each case of a table, so no case sees the
        // records or answers of the one before. The io_context is not replaced and is shared by
        // all cases of a test.
        data_ = std::make_unique<testing::TempDir>();
        sessions_ = std::make_shared<ScriptedSessions>();
        library_ = Library::open_library(data_->path(), nullptr, io_.get_executor()).value();
        library_->set_sessions(sessions_);
        library_->with_state([](LibraryState& s) {
            // The same player that ScriptedSessions signs in and that add_game gives its games to;
            // the three have to agree for a game to be checked.
            s.player = "player-a";
            s.management_problem = Problem::library_full;  // from before: a check clears it
        });
    }
    fs::path journal_path() const { return data_->path() / "library" / "journal.json"; }

    // A complete game of player-a with sv_1 installed, unless said otherwise.
    Record& add_game(const std::string& game) {
        // Returns a reference to the record in the library's state, not to a copy, so a test
        // arranges its game by writing through it. The record goes straight into memory and
        // nothing is written to the journal.
        return library_->with_state([&](LibraryState& s) -> Record& {
            Record record;
            record.game_id = game;
            record.title = "Title";
            record.status = Status::complete;
            record.receipt = installed_release(game);
            record.installed = record.receipt;
            record.players["player-a"] = Personal{};
            return s.journal.records[record_key(game)] = record;
        });
    }
    Record record(const std::string& game) {
        // A copy of the present record, taken anew at each call; at() throws if the game is no
        // longer there.
        return library_->with_state([&](LibraryState& s) { return s.journal.records.at(record_key(game)); });
    }
    bool update_started(const std::string& game) {
        // A task under the game's key is the sign of a started update. It can be relied on because
        // authorize_known keeps that task waiting.
        return library_->with_state([&](LibraryState& s) { return s.tasks.contains(record_key(game)); });
    }
    std::optional<Problem> check_updates() {
        Management action = management::CheckUpdates{};
        // The outer result tells whether the request was handled, the inner one why a check was
        // not started; empty means that it was started or that one is already running.
        auto result = testing::poll_awaitable(io_, manage::handle_management(library_, std::move(action)));
        EXPECT_TRUE(result.has_value());
        // If the request failed, busy is returned in place of a missing value, so a test that
        // expects an empty problem fails as well.
        return result.value_or(Problem::busy);
    }
    // Whatever is ready runs; tasks that wait keep waiting.
    void settle() {
        // Restart is needed because an earlier round may have left the context stopped. poll() is
        // used and not run(), which would block on the timer of a started update.
        io_.restart();
        io_.poll();
    }
    const Snapshot& snapshot() const { return library_->snapshot(); }

    asio::io_context io_;
    std::unique_ptr<testing::TempDir> data_;
    std::shared_ptr<ScriptedSessions> sessions_;
    std::shared_ptr<Library> library_;
    std::string first_;  // the game walked first
};

TEST_F(UpdateCheck, NothingToAskEndsAtOnceAndClearsTheProblem) {
    // Each game fails another condition for being asked about: it has a private version, has
    // nothing installed, or belongs only to a player who is not signed in.
    const std::vector<std::pair<const char*, std::function<void(UpdateCheck&)>>> cases{
        {"empty library", [](UpdateCheck&) {}},
        {"private version",
         [](UpdateCheck& t) {
             Record& r = t.add_game("game-p");
             r.private_release_id = "rel_1";
             r.private_version_label = "1.0";
         }},
        {"not installed", [](UpdateCheck& t) { t.add_game("game-n").installed.reset(); }},
        {"another player's game",
         [](UpdateCheck& t) {
             Record& r = t.add_game("game-o");
             // add_game has already given the game to player-a, so that entry has to go before
             // player-b is added.
             r.players.clear();
             r.players["player-b"] = Personal{};
         }},
    };
    for (const auto& [what, arrange] : cases) {
        SCOPED_TRACE(what);
        SetUp();
        arrange(*this);
        EXPECT_EQ(check_updates(), std::nullopt);
        EXPECT_TRUE(sessions_->asked.empty());
        EXPECT_FALSE(snapshot().checking_updates);
        // SetUp left library_full here. A check with nothing to ask still counts as a finished
        // check and clears it.
        EXPECT_EQ(snapshot().management_problem, std::nullopt);
    }
}

TEST_F(UpdateCheck, TheOfferBecomesTheAvailableReleaseUnlessItIsInstalled) {
    // available is whether the offer is kept as a newer release, update whether it is also
    // started. The last case tells them apart: on_play keeps sv_2 on record but starts nothing.
    struct Case {
        const char* what;
        std::string offered;
        UpdateMode mode;
        bool available;
        bool update;
    };
    const std::vector<Case> cases{
        {"the installed release", "sv_1", UpdateMode::automatic, false, false},
        {"a newer release", "sv_2", UpdateMode::automatic, true, true},
        {"a newer release, updates on play", "sv_2", UpdateMode::on_play, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Record& game = add_game("game-1");
        game.update_mode = c.mode;
        // An older hint, which an equal offer clears.
        game.available = installed_release("game-1", "sv_0");
        sessions_->answers["game-1"] = offer_of("game-1", c.offered);
        EXPECT_EQ(check_updates(), std::nullopt);
        // One question for the game, also in the case where an update starts after it.
        EXPECT_EQ(sessions_->asked, std::vector<std::string>{"game-1"});
        const auto expected =
            c.available ? std::optional<Installation>(installed_release("game-1", "sv_2")) : std::nullopt;
        EXPECT_EQ(record("game-1").available, expected);
        // Written to the journal either way.
        const std::string journal = testing::read_file(journal_path());
        // The old hint sv_0 must be gone from the file too. For an offer of sv_1 it is cleared,
        // for sv_2 it is replaced, and a check that skipped the write when nothing new was found
        // would leave it there.
        EXPECT_EQ(journal.find("sv_0"), std::string::npos);
        EXPECT_EQ(journal.find("sv_2") != std::string::npos, c.available);
        EXPECT_EQ(update_started("game-1"), c.update);
        if (c.update) {
            // Queued, or already taken up by its task.
            const Status status = record("game-1").status;
            EXPECT_TRUE(status == Status::queued || status == Status::downloading);
        }
        EXPECT_FALSE(snapshot().checking_updates);
        EXPECT_EQ(snapshot().management_problem, std::nullopt);
        ASSERT_EQ(snapshot().items.size(), 1u);
        // The clients' flag follows the recorded release, so it is also true for a game that
        // updates only on play.
        EXPECT_EQ(snapshot().items[0].update_available, c.available);
    }
}

// Resuming updates, or switching a game to automatic updates, starts the
// update that was waiting; a change that does neither starts nothing.
TEST_F(UpdateCheck, ResumingOrAutomaticModeStartsAWaitingUpdate) {
    struct Case {
        const char* what;
        bool paused;
        UpdateMode mode;
        Management action;
        bool update;
    };
    // Everything but the pause is left at its default, so the request changes no other preference
    // of the new library.
    auto preferences = [](bool pause) {
        Preferences p;
        p.pause_updates = pause;
        return management::Preferences{p};
    };
    // Each pair makes the same kind of request with opposite effect: the pause is lifted or kept,
    // the mode becomes automatic or on_play. In all four a newer release is already on record, so
    // the request alone decides.
    const std::vector<Case> cases{
        {"updates resumed", true, UpdateMode::automatic, preferences(false), true},
        {"still paused", true, UpdateMode::automatic, preferences(true), false},
        {"switched to automatic", false, UpdateMode::on_play,
         management::SetUpdateMode{.game_id = "game-1", .mode = UpdateMode::automatic}, true},
        {"switched to updates on play", false, UpdateMode::automatic,
         management::SetUpdateMode{.game_id = "game-1", .mode = UpdateMode::on_play}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        library_->set_session_lookup([]() -> asio::awaitable<std::optional<std::string>> { co_return "player-a"; });
        // The state before the request. It has to be set first, since only a change from paused to
        // running resumes anything.
        library_->with_state([&](LibraryState& s) { s.journal.preferences.pause_updates = c.paused; });
        Record& game = add_game("game-1");
        game.update_mode = c.mode;
        // The waiting update: sv_2 is on record while sv_1 is installed. No offer is scripted, as
        // no check runs here.
        game.available = installed_release("game-1", "sv_2");
        // The table's case is const and the request is moved into the handler, so a copy is made.
        Management action = c.action;
        auto result = testing::poll_awaitable(io_, manage::handle_management(library_, std::move(action)));
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, std::nullopt);
        EXPECT_EQ(update_started("game-1"), c.update);
        // Queued, or already taken up by its task.
        const Status status = record("game-1").status;
        if (c.update) {
            EXPECT_TRUE(status == Status::queued || status == Status::downloading);
        } else {
            // A request that starts nothing must leave the game complete and not merely without a
            // task.
            EXPECT_EQ(status, Status::complete);
        }
    }
}

TEST_F(UpdateCheck, AFailedGameDoesNotStopTheOthersAndItsProblemStays) {
    add_game("game-1");
    add_game("game-2");
    add_game("game-3");
    // Walked in key order; the first failure stays the result.
    std::vector<std::string> order{"game-1", "game-2", "game-3"};
    // The order follows the record keys, which need not sort like the game ids, so the test works
    // it out and does not assume that game-1 comes first.
    std::sort(order.begin(), order.end(),
              [](const std::string& a, const std::string& b) { return record_key(a) < record_key(b); });
    // The three outcomes are tied to places in the walk, not to games: the first fails, the second
    // has a newer release, the third is up to date. The failure comes first so that two good
    // answers follow it.
    sessions_->answers[order[0]] = std::unexpected(Problem::platform_unavailable);
    sessions_->answers[order[1]] = offer_of(order[1], "sv_2");
    sessions_->answers[order[2]] = offer_of(order[2], "sv_1");
    // The check was started, so the request itself reports nothing; the failed game shows up only
    // in the snapshot below.
    EXPECT_EQ(check_updates(), std::nullopt);
    EXPECT_EQ(sessions_->asked, order);
    EXPECT_FALSE(record(order[0]).available.has_value());
    EXPECT_EQ(record(order[1]).available, installed_release(order[1], "sv_2"));
    EXPECT_TRUE(update_started(order[1]));
    EXPECT_FALSE(update_started(order[0]));
    EXPECT_FALSE(snapshot().checking_updates);
    // The two later successes don't wipe out the first game's failure.
    EXPECT_EQ(snapshot().management_problem, Problem::platform_unavailable);
}

TEST_F(UpdateCheck, SigningOutEndsTheWalk) {
    // sign_out runs while the first game is being asked about, and problem is what the library
    // must show after the walk has ended.
    struct Case {
        const char* what;
        std::function<void(UpdateCheck&)> sign_out;
        std::optional<Problem> problem;
    };
    const std::vector<Case> cases{
        {"the release check finds the session gone",
         [](UpdateCheck& t) { t.sessions_->answers[t.first_] = std::unexpected(Problem::sign_in_required); },
         Problem::sign_in_required},
        {"the session check fails after the answer", [](UpdateCheck& t) { t.sessions_->current = false; },
         Problem::sign_in_required},
        // Once the library follows nobody, its problem is left as it was.
        {"the library's player is gone too",
         [](UpdateCheck& t) {
             // Here library_full is set during the check, not by SetUp, whose value the check has
             // already cleared. Finding it at the end therefore shows that the ending check wrote
             // no problem of its own.
             t.sessions_->current = false;
             t.library_->with_state([](LibraryState& s) {
                 s.player.reset();
                 s.management_problem = Problem::library_full;
             });
         },
         Problem::library_full},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        add_game("game-1");
        add_game("game-2");
        // The game with the smaller record key is asked first. It is worked out before the check
        // starts, because the first case uses it to place its answer.
        first_ = record_key("game-1") < record_key("game-2") ? "game-1" : "game-2";
        // Both games have a newer release on offer, so a walk that went on, or recorded an offer
        // without a valid session, would leave a trace.
        for (std::string game : {"game-1", "game-2"}) sessions_->answers[game] = offer_of(game, "sv_2");
        sessions_->while_asked = [&](const std::string&) { c.sign_out(*this); };
        EXPECT_EQ(check_updates(), std::nullopt);
        // The second game must not be asked about at all.
        EXPECT_EQ(sessions_->asked, std::vector<std::string>{first_});
        EXPECT_FALSE(record("game-1").available.has_value());
        EXPECT_FALSE(record("game-2").available.has_value());
        EXPECT_FALSE(update_started("game-1") || update_started("game-2"));
        EXPECT_FALSE(library_->with_state([](LibraryState& s) { return s.checking_updates; }));
        EXPECT_EQ(library_->with_state([](LibraryState& s) { return s.management_problem; }), c.problem);
    }
}

TEST_F(UpdateCheck, AGameChangedWhileAskedIsLeftAlone) {
    // Both changes make the question stale, which was asked for an installed sv_1. With sv_3
    // installed meanwhile, recording the offered sv_2 would announce an older release as an
    // update.
    const std::vector<std::pair<const char*, std::function<void(Record&)>>> cases{
        {"uninstalled", [](Record& r) { r.installed.reset(); }},
        {"updated meanwhile", [](Record& r) { r.installed = installed_release("game-1", "sv_3"); }},
    };
    for (const auto& [what, change] : cases) {
        SCOPED_TRACE(what);
        SetUp();
        add_game("game-1");
        sessions_->answers["game-1"] = offer_of("game-1", "sv_2");
        // The record is changed in the library's state while the check waits for its answer, so
        // the check has to compare again once the answer is there.
        sessions_->while_asked = [&](const std::string&) {
            library_->with_state([&](LibraryState& s) { change(s.journal.records.at(record_key("game-1"))); });
        };
        EXPECT_EQ(check_updates(), std::nullopt);
        EXPECT_FALSE(record("game-1").available.has_value());
        EXPECT_FALSE(update_started("game-1"));
        // A game that changed is no failure, so no problem is left behind.
        EXPECT_EQ(snapshot().management_problem, std::nullopt);
    }
    // Removed altogether.
    SetUp();
    add_game("game-1");
    sessions_->answers["game-1"] = offer_of("game-1", "sv_2");
    sessions_->while_asked = [&](const std::string&) {
        // The record is gone when the answer comes. The check must look it up again and neither
        // rely on the earlier one nor put it back.
        library_->with_state([](LibraryState& s) { s.journal.records.clear(); });
    };
    EXPECT_EQ(check_updates(), std::nullopt);
    EXPECT_TRUE(library_->with_state([](LibraryState& s) { return s.journal.records.empty(); }));
    EXPECT_EQ(snapshot().management_problem, std::nullopt);
}

TEST_F(UpdateCheck, AFailedJournalWriteEndsTheWalk) {
    add_game("game-1");
    add_game("game-2");
    // Both games would get an update, so one question in all shows that the walk stopped at the
    // first failed write.
    for (std::string game : {"game-1", "game-2"}) sessions_->answers[game] = offer_of(game, "sv_2");
    library_->set_journal_writer([](const fs::path&, std::string_view) -> std::expected<void, Problem> {
        return std::unexpected(Problem::storage_unavailable);
    });
    EXPECT_EQ(check_updates(), std::nullopt);
    EXPECT_EQ(sessions_->asked.size(), 1u);
    // Which game came first depends on the record keys, so it is taken from the list. Its update
    // must not start when the offer could not be saved.
    EXPECT_FALSE(update_started(sessions_->asked[0]));
    EXPECT_FALSE(snapshot().checking_updates);
    // Unlike a failed game, a failed write ends the walk, as it would fail for the next game too.
    EXPECT_EQ(snapshot().management_problem, Problem::storage_unavailable);
}

TEST_F(UpdateCheck, ASecondRequestWhileOneRunsStartsNothing) {
    add_game("game-1");
    sessions_->answers["game-1"] = offer_of("game-1", "sv_1");
    // Holds the check in its first question, so it is still running when the second request comes.
    sessions_->held.publish(true);
    EXPECT_EQ(check_updates(), std::nullopt);
    EXPECT_TRUE(snapshot().checking_updates);
    // The second request is answered like the first, without a problem, but asks nothing: the
    // count below stays at 1.
    EXPECT_EQ(check_updates(), std::nullopt);
    EXPECT_TRUE(snapshot().checking_updates);
    EXPECT_EQ(sessions_->asked.size(), 1u);

    sessions_->held.publish(false);
    // Publishing only makes the waiting check ready; it goes on when the context is polled.
    settle();
    EXPECT_FALSE(snapshot().checking_updates);
    EXPECT_EQ(sessions_->asked.size(), 1u);
    // Once it has ended, the next one runs.
    EXPECT_EQ(check_updates(), std::nullopt);
    EXPECT_EQ(sessions_->asked.size(), 2u);

    sessions_->player.reset();
    // With nobody signed in the request itself returns the problem, unlike a session lost during
    // the walk, which shows only in the snapshot.
    EXPECT_EQ(check_updates(), Problem::sign_in_required);
}

TEST_F(UpdateCheck, ClosingAbortsTheRunningCheck) {
    add_game("game-1");
    sessions_->answers["game-1"] = offer_of("game-1", "sv_2");
    sessions_->held.publish(true);
    EXPECT_EQ(check_updates(), std::nullopt);
    // Kept from before the close, so the end of this check can still be seen whatever closing does
    // to the slot.
    auto done = library_->update_check_slot().done;
    // Closing has to finish while the question is still held back; waiting for its answer would
    // hang here.
    EXPECT_TRUE(testing::poll_awaitable(io_, library_->close()));
    EXPECT_FALSE(library_->update_check_slot().running());
    // Lets the answer through only after the close, to show that the aborted check does not wake
    // up and record sv_2.
    sessions_->held.publish(false);
    settle();
    EXPECT_TRUE(*done);
    // Aborted: nothing recorded, the flag left as it was.
    EXPECT_FALSE(record("game-1").available.has_value());
    EXPECT_TRUE(library_->with_state([](LibraryState& s) { return s.checking_updates; }));
    // A closed library takes no new check and answers cancelled.
    EXPECT_EQ(check_updates(), Problem::cancelled);
}

}  // namespace
}  // namespace vantor::library
