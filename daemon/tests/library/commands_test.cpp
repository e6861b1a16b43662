// The library's commands and state operations on a real library in a
// temporary data directory, with the account's sessions and the release
// authorization played by a fake: what each changes, refuses and starts.

#include "library/commands.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>

#include "daemon/tests/library/release_fixtures.h"
#include "environment/environment.h"
#include "library/game_contents.h"
#include "library/library.h"
#include "library/operations.h"
#include "library/record_actions.h"
#include "library/release_check.h"
#include "library/tasks.h"
#include "tests/support/run_awaitable.h"
#include "tests/support/temp_dir.h"
#include "tests/support/watchdog.h"

namespace vantor::library {
namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;

// Tests compare the whole text before and after a command to show that the journal was not written
// with anything new.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Text that does not parse makes value() throw, so a broken fixture fails the test at once.
Installation installation(const std::string& text) { return json::read_text<Installation>(text).value(); }

// Wall clock time in milliseconds, the unit of a new record's priority. The install test takes one
// reading before and one after and expects the priority to lie between them.
std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The watch is static so that it outlives the sessions subscribed to it. Nothing sets it, so no
// session made here is ended through it.
Session session_of(std::string player) {
    static runtime::Watch<bool> ended(false);
    return Session{std::move(player), host::SessionGate("Player"), ended.subscribe(), 1};
}

// Plays the account for the library. Tests steer it through its public fields between commands:
// who is signed in, whether the session still stands, what the authorization answers, and how the
// check inside a task behaves. By default that check waits until its task is stopped, which keeps
// a started task running for as long as a test needs it.
class FakeSessions : public SessionSource {
public:
    // Empty means that nobody is signed in.
    std::optional<std::string> player = "player-a";
    // False plays a session that was handed out but has ended by the time the command asks again.
    bool current = true;
    // Refused until a test sets an offer, so a forgotten offer shows up as release_unavailable.
    std::expected<Offer, Problem> offer = std::unexpected(Problem::release_unavailable);
    // The release named in the last authorization, kept so that a test can check what the command
    // asked for.
    std::optional<std::string> asked_release;

    asio::awaitable<std::optional<Session>> current_session() override {
        if (!player) co_return std::nullopt;
        co_return session_of(*player);
    }
    asio::awaitable<bool> still_current(const Session&) override { co_return current; }
    asio::awaitable<std::expected<Offer, Problem>> authorize(std::string_view, std::optional<std::string_view> release,
                                                             Session&) override {
        // Copied into a string because the view may point to text that is gone when the test
        // looks.
        asked_release = release ? std::optional<std::string>(*release) : std::nullopt;
        co_return offer;
    }
    // Set while a launch's check is to be answered.
    bool answer_known = false;
    // Set while the check is to outlive the task's stop, until the test
    // lets it go (release_known).
    bool hold_known = false;
    // Empty until a held check has begun. Tests use this to see that the task has really reached
    // the check before they go on.
    std::shared_ptr<asio::steady_timer> held;
    // Cancelling the timer completes its wait, and the check then answers cancelled. With no check
    // held this does nothing.
    void release_known() {
        if (held) held->cancel();
    }
    // The install task's own check never answers here: the task stays in
    // it until it is stopped.
    asio::awaitable<std::expected<Offer, Problem>> authorize_known(std::string_view game,
                                                                   std::optional<std::string_view> release,
                                                                   const Installation*, Session& session) override {
        // Looked at before hold_known, so when both are set the check is answered and not held.
        if (answer_known) co_return co_await authorize(game, release, session);
        if (hold_known) {
            // Without this the task's stop would end the wait below, and there would be no time in
            // which the task is stopped but has not yet ended.
            co_await asio::this_coro::reset_cancellation_state(asio::disable_cancellation());
            held = std::make_shared<asio::steady_timer>(co_await asio::this_coro::executor,
                                                        asio::steady_timer::time_point::max());
            boost::system::error_code ec;
            // The cancelled wait comes back as an error code and not as an exception, so the
            // coroutine goes on to its own answer.
            co_await held->async_wait(asio::redirect_error(asio::use_awaitable, ec));
            co_return std::unexpected(Problem::cancelled);
        }
        // Cancellation stays enabled here, unlike in the held case: stopping the task ends this
        // wait, and the check answers cancelled.
        asio::steady_timer never(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
        boost::system::error_code ec;
        co_await never.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        co_return std::unexpected(Problem::cancelled);
    }
};

// Queued, or already taken up by its task.
bool in_queue(Status status) { return status == Status::queued || status == Status::downloading; }

// Reports the same free space on the same volume for whatever path is asked. The fixture keeps a
// shared pointer to it, so a test can change the number after the library has been opened.
class FakeVolumes : public Volumes {
public:
    // 2 to the power of 40 bytes, one tebibyte: far more than the fixtures need, so space plays no
    // part unless a test lowers it.
    std::uint64_t free_bytes = std::uint64_t{1} << 40;
    std::expected<VolumeSpace, Problem> space_of(const fs::path&) const override {
        return VolumeSpace{free_bytes, "disk"};
    }
};

const std::string kInstalled = fixtures::download();
// The same store download, a newer version.
std::string newer_download() {
    std::string text = fixtures::download();
    // Only the first "sv_1" is changed. If the fixture no longer contained it, find would give
    // npos and replace would throw, so the two downloads cannot silently become the same.
    text.replace(text.find("sv_1"), 4, "sv_2");
    return text;
}

// Opens a real library on a temporary directory with two known games and the fakes above. Commands
// run through run(), which drives io_ on the test's own thread until the command has answered.
// Tasks started by a command live on in io_ and move only while a helper runs it, so a test
// decides when they get their turn.
class Commands : public ::testing::Test {
protected:
    void SetUp() override {
        Journal journal;
        // game-1: player-a's, installed; game-2: player-b's, not installed.
        Record one;
        one.game_id = "game-1";
        one.title = "One";
        one.status = Status::complete;
        one.receipt = installation(kInstalled);
        // Receipt and installed being equal is the state without an update. Starting one changes
        // only the receipt, and cancelling copies installed back into it.
        one.installed = one.receipt;
        // Lower than game-2's 20; the prioritize test counts down from this value.
        one.priority = 10;
        one.players["player-a"] = Personal{};
        journal.records[record_key("game-1")] = one;
        Record two;
        two.game_id = "game-2";
        two.title = "Two";
        two.priority = 20;
        two.players["player-b"] = Personal{};
        journal.records[record_key("game-2")] = two;
        fs::create_directories(data_.path() / "library");
        // The unnamed stream is closed at the end of the statement, before the library reads the
        // file.
        std::ofstream(journal_path()) << journal_bytes(journal).value();
        // The installed build is on the disk, so the start keeps it complete.
        fs::create_directories(game_dir("game-1") / (fixtures::hex('b', 64) + ".game"));
        library_ = Library::open_library(data_.path(), nullptr, io_.get_executor(), volumes_).value();
        library_->set_sessions(sessions_);
    }
    fs::path journal_path() const { return data_.path() / "library" / "journal.json"; }
    // Uses the library's own function for the folder, so the tests look where the library writes.
    fs::path game_dir(std::string_view game, std::optional<std::string_view> release = std::nullopt) const {
        return game_content_dir(data_.path(), record_key(game, release));
    }

    // Runs the work to its end; the tasks it started keep waiting.
    template <typename T>
    T run(asio::awaitable<T> work) {
        std::optional<T> result;
        asio::co_spawn(io_, std::move(work), [&](std::exception_ptr e, T value) {
            // Thrown out of run_one into the test, which then fails instead of waiting for a
            // result that will not come.
            if (e) std::rethrow_exception(e);
            result = std::move(value);
        });
        while (!result) {
            // An io_context that has run out of work stays stopped until it is restarted, and
            // run_one would then return 0 each time.
            io_.restart();
            if (io_.run_one() == 0) std::this_thread::yield();
        }
        // Lets the tasks reach their first wait, or their end, so that the test's next look at the
        // state does not depend on where the command happened to return.
        settle();
        return *result;
    }
    // Whatever is ready runs: tasks that end at once end.
    void settle() {
        // poll runs what is ready and does not wait, so tasks held at a timer stay there.
        io_.restart();
        io_.poll();
    }

    // Commands passed as locals: g++ 12 destroys a temporary argument of a
    // coroutine twice.
    std::optional<Problem> install(std::string game, std::string title = "Title") {
        protocol::command::Install command{std::move(game), std::move(title), {}};
        return run(handle_install(library_, std::move(command)));
    }
    std::optional<Problem> download(std::string game, DownloadAction action) {
        protocol::command::Download command{std::move(game), action};
        return run(handle_download(library_, std::move(command)));
    }
    // The command names its player, so a test can pass one who is not signed in.
    std::optional<Problem> private_download(std::string player, std::string game, std::string release,
                                            DownloadAction action) {
        protocol::command::PrivateDownload command{std::move(player), std::move(game), std::move(release), action};
        return run(handle_private_download(library_, std::move(command)));
    }
    // Goes straight to the action with a session of player-a, without the command's own checks of
    // the fields and the session.
    std::optional<Problem> record_action(std::string_view game, DownloadAction action) {
        auto session = session_of("player-a");
        return run(manage::apply_record_action(library_, record_key(game), action, UpdateTrigger::manual, session));
    }

    // A copy, or nothing if the key is not there. Tests rely on this to show that a game was
    // removed or was not added.
    std::optional<Record> record(std::string_view game, std::optional<std::string_view> release = std::nullopt) {
        return library_->with_state([&](LibraryState& s) -> std::optional<Record> {
            auto found = s.journal.records.find(record_key(game, release));
            if (found == s.journal.records.end()) return std::nullopt;
            return found->second;
        });
    }
    RunTime run_time(std::string_view game) {
        return library_->with_state([&](LibraryState& s) { return s.run_of(record_key(game)); });
    }
    // Asks whether the task is still at work. has_task below asks only whether there is an entry,
    // and the entry of a finished task may still be there.
    bool running(std::string_view game) {
        return library_->with_state([&](LibraryState& s) { return task_running(s, record_key(game)); });
    }
    bool has_task(std::string_view game) {
        return library_->with_state([&](LibraryState& s) { return s.tasks.contains(record_key(game)); });
    }
    std::uint64_t revision() const { return library_->snapshot().revision; }
    // From here on each save is refused, until the end of the test.
    void fail_saves() {
        library_->set_journal_writer([](const fs::path&, std::string_view) -> std::expected<void, Problem> {
            return std::unexpected(Problem::storage_unavailable);
        });
    }
    // game-1 with a newer release offered.
    void offer_update() {
        // Changes the state only. Nothing is saved or published, and receipt and installed stay as
        // they are.
        library_->with_state([&](LibraryState& s) {
            s.journal.records.at(record_key("game-1")).available = installation(newer_download());
        });
    }

    // Declared first and so destroyed last: the directory and io_ are still there when the fixture
    // lets go of the library.
    testing::TempDir data_;
    asio::io_context io_;
    std::shared_ptr<FakeVolumes> volumes_ = std::make_shared<FakeVolumes>();
    std::shared_ptr<FakeSessions> sessions_ = std::make_shared<FakeSessions>();
    std::shared_ptr<Library> library_;
};

// ---- install and private_install ----

TEST_F(Commands, InstallAddsTheGameQueuesItAndStartsItsTask) {
    const auto before = now_ms();
    EXPECT_EQ(install("game-9", "Nine"), std::nullopt);
    auto added = record("game-9").value();
    // Either status will do, because run() gives the new task a turn before it returns and the
    // task may already have left the queue.
    EXPECT_TRUE(in_queue(added.status));
    EXPECT_EQ(added.title, "Nine");
    EXPECT_EQ(added.players.size(), 1u);
    EXPECT_TRUE(added.players.contains("player-a"));
    EXPECT_GE(added.priority, before);
    EXPECT_LE(added.priority, now_ms());
    EXPECT_EQ(added.update_mode, UpdateMode::automatic);
    // The task's check has not answered, so no release is known yet. A private install differs: it
    // stores the authorized release at once.
    EXPECT_FALSE(added.receipt);
    EXPECT_TRUE(running("game-9"));
    EXPECT_NE(read_file(journal_path()).find(R"("title":"Nine")"), std::string::npos);
    EXPECT_EQ(library_->snapshot().player_id, "player-a");

    // Its task runs: a second install waits for it.
    EXPECT_EQ(install("game-9"), Problem::busy);
}

TEST_F(Commands, InstallOfACompleteGameStartsNothingAndASecondPlayerJoinsIt) {
    // The text is kept whole so that any write with other contents would be noticed.
    const std::string journal = read_file(journal_path());
    const auto held = revision();
    EXPECT_EQ(install("game-1"), std::nullopt);
    EXPECT_EQ(read_file(journal_path()), journal);
    EXPECT_EQ(revision(), held);
    EXPECT_FALSE(has_task("game-1"));

    sessions_->player = "player-b";
    // Joining changes the record's players and is saved, but the build is complete, so no task is
    // needed.
    EXPECT_EQ(install("game-1"), std::nullopt);
    EXPECT_TRUE(record("game-1")->players.contains("player-b"));
    EXPECT_EQ(record("game-1")->status, Status::complete);
    EXPECT_NE(read_file(journal_path()).find("player-b"), std::string::npos);
    EXPECT_FALSE(has_task("game-1"));

    // A failed save takes the player out again.
    sessions_->player = "player-c";
    fail_saves();
    // The player joins in memory before the save, so the refusal has to take him out again.
    // Otherwise memory and journal would disagree.
    EXPECT_EQ(install("game-1"), Problem::storage_unavailable);
    EXPECT_FALSE(record("game-1")->players.contains("player-c"));
}

TEST_F(Commands, SixtyFourGamesFillTheLibrary) {
    library_->with_state([](LibraryState& s) {
        // Bounded by the number of records, not by i: the fixture has two, so 61 fillers bring it
        // to 63 and leave room for exactly one more.
        for (int i = 0; s.journal.records.size() < 63; ++i) {
            Record r;
            r.game_id = "filler-" + std::to_string(i);
            r.title = "Filler";
            r.players["player-z"] = Personal{};
            s.journal.records[record_key(r.game_id)] = r;
        }
    });
    EXPECT_EQ(install("game-64"), std::nullopt);
    // The library now holds 64 records, and a new game is refused with busy.
    EXPECT_EQ(install("game-65"), Problem::busy);
    EXPECT_FALSE(record("game-65"));
    // A game already there still takes another player.
    sessions_->player = "player-b";
    EXPECT_EQ(install("game-64"), Problem::busy);  // its task runs
    // Adds no record, only a player to an existing one, so the limit does not apply.
    EXPECT_EQ(install("game-1"), std::nullopt);
}

TEST_F(Commands, TheSessionMustBeThePlayersAndStillStand) {
    // Fields are checked before the session.
    sessions_->player.reset();
    // With nobody signed in, invalid_release instead of sign_in_required proves the order of the
    // checks.
    EXPECT_EQ(install("bad.id"), Problem::invalid_release);
    EXPECT_EQ(install("game-9", "   "), Problem::invalid_release);
    EXPECT_EQ(install("game-9"), Problem::sign_in_required);
    EXPECT_EQ(download("game-1", DownloadAction::resume), Problem::sign_in_required);

    sessions_->player = "player-a";
    // The command gets a session, but it no longer stands when asked about again. The game must
    // not have been added by then.
    sessions_->current = false;
    EXPECT_EQ(install("game-9"), Problem::sign_in_required);
    EXPECT_FALSE(record("game-9"));

    sessions_->current = true;
    // player-a is signed in, so a command that names player-b is refused although its other fields
    // are well formed.
    EXPECT_EQ(private_download("player-b", "game-1", "rel_1", DownloadAction::pause), Problem::sign_in_required);
    // Update and malformed ids are refused before anything is looked up.
    sessions_->player.reset();
    // One wrong field in each row: an action that private versions do not take, a blank in the
    // game id, an empty release id, and a slash in the release id. Nobody is signed in, so a check
    // of the session first would give another answer.
    for (auto [game, release, action] : {std::tuple{"game-1", "rel_1", DownloadAction::update},
                                         {"game 1", "rel_1", DownloadAction::pause},
                                         {"game-1", "", DownloadAction::pause},
                                         {"game-1", "rel/1", DownloadAction::resume}}) {
        EXPECT_EQ(private_download("player-a", game, release, action), Problem::invalid_release) << game << release;
    }
}

// A version that passes the checks as long as its targets do: it names the build's own environment
// and has not expired. The test spoils one field at a time.
private_version::Version private_version(std::vector<private_version::Target> targets) {
    private_version::Version v;
    v.environment_id = std::string(environment::private_version_environment_id(environment::kBuildEnvironment));
    v.game_id = "game-1";
    v.release_id = "rel_1";
    v.game_name = "Private One";
    v.creator_id = "creator_1";
    v.targets = std::move(targets);
    v.expires_at = json::DateTime(4'102'444'800, 0);  // 2100
    return v;
}

TEST_F(Commands, PrivateInstallChecksTheVersionAndRecordsTheAuthorizedRelease) {
    auto private_install = [&](private_version::Version version, std::string player = "player-a") {
        protocol::command::PrivateInstall command{std::move(player), std::move(version)};
        return run(handle_private_install(library_, std::move(command)));
    };
    // No target is for Windows, so there is nothing this computer could install.
    EXPECT_EQ(private_install(private_version({{"macos", "1.0"}})), Problem::architecture_unavailable);
    auto expired = private_version({{"windows", "1.0"}});
    // One billion seconds after 1970 falls in 2001, so the version has expired.
    expired.expires_at = json::DateTime(1'000'000'000, 0);
    EXPECT_EQ(private_install(expired), Problem::invalid_release);
    auto other_environment = private_version({{"windows", "1.0"}});
    other_environment.environment_id = "env_elsewhere";
    EXPECT_EQ(private_install(other_environment), Problem::invalid_release);

    // The authorization's problem passes through and nothing is added.
    EXPECT_EQ(private_install(private_version({{"windows", "2.0"}})), Problem::release_unavailable);
    EXPECT_EQ(sessions_->asked_release, "rel_1");
    EXPECT_FALSE(record("game-1", "rel_1"));
    EXPECT_EQ(private_install(private_version({{"windows", "2.0"}}), "player-b"), Problem::sign_in_required);

    sessions_->offer = read_offer(fixtures::acquired_answer());
    ASSERT_TRUE(sessions_->offer.has_value());
    // The Windows target is second on purpose. The record's label must be "2.0" from that target
    // and not "1.0" from the first.
    EXPECT_EQ(private_install(private_version({{"macos", "1.0"}, {"windows", "2.0"}})), std::nullopt);
    auto added = record("game-1", "rel_1").value();
    EXPECT_EQ(added.private_release_id, "rel_1");
    EXPECT_EQ(added.private_version_label, "2.0");
    EXPECT_EQ(added.title, "Private One");
    // The receipt is the installation made from the offer, stored before the task's check has
    // answered.
    EXPECT_EQ(added.receipt, installation_of(*sessions_->offer));
    EXPECT_TRUE(in_queue(added.status));
    // The public record of the same game is another one.
    EXPECT_EQ(record("game-1")->status, Status::complete);
}

// ---- download actions ----

TEST_F(Commands, DownloadActionsActOnlyOnThePlayersGames) {
    // Three reasons for one answer: game-2 belongs to another player, game-8 is not in the
    // library, and game-1 is complete, so there is no download to pause or cancel.
    EXPECT_EQ(download("game-2", DownloadAction::resume), Problem::invalid_release);
    EXPECT_EQ(download("game-8", DownloadAction::pause), Problem::invalid_release);
    EXPECT_EQ(download("game-1", DownloadAction::pause), Problem::invalid_release);
    EXPECT_EQ(download("game-1", DownloadAction::cancel), Problem::invalid_release);

    const auto held = revision();
    // Stop with nothing running is no error, and it publishes nothing.
    EXPECT_EQ(download("game-1", DownloadAction::stop), std::nullopt);
    EXPECT_EQ(revision(), held);
}

TEST_F(Commands, PauseStopsTheTaskAndWaitsForItsEnd) {
    ASSERT_EQ(install("game-9"), std::nullopt);
    ASSERT_TRUE(running("game-9"));
    // The command answers only when the task has ended, so the entry is already gone in the checks
    // below.
    EXPECT_EQ(download("game-9", DownloadAction::pause), std::nullopt);
    EXPECT_EQ(record("game-9")->status, Status::paused);
    EXPECT_EQ(record("game-9")->problem, std::nullopt);  // cancelled is not a problem to show
    EXPECT_FALSE(has_task("game-9"));
    EXPECT_NE(read_file(journal_path()).find(R"("status":"paused")"), std::string::npos);

    EXPECT_EQ(download("game-9", DownloadAction::resume), std::nullopt);
    EXPECT_TRUE(in_queue(record("game-9")->status));
    EXPECT_TRUE(running("game-9"));
}

// A change of the library while a stopped task has not yet ended is not its
// end: a pause, and the closing, wait on for it, and the run time goes on
// meanwhile.
TEST_F(Commands, APauseAndTheClosingWaitThroughOtherChangesForTheTasksEnd) {
    // The closing has to come second, since a closed library takes no further install. In that
    // round install takes up the game that the first round left paused.
    for (const bool closing : {false, true}) {
        SCOPED_TRACE(closing ? "closing" : "pause");
        sessions_->hold_known = true;
        // Drops the timer of the round before, so that the check for held below speaks of this
        // round's task.
        sessions_->held.reset();
        ASSERT_EQ(install("game-9"), std::nullopt);
        ASSERT_TRUE(running("game-9"));
        // A wait that wakes at once on a change it has seen never gives the
        // run time back: only a bound on another thread can end the test then.
        testing::Watchdog watchdog(std::chrono::seconds(20), "the wait for the task did not give the run time back");
        // The outer optional tells whether the work has ended, the inner one is its result. An end
        // without a problem is therefore not mistaken for no end yet.
        std::optional<std::optional<Problem>> ended;
        auto done = [&](std::exception_ptr e, std::optional<Problem> value) {
            if (e) std::rethrow_exception(e);
            ended = value;
        };
        if (closing) {
            // The library is a parameter and not a capture: parameters are kept in the coroutine's
            // frame, while captures would go with the unnamed lambda before the coroutine ends.
            asio::co_spawn(
                io_,
                [](std::shared_ptr<Library> library) -> asio::awaitable<std::optional<Problem>> {
                    co_await library->close();
                    co_return std::nullopt;
                }(library_),
                done);
        } else {
            protocol::command::Download command{"game-9", DownloadAction::pause};
            asio::co_spawn(io_, handle_download(library_, std::move(command)), done);
        }
        // Not run(), which would wait for the end that this test holds back.
        settle();
        ASSERT_TRUE(sessions_->held);
        EXPECT_FALSE(ended) << "the stopped task has not ended";
        // Changes that are not the task's end, each given its turn.
        for (int i = 0; i < 3; ++i) {
            // Each change wakes whoever waits for one. The waiter has to look again, see that the
            // task is still there and go back to waiting.
            library_->with_state([&](LibraryState& s) { library_->note_change(s); });
            settle();
        }
        EXPECT_FALSE(ended);
        sessions_->release_known();
        // Turns are given until the work ends, but for ten seconds at most. That is less than the
        // watchdog's twenty, so a wait that merely does not end fails the check below first.
        for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
             !ended && std::chrono::steady_clock::now() < end;)
            settle();
        watchdog.dismiss();
        ASSERT_TRUE(ended);
        EXPECT_EQ(*ended, std::nullopt);
        EXPECT_EQ(record("game-9")->status, Status::paused);
        EXPECT_FALSE(has_task("game-9"));
    }
}

TEST_F(Commands, AFailedSaveDuringPauseLeavesItPausedWithTheProblem) {
    ASSERT_EQ(install("game-9"), std::nullopt);
    // A speed other than zero, so the check for zero after the pause shows that it was reset.
    library_->with_state([](LibraryState& s) { s.run[record_key("game-9")].bytes_per_second = 4096; });
    fail_saves();
    // The pause holds in memory although it could not be saved. The task has been stopped by then,
    // so going back to the queued status would be false.
    EXPECT_EQ(download("game-9", DownloadAction::pause), Problem::storage_unavailable);
    auto paused = record("game-9").value();
    EXPECT_EQ(paused.status, Status::paused);
    EXPECT_EQ(paused.problem, Problem::storage_unavailable);
    EXPECT_EQ(run_time("game-9").bytes_per_second, 0u);
    EXPECT_FALSE(has_task("game-9"));
}

TEST_F(Commands, CancelByTheOnlyPlayerRemovesTheGameAndItsFiles) {
    ASSERT_EQ(install("game-9"), std::nullopt);
    fs::create_directories(game_dir("game-9"));
    // Named like the library's own partial downloads. The text file beside it has a name the
    // library does not use and has to survive the cancel.
    const fs::path partial = game_dir("game-9") / (fixtures::hex('e', 64) + ".download.part");
    std::ofstream(partial) << std::string(5000, 'x');
    std::ofstream(game_dir("game-9") / "notes.txt") << "kept";
    // Makes the library measure the disk now. The 5000 bytes of the partial file count as used,
    // and the four bytes of notes.txt do not.
    ASSERT_EQ(run(library_->reconcile_storage()), std::nullopt);
    const auto used = library_->snapshot().storage.used_bytes;

    EXPECT_EQ(download("game-9", DownloadAction::cancel), std::nullopt);
    EXPECT_FALSE(record("game-9"));
    EXPECT_FALSE(has_task("game-9"));
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_TRUE(fs::exists(game_dir("game-9") / "notes.txt"));
    EXPECT_EQ(used, 5000u);
    EXPECT_EQ(library_->snapshot().storage.used_bytes, 0u);
    // Here npos is expected: the removed game must be gone from the journal as well.
    EXPECT_EQ(read_file(journal_path()).find("game-9"), std::string::npos);
}

TEST_F(Commands, CancelKeepsTheGameForOtherPlayersAndForAFavorite) {
    ASSERT_EQ(install("game-9"), std::nullopt);
    // The subscript alone inserts player-b with default values, which makes him a second player of
    // the game.
    library_->with_state([](LibraryState& s) { s.journal.records.at(record_key("game-9")).players["player-b"]; });
    EXPECT_EQ(download("game-9", DownloadAction::cancel), std::nullopt);
    auto kept = record("game-9").value();
    EXPECT_EQ(kept.status, Status::not_installed);
    EXPECT_FALSE(kept.players.contains("player-a"));
    EXPECT_TRUE(kept.players.contains("player-b"));

    ASSERT_EQ(install("game-8"), std::nullopt);
    // A favorite is kept by its player even when he is the only one, so the cancel must not remove
    // the record.
    library_->with_state(
        [](LibraryState& s) { s.journal.records.at(record_key("game-8")).players["player-a"].favorite = true; });
    EXPECT_EQ(download("game-8", DownloadAction::cancel), std::nullopt);
    EXPECT_EQ(record("game-8")->status, Status::not_installed);
    EXPECT_TRUE(record("game-8")->players.contains("player-a"));
}

TEST_F(Commands, CancelOfAnUpdateReturnsToTheInstalledBuild) {
    offer_update();
    EXPECT_EQ(download("game-1", DownloadAction::update), std::nullopt);
    EXPECT_TRUE(in_queue(record("game-1")->status));
    // The receipt already names the newer build while installed keeps the old one. This difference
    // is what the cancel below goes back over.
    EXPECT_EQ(record("game-1")->receipt, installation(newer_download()));
    EXPECT_EQ(run_time("game-1").trigger, UpdateTrigger::manual);

    EXPECT_EQ(download("game-1", DownloadAction::cancel), std::nullopt);
    auto back = record("game-1").value();
    EXPECT_EQ(back.status, Status::complete);
    EXPECT_EQ(back.receipt, back.installed);
    // The offer outlives the cancel, so the same update can be started again.
    EXPECT_EQ(back.available, installation(newer_download()));
    EXPECT_FALSE(run_time("game-1").trigger);
    // Its build stays.
    EXPECT_TRUE(fs::exists(game_dir("game-1") / (fixtures::hex('b', 64) + ".game")));
}

TEST_F(Commands, PlayStartsTheLaunchOrQueuesItBehindTheUpdate) {
    EXPECT_EQ(download("game-9", DownloadAction::play), Problem::invalid_release);
    sessions_->player = "player-b";
    EXPECT_EQ(download("game-2", DownloadAction::play), Problem::invalid_release);  // nothing installed
    sessions_->player = "player-a";

    // Lets the launch's check succeed, so that the launch gets as far as the launcher.
    sessions_->offer = read_offer(fixtures::offered_answer()).value();
    sessions_->answer_known = true;
    EXPECT_EQ(download("game-1", DownloadAction::play), std::nullopt);
    // No game can start in this build: the launcher answers launch_failed.
    EXPECT_TRUE(testing::run_until(io_, [&] { return !running("game-1"); }));
    EXPECT_EQ(run_time("game-1").launch, LaunchPhase::idle);
    EXPECT_EQ(record("game-1")->problem, Problem::launch_failed);

    // The next task's check goes unanswered, which keeps the update running while play is asked
    // for.
    sessions_->answer_known = false;
    offer_update();
    ASSERT_EQ(download("game-1", DownloadAction::update), std::nullopt);
    // A new update clears the problem that the failed launch left.
    EXPECT_EQ(record("game-1")->problem, std::nullopt);
    EXPECT_EQ(download("game-1", DownloadAction::play), std::nullopt);
    // The launch is accepted but waits for the update. A second play then finds it waiting and is
    // refused with busy.
    EXPECT_EQ(run_time("game-1").launch, LaunchPhase::updating);
    EXPECT_EQ(library_->snapshot().items.front().launch, LaunchPhase::updating);
    EXPECT_EQ(download("game-1", DownloadAction::play), Problem::busy);

    // Stop ends the update the launch waits for.
    EXPECT_EQ(download("game-1", DownloadAction::stop), std::nullopt);
    settle();
    EXPECT_FALSE(running("game-1"));
    EXPECT_EQ(run_time("game-1").launch, LaunchPhase::idle);
}

TEST_F(Commands, SignOutStopsWhatLaunchesAndWaitsForTheChange) {
    offer_update();
    ASSERT_EQ(download("game-1", DownloadAction::update), std::nullopt);
    ASSERT_EQ(download("game-1", DownloadAction::play), std::nullopt);
    const auto start = std::chrono::steady_clock::now();
    // Wrapped to return a bool because run() needs a value. The library is passed as a parameter
    // so that the coroutine's frame keeps it.
    run([](std::shared_ptr<Library> library) -> asio::awaitable<bool> {
        co_await library->handle_sign_out();
        co_return true;
    }(library_));
    // Keeps a sign-out that just lets time pass from being taken for one that ends when the launch
    // does.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    EXPECT_FALSE(running("game-1"));
    EXPECT_EQ(run_time("game-1").launch, LaunchPhase::idle);
}

TEST_F(Commands, ClosingStopsTheTasksAndWaitsForThem) {
    ASSERT_EQ(install("game-9"), std::nullopt);
    offer_update();
    // With this there are two tasks of different kinds, an install and an update, and the closing
    // has to wait for both.
    ASSERT_EQ(download("game-1", DownloadAction::update), std::nullopt);
    run([](std::shared_ptr<Library> library) -> asio::awaitable<bool> {
        co_await library->close();
        co_return true;
    }(library_));
    EXPECT_FALSE(has_task("game-9"));
    // Stopped by the closing, the update's task ends it paused.
    EXPECT_EQ(record("game-1")->status, Status::paused);
    EXPECT_TRUE(record("game-1")->installed);
    // After the closing the two commands refuse with different problems: install gives
    // unsupported_computer, play gives cancelled.
    EXPECT_EQ(install("game-8"), Problem::unsupported_computer);
    EXPECT_EQ(download("game-1", DownloadAction::play), Problem::cancelled);
}

// ---- update, uninstall, prioritize ----

TEST_F(Commands, UpdateNeedsAnOfferedReleaseAndUninstallAnIdleGame) {
    const auto held = revision();
    // Nothing is offered for game-1, so the refusal must leave both revision and status as they
    // were.
    EXPECT_EQ(download("game-1", DownloadAction::update), Problem::invalid_release);
    EXPECT_EQ(revision(), held);
    EXPECT_EQ(record("game-1")->status, Status::complete);

    offer_update();
    ASSERT_EQ(download("game-1", DownloadAction::update), std::nullopt);
    // The update's task is at work in the game's folder. Once the pause below has ended it,
    // uninstalling is allowed.
    EXPECT_EQ(download("game-1", DownloadAction::uninstall), Problem::busy);
    ASSERT_EQ(download("game-1", DownloadAction::pause), std::nullopt);
    // Paused, the update can be resumed; the installed build stays.
    EXPECT_EQ(record("game-1")->status, Status::paused);
    EXPECT_TRUE(record("game-1")->installed);

    EXPECT_EQ(download("game-1", DownloadAction::uninstall), std::nullopt);
    auto gone = record("game-1").value();
    EXPECT_EQ(gone.status, Status::not_installed);
    // All three must be empty: one that was left would still point to a release whose files are
    // gone.
    EXPECT_FALSE(gone.receipt || gone.installed || gone.available);
    EXPECT_FALSE(fs::exists(game_dir("game-1") / (fixtures::hex('b', 64) + ".game")));

    // A missing folder is made, empty.
    fs::remove_all(game_dir("game-1"));
    // Uninstalling a game that is no longer installed succeeds too.
    EXPECT_EQ(download("game-1", DownloadAction::uninstall), std::nullopt);
    EXPECT_TRUE(fs::is_directory(game_dir("game-1")));
}

TEST_F(Commands, AFailedSaveLeavesAnUninstallUndone) {
    fail_saves();
    const auto held = revision();
    EXPECT_EQ(download("game-1", DownloadAction::uninstall), Problem::storage_unavailable);
    EXPECT_EQ(record("game-1")->status, Status::complete);
    EXPECT_TRUE(record("game-1")->installed);
    EXPECT_EQ(revision(), held);
    // The files are still there after the refused save, so the record, which again says complete,
    // matches the disk.
    EXPECT_TRUE(fs::exists(game_dir("game-1") / (fixtures::hex('b', 64) + ".game")));
}

TEST_F(Commands, PrioritizeGoesBelowEveryOtherGame) {
    // Sets the trigger first, since prioritize treats it by kind: automatic becomes manual, play
    // stays play, and none stays none.
    auto prioritize = [&](std::optional<UpdateTrigger> trigger) {
        library_->with_state([&](LibraryState& s) { s.run[record_key("game-1")].trigger = trigger; });
        return record_action("game-1", DownloadAction::prioritize);
    };
    EXPECT_EQ(prioritize(UpdateTrigger::automatic), std::nullopt);
    // One less than the lowest priority in the library, its own included: the lower of 10 and 20
    // is 10, which gives 9. The next call starts from 9 and gives 8.
    EXPECT_EQ(record("game-1")->priority, 9);
    EXPECT_EQ(run_time("game-1").trigger, UpdateTrigger::manual);
    EXPECT_EQ(prioritize(UpdateTrigger::play), std::nullopt);
    EXPECT_EQ(record("game-1")->priority, 8);
    EXPECT_EQ(run_time("game-1").trigger, UpdateTrigger::play);
    EXPECT_EQ(prioritize(std::nullopt), std::nullopt);
    EXPECT_FALSE(run_time("game-1").trigger);

    constexpr auto kLeast = std::numeric_limits<std::int64_t>::min();
    library_->with_state([&](LibraryState& s) { s.journal.records.at(record_key("game-2")).priority = kLeast; });
    EXPECT_EQ(prioritize(std::nullopt), std::nullopt);
    // There is no number below the least one, so the result stays at that value. Subtracting one
    // would overflow.
    EXPECT_EQ(record("game-1")->priority, kLeast);

    // The only game: its own priority less one.
    library_->with_state([&](LibraryState& s) { s.journal.records.erase(record_key("game-2")); });
    library_->with_state([&](LibraryState& s) { s.journal.records.at(record_key("game-1")).priority = 5; });
    EXPECT_EQ(prioritize(std::nullopt), std::nullopt);
    EXPECT_EQ(record("game-1")->priority, 4);

    fail_saves();
    // Both changes are undone when the save fails: the priority stays 4, and the trigger is
    // automatic again and not manual.
    EXPECT_EQ(prioritize(UpdateTrigger::automatic), Problem::storage_unavailable);
    EXPECT_EQ(record("game-1")->priority, 4);
    EXPECT_EQ(run_time("game-1").trigger, UpdateTrigger::automatic);
    EXPECT_EQ(record_action("game-7", DownloadAction::prioritize), Problem::invalid_release);
}

// ---- state operations ----

TEST_F(Commands, QueueRepairAndAFinishedEntry) {
    const Session session = session_of("player-a");
    const std::string one = record_key("game-1");
    const std::string journal = read_file(journal_path());
    // The last argument asks for a repair. Without it a complete game needs no task, so nothing is
    // started or saved; with true, further down, the same game is queued again.
    EXPECT_EQ(queue_install(*library_, one, session, false), std::nullopt);
    EXPECT_FALSE(has_task("game-1"));
    EXPECT_EQ(read_file(journal_path()), journal);

    EXPECT_EQ(queue_install(*library_, record_key("game-2"), session, true), Problem::busy);
    EXPECT_EQ(queue_install(*library_, record_key("game-7"), session, false), Problem::invalid_release);

    // A finished task's entry is replaced by the new task.
    auto finished = std::make_shared<bool>(true);
    // The flag says that the task has ended, though its entry is still there. Such an entry must
    // not block a new task.
    library_->with_state([&](LibraryState& s) { s.tasks[one] = TaskEntry{nullptr, finished}; });
    EXPECT_EQ(queue_install(*library_, one, session, true), std::nullopt);
    EXPECT_TRUE(running("game-1"));
    EXPECT_TRUE(in_queue(record("game-1")->status));
    // An entry taken out by a waiting command counts as running.
    library_->with_state([&](LibraryState& s) { s.tasks[record_key("game-2")] = TaskEntry{}; });
    EXPECT_EQ(queue_install(*library_, record_key("game-2"), session, false), Problem::busy);
}

TEST_F(Commands, ACancelledUpdateKeepsTheInstalledBuildAndItsOldProblem) {
    // Sets up by hand an update that was under way: the receipt is newer than installed, a launch
    // waits for it, and an older problem is on the record.
    library_->with_state([](LibraryState& s) {
        Record& r = s.journal.records.at(record_key("game-1"));
        r.status = Status::paused;
        r.problem = Problem::delivery_unavailable;
        r.receipt = installation(newer_download());
        s.run[record_key("game-1")].launch = LaunchPhase::updating;
    });
    // Called directly in place of a task's end. Being cancelled is not a problem to record, so the
    // older one stays.
    finish_task(*library_, record_key("game-1"), Problem::cancelled);
    auto r = record("game-1").value();
    EXPECT_EQ(r.status, Status::complete);
    EXPECT_EQ(r.receipt, r.installed);
    EXPECT_EQ(r.problem, Problem::delivery_unavailable);
    EXPECT_EQ(run_time("game-1").launch, LaunchPhase::idle);

    // An end without a problem is what clears the old one.
    finish_task(*library_, record_key("game-1"), std::nullopt);
    EXPECT_EQ(record("game-1")->problem, std::nullopt);
    const auto held = revision();
    finish_task(*library_, record_key("game-7"), Problem::integrity_failed);  // gone: published all the same
    EXPECT_GT(revision(), held);
}

TEST_F(Commands, AutomaticUpdatesStartOnlyWhenDue) {
    const Session session = session_of("player-a");
    auto start = [&] {
        run([](std::shared_ptr<Library> library, Session s) -> asio::awaitable<bool> {
            co_await start_automatic_updates(library, s);
            co_return true;
        }(library_, session));
    };
    const std::string one = record_key("game-1");

    start();  // nothing newer offered
    EXPECT_EQ(record("game-1")->status, Status::complete);
    // The offer is the very build that is installed, so there is nothing to update to.
    library_->with_state(
        [&](LibraryState& s) { s.journal.records.at(one).available = s.journal.records.at(one).installed; });
    start();
    EXPECT_EQ(record("game-1")->status, Status::complete);

    offer_update();
    // From here an update is offered, and one hindrance at a time holds it back: updates paused, a
    // launch starting, then updates only on play. Each step lifts the one before, so each
    // hindrance is tested alone.
    library_->with_state([](LibraryState& s) { s.journal.preferences.pause_updates = true; });
    start();
    EXPECT_EQ(record("game-1")->status, Status::complete);
    library_->with_state([&](LibraryState& s) {
        s.journal.preferences.pause_updates = false;
        s.run[one].launch = LaunchPhase::starting;
    });
    start();
    EXPECT_EQ(record("game-1")->status, Status::complete);
    library_->with_state([&](LibraryState& s) {
        s.run[one].launch = LaunchPhase::idle;
        s.journal.records.at(one).update_mode = UpdateMode::on_play;
    });
    start();
    EXPECT_EQ(record("game-1")->status, Status::complete);

    library_->with_state([&](LibraryState& s) { s.journal.records.at(one).update_mode = UpdateMode::automatic; });
    start();
    EXPECT_TRUE(in_queue(record("game-1")->status));
    EXPECT_EQ(run_time("game-1").trigger, UpdateTrigger::automatic);
    // A player's resume makes it his own.
    EXPECT_EQ(download("game-1", DownloadAction::pause), std::nullopt);
    // Put back by hand, so the check after the resume shows that the resume itself changes the
    // trigger.
    library_->with_state([&](LibraryState& s) { s.run[one].trigger = UpdateTrigger::automatic; });
    EXPECT_EQ(download("game-1", DownloadAction::resume), std::nullopt);
    EXPECT_EQ(run_time("game-1").trigger, UpdateTrigger::manual);
}

TEST_F(Commands, FreeSpaceMustExceedTheNeedByTheMargin) {
    auto contents = open_game_content(data_.path(), record_key("game-2"), volumes_).value();
    const Installation release = installation(fixtures::download());
    // Nothing downloaded: the archive's 2048 bytes and as much again to unpack.
    const std::uint64_t needed = 4096 + 268'435'456;
    volumes_->free_bytes = needed;
    EXPECT_EQ(check_space(contents, release, false), std::nullopt);
    // Exactly the needed amount was enough, so one byte less is the first value to be refused.
    volumes_->free_bytes = needed - 1;
    EXPECT_EQ(check_space(contents, release, false), Problem::not_enough_space);
    // What is there already counts.
    std::ofstream(contents.path / (fixtures::hex('b', 64) + ".download.part")) << std::string(48, 'x');
    EXPECT_EQ(check_space(contents, release, false), std::nullopt);
}

TEST_F(Commands, PlayingGameIsTheSignedInPlayersRunningPublicGame) {
    library_->with_state([&](LibraryState& s) {
        s.player = "player-a";
        s.run[record_key("game-1")].launch = LaunchPhase::running;
        // playing_game reads the published snapshots, so the change made by hand has to be
        // announced before it can be seen there.
        library_->note_change(s);
    });
    EXPECT_EQ(playing_game(library_->snapshots(), "player-a"), "game-1");
    EXPECT_EQ(playing_game(library_->snapshots(), "player-b"), std::nullopt);
    library_->with_state([&](LibraryState& s) {
        // A game that is only starting does not count as being played yet.
        s.run[record_key("game-1")].launch = LaunchPhase::starting;
        library_->note_change(s);
    });
    EXPECT_EQ(playing_game(library_->snapshots(), "player-a"), std::nullopt);
}

}  // namespace
}  // namespace vantor::library
