// The install task on a real library in a temporary data directory, with
// the account's release check played by a fake that answers from a script,
// and the task's pauses and local clock injected: the queue rule, the
// retries, the record's end and the space a full disk records.

#include "library/install_task.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <deque>
#include <fstream>
#include <thread>

#include "acquisition/contents.h"
#include "daemon/tests/library/release_fixtures.h"
#include "library/game_contents.h"
#include "library/journal.h"
#include "library/library.h"
#include "library/operations.h"
#include "library/state.h"
#include "library/tasks.h"
#include "tests/support/run_awaitable.h"
#include "tests/support/temp_dir.h"

namespace vantor::library {
namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;
using namespace std::chrono_literals;

// Makes releases that differ in their version: the first "sv_1" in the fixture's text is swapped
// before parsing, and the digest and size stay the fixture's. Tests use "sv_2" as the update of an
// installed "sv_1".
Installation download_release(const std::string& game, const std::string& version = "sv_1") {
    std::string text = fixtures::download(game);
    text.replace(text.find("sv_1"), 4, version);
    return json::read_text<Installation>(text).value();
}

// Suspends on a timer whose time does not come, so only a cancellation ends it. The error goes
// into ec, so the cancelled wait itself throws nothing.
asio::awaitable<void> never() {
    asio::steady_timer timer(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
    boost::system::error_code ec;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
}

// Stands in for a pause of seconds: 1 ms is enough to suspend the task and give the io_context a
// turn.
asio::awaitable<void> briefly() {
    asio::steady_timer timer(co_await asio::this_coro::executor, 1ms);
    boost::system::error_code ec;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
}

// The release check answers from a script, one answer a call, and records
// which games were asked for; with no answer left it waits until stopped.
class ScriptedSessions : public SessionSource {
public:
    // Taken from the front, one for each release check. A test that gives too few leaves the task
    // waiting in the check, and one that gives too many can tell from asked how many were used.
    std::deque<std::expected<Offer, Problem>> answers;
    std::vector<std::string> asked;
    // Runs parallel to asked: entry n is the receipt handed over with call n, or nothing if the
    // call had none.
    std::vector<std::optional<Installation>> known;

    asio::awaitable<std::optional<Session>> current_session() override { co_return std::nullopt; }
    asio::awaitable<bool> still_current(const Session&) override { co_return true; }
    asio::awaitable<std::expected<Offer, Problem>> authorize(std::string_view game_id, std::optional<std::string_view>,
                                                             Session&) override {
        // This form of the check has no receipt, so the call shows up in known as an empty entry.
        co_return co_await answer(game_id, nullptr);
    }
    asio::awaitable<std::expected<Offer, Problem>> authorize_known(std::string_view game_id,
                                                                   std::optional<std::string_view>,
                                                                   const Installation* receipt, Session&) override {
        co_return co_await answer(game_id, receipt);
    }

private:
    asio::awaitable<std::expected<Offer, Problem>> answer(std::string_view game_id, const Installation* receipt) {
        // Recorded before the first suspension, so a test can see that a check is under way while
        // it still waits for its answer.
        asked.emplace_back(game_id);
        // Copied, since the pointer is the caller's and the tests read the entry long after the
        // call.
        known.push_back(receipt ? std::optional<Installation>(*receipt) : std::nullopt);
        if (answers.empty()) {
            // The task must be able to give up a check that does not answer; the line after this
            // one is reached only if the wait was ended from outside.
            co_await never();
            co_return std::unexpected(Problem::cancelled);
        }
        auto next = std::move(answers.front());
        answers.pop_front();
        co_return next;
    }
};

// Gives the same answer for whatever path is asked, so tests do not depend on the disk they run
// on.
class FakeVolumes : public Volumes {
public:
    // 2^40 bytes, far more than the fixtures need, so space plays no part until a test lowers it.
    std::uint64_t free_bytes = std::uint64_t{1} << 40;
    std::expected<VolumeSpace, Problem> space_of(const fs::path&) const override {
        return VolumeSpace{free_bytes, "Test Disk"};
    }
};

// One record for the journal that open() writes. When installed is set, open() makes the status
// complete, whatever status says here.
struct GameSpec {
    std::string game;
    std::int64_t priority = 0;
    std::string player = "player-a";
    Status status = Status::paused;
    std::optional<Installation> installed{};
};

// Runs real install tasks on a journal file in a temporary folder. Everything happens on the
// test's own thread: a task moves only while the test drives io_, so a test can change the state
// between two of its steps. The checks, the free space, the pauses and the clock are the fakes
// below.
class InstallTask : public ::testing::Test {
protected:
    void TearDown() override {
        // The injected functions hold this fixture, so they are taken out before it is destroyed
        // and cannot be called by a later test.
        set_install_timing({});
        if (library_) {
            // Every task stopped and ended before the library goes.
            library_->with_state([](LibraryState& state) {
                for (auto& [key, task] : state.tasks) {
                    if (task.stop) task.stop->publish(true);
                }
            });
            // A stop is only a request: the tasks need io_ to run on before they can see it and
            // leave the table.
            run_until([&] { return library_->with_state([](LibraryState& s) { return s.tasks.empty(); }); });
            // A task's last step, the walk of the storage on the blocking
            // pool, comes after it has left the table: the folder goes only
            // once no task holds the library.
            run_until([&] { return library_.use_count() == 1; });
        }
    }

    // Writes the records to disk and lets the library load them, so its start works on them as on
    // a real journal. A state that the start would alter has to be set afterwards, through
    // with_state.
    void open(const std::vector<GameSpec>& games, Preferences preferences = {}) {
        Journal journal;
        journal.preferences = preferences;
        for (const GameSpec& spec : games) {
            Record record;
            record.game_id = spec.game;
            record.title = "Title of " + spec.game;
            record.status = spec.status;
            record.priority = spec.priority;
            record.players[spec.player] = Personal{};
            if (spec.installed) {
                // An installed game starts out complete, with the receipt of the same release. A
                // test for an update replaces the receipt itself.
                record.installed = spec.installed;
                record.receipt = spec.installed;
                record.status = Status::complete;
            }
            journal.records[record_key(spec.game)] = record;
        }
        fs::create_directories(data_.path() / "library");
        // The temporary stream is closed at the end of the statement, so the journal is whole
        // before the library reads it.
        std::ofstream(data_.path() / "library" / "journal.json") << journal_bytes(journal).value();
        library_ = Library::open_library(data_.path(), nullptr, io_.get_executor(), volumes_).value();
        library_->set_sessions(sessions_);
        // Snapshots judge the schedule by the same clock as the gates.
        library_->set_minute_of_day([this] { return clock_.minute; });
        // A pause is written down with the record's status at that moment and then cut to 1 ms, so
        // pauses adding up to 62 seconds pass at once. The pause that equals hold_at_ runs
        // on_hold_ and then stays, which leaves the task caught in it for the test to stop or
        // wake.
        set_install_timing({.sleep = [this](std::chrono::seconds pause) -> asio::awaitable<void> {
                                pauses_.push_back(pause);
                                paused_status_.push_back(record_of(watched_).status);
                                if (pause == hold_at_) {
                                    on_hold_();
                                    co_await never();
                                } else {
                                    co_await briefly();
                                }
                            },
                            .clock = [this] { return clock_; }});
    }

    // Each session watches the same ended_, so publishing true there ends all those handed out by
    // a test. The player's name decides whose games it may queue.
    Session session(std::string player = "player-a") {
        return Session{player, host::SessionGate("Player"), ended_.subscribe(), 1};
    }

    // An empty answer means that the game was queued; otherwise it is the reason for the refusal.
    std::optional<Problem> queue(const std::string& game, bool repair = false) {
        return queue_install(*library_, record_key(game), session(), repair);
    }
    // Returns a copy taken inside with_state, so a test can look at it while tasks go on. at()
    // throws for a game without a record.
    Record record_of(const std::string& game) {
        return library_->with_state([&](LibraryState& state) { return state.journal.records.at(record_key(game)); });
    }
    RunTime run_of(const std::string& game) {
        return library_->with_state([&](LibraryState& state) { return state.run_of(record_key(game)); });
    }
    bool has_task(const std::string& game) {
        return library_->with_state([&](LibraryState& state) { return state.tasks.contains(record_key(game)); });
    }
    void stop_task(const std::string& game) {
        library_->with_state([&](LibraryState& state) { state.tasks.at(record_key(game)).stop->publish(true); });
    }
    // Turns io_ in slices of 2 ms until the condition holds. run_for leaves the context stopped
    // once it runs out of work, so without restart the next slice would do nothing, and work
    // posted later from another thread would stay undone. The limit is real time, since the
    // injected clock stands still.
    template <typename F>
    bool run_until(F done, std::chrono::seconds limit = 20s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            io_.restart();
            io_.run_for(2ms);
        }
        return true;
    }
    bool ended(const std::string& game) {
        return run_until([&] { return !has_task(game); });
    }

    // The order of these members matters, as they are destroyed in reverse: library_ goes before
    // io_, whose executor it was given, and before the folder it keeps its files in.
    testing::TempDir data_;
    asio::io_context io_;
    std::shared_ptr<FakeVolumes> volumes_ = std::make_shared<FakeVolumes>();
    std::shared_ptr<ScriptedSessions> sessions_ = std::make_shared<ScriptedSessions>();
    std::shared_ptr<Library> library_;
    runtime::Watch<bool> ended_{false};
    // Noon; the first number is minutes since midnight.
    LocalTime clock_{720, 0};
    std::vector<std::chrono::seconds> pauses_;
    std::vector<Status> paused_status_;
    std::string watched_ = "game-a";
    // Equal to none of the pauses the tests expect, so by default each pause ends by itself.
    std::chrono::seconds hold_at_{-1};
    std::function<void()> on_hold_ = [] {};
};

// ---- The queue rule ----

struct QueueCase {
    const char* name;
    std::vector<GameSpec> games;  // every one queued
    std::vector<std::string> updating;
    std::optional<std::string> player = "player-a";
    std::vector<std::string> order;  // the picks, each taken out in turn
};

TEST(DownloadQueue, PicksUpdatesBeforePlayThenPriorityThenKey) {
    // Of equal priorities the smaller key first, whatever the names.
    std::vector<std::string> by_key{"game-a", "game-b", "game-c"};
    // The keys need not sort like the names, so the expected order is worked out from the keys
    // themselves.
    std::sort(by_key.begin(), by_key.end(),
              [](const std::string& a, const std::string& b) { return record_key(a) < record_key(b); });
    const QueueCase cases[] = {
        {"priority", {{"game-a", 5}, {"game-b", 2}}, {}, "player-a", {"game-b", "game-a"}},
        {"equal priorities: the smaller key", {{"game-a", 3}, {"game-b", 3}, {"game-c", 3}}, {}, "player-a", by_key},
        {"an update before play first",
         {{"game-a", 5}, {"game-b", 2}, {"game-c", 9}},
         {"game-c"},
         "player-a",
         {"game-c", "game-b", "game-a"}},
        {"another player's game never", {{"game-a", 5}, {"game-b", 2, "player-b"}}, {}, "player-a", {"game-a"}},
        {"no player set: nothing", {{"game-a", 5}, {"game-b", 2}}, {}, std::nullopt, {}},
    };
    for (const QueueCase& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryState state;
        state.player = c.player;
        for (const GameSpec& spec : c.games) {
            Record record;
            record.game_id = spec.game;
            record.status = Status::queued;
            record.priority = spec.priority;
            record.players[spec.player] = Personal{};
            state.journal.records[record_key(spec.game)] = record;
        }
        // Marks the games whose update must finish before they start. In the third case this puts
        // game-c first although its priority of 9 is the weakest.
        for (const std::string& game : c.updating) state.run[record_key(game)].launch = LaunchPhase::updating;
        std::vector<std::string> order;
        // A picked game is set to paused so that the next call passes over it; left queued, it
        // would be picked again and the loop would not end. The sequence of picks is the order in
        // which the queue would run.
        while (auto pick = policy::queue_pick(state, 720)) {
            order.push_back(state.journal.records.at(*pick).game_id);
            state.journal.records.at(*pick).status = Status::paused;
        }
        EXPECT_EQ(order, c.order);
    }
}

TEST(DownloadQueue, AnyDownloadOrVerificationOfAnyPlayerHoldsTheQueue) {
    for (Status status : {Status::downloading, Status::verifying, Status::queued, Status::paused}) {
        LibraryState state;
        state.player = "player-a";
        Record other;
        other.game_id = "game-z";
        other.status = status;
        // The record belongs to player-b while player-a is the current player: the pick looks at
        // the player, but the busy check must not.
        other.players["player-b"] = Personal{};
        state.journal.records[record_key("game-z")] = other;
        const bool busy = status == Status::downloading || status == Status::verifying;
        EXPECT_EQ(policy::queue_busy(state), busy) << static_cast<int>(status);
    }
}

TEST(DownloadQueue, AGameHeldByItsWindowIsNoCandidate) {
    LibraryState state;
    state.player = "player-a";
    state.journal.preferences.pause_while_playing = true;
    for (const char* game : {"game-a", "game-b"}) {
        Record record;
        record.game_id = game;
        record.status = Status::queued;
        record.players["player-a"] = Personal{};
        state.journal.records[record_key(game)] = record;
    }
    // game-z has no record here, only its launch phase, and that is enough to hold both queued
    // games.
    state.run[record_key("game-z")].launch = LaunchPhase::running;
    EXPECT_EQ(policy::queue_pick(state, 720), std::nullopt);
    // An update right before play is never held.
    state.run[record_key("game-b")].launch = LaunchPhase::updating;
    // game-b is picked while game-a stays held by the same running game, so the exception covers
    // the one game only.
    EXPECT_EQ(policy::queue_pick(state, 720), record_key("game-b"));
}

// ---- The retry and end rules ----

TEST(InstallRules, RetryPauses) {
    struct Case {
        std::optional<Problem> result;
        std::uint32_t retries;
        std::optional<std::chrono::seconds> pause;
    };
    // The pause doubles with each retry: 2 seconds after none, 32 after four, and no further try
    // after five. A deferral is tried again with a pause of 0 however often it has happened.
    // Success and the other problems listed get no pause, which ends the task.
    const Case cases[] = {
        {Problem::download_deferred, 0, 0s},
        {Problem::download_deferred, 1000, 0s},
        {Problem::delivery_unavailable, 0, 2s},
        {Problem::delivery_unavailable, 1, 4s},
        {Problem::delivery_unavailable, 2, 8s},
        {Problem::delivery_unavailable, 3, 16s},
        {Problem::delivery_unavailable, 4, 32s},
        {Problem::delivery_unavailable, 5, std::nullopt},
        {std::nullopt, 0, std::nullopt},
        {Problem::cancelled, 0, std::nullopt},
        {Problem::storage_unavailable, 0, std::nullopt},
        {Problem::release_changed, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(retry_pause(c.result, c.retries), c.pause)
            << (c.result ? static_cast<int>(*c.result) : -1) << " after " << c.retries;
    }
}

TEST(InstallRules, TheRecordAtTheEnd) {
    struct Case {
        Problem problem;
        Status status;
        std::optional<Problem> stored;
        bool receipt_kept;
    };
    // The first three can be taken up again, so the record ends paused; the rest end as failed. A
    // cancellation stores no problem. Only a changed release loses its receipt, since the receipt
    // describes a release that is no longer offered.
    const Case cases[] = {
        {Problem::cancelled, Status::paused, std::nullopt, true},
        {Problem::sign_in_required, Status::paused, Problem::sign_in_required, true},
        {Problem::not_enough_space, Status::paused, Problem::not_enough_space, true},
        {Problem::release_changed, Status::failed, Problem::release_changed, false},
        {Problem::delivery_unavailable, Status::failed, Problem::delivery_unavailable, true},
        {Problem::integrity_failed, Status::failed, Problem::integrity_failed, true},
        {Problem::unsupported_computer, Status::failed, Problem::unsupported_computer, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.problem));
        Record record;
        record.status = Status::downloading;
        // An older problem, to show that the end replaces it, or clears it after a cancellation.
        record.problem = Problem::busy;
        record.receipt = download_release("game-a");
        RunTime run;
        run.launch = LaunchPhase::updating;
        run.received = 1000;
        run.bytes_per_second = 500;
        settle_record(record, run, c.problem);
        EXPECT_EQ(record.status, c.status);
        EXPECT_EQ(record.problem, c.stored);
        EXPECT_EQ(record.receipt.has_value(), c.receipt_kept);
        // The received count goes with the receipt: 1000 bytes of the old release say nothing
        // about the new one.
        EXPECT_EQ(run.received, c.receipt_kept ? 1000u : 0u);
        EXPECT_EQ(run.launch, LaunchPhase::idle);
        EXPECT_EQ(run.bytes_per_second, 0u);
    }
    // A launch that is already starting or running is not the task's.
    Record record;
    RunTime run;
    run.launch = LaunchPhase::running;
    settle_record(record, run, Problem::cancelled);
    EXPECT_EQ(run.launch, LaunchPhase::running);
}

TEST(InstallRules, TheSpaceRecordKeeps256MiBMoreAndSaturates) {
    const VolumeSpace volume{123, "Disk"};
    EXPECT_EQ(space_record(1'000'000, volume), (Space{269'435'456, 123, "Disk"}));
    EXPECT_EQ(space_record(0, volume).needed_bytes, 268'435'456u);
    // The margin of 268,435,456 would pass the largest value by 1 and wrap to 0, so the sum is
    // held at the maximum. The next line reaches the maximum exactly, and the last stays 1 below
    // it.
    EXPECT_EQ(space_record(UINT64_MAX - 268'435'455, volume).needed_bytes, UINT64_MAX);
    EXPECT_EQ(space_record(UINT64_MAX - 268'435'456, volume).needed_bytes, UINT64_MAX);
    EXPECT_EQ(space_record(UINT64_MAX - 268'435'457, volume).needed_bytes, UINT64_MAX - 1);
}

// ---- The task ----

TEST_F(InstallTask, TwoQueuedGamesDownloadInPriorityOrder) {
    open({{"game-a", 5}, {"game-b", 2}, {"game-c", 9}});
    // One answer for each game. This problem is not retried, so each task asks once, and asked
    // shows the order in which the tasks got their turn.
    sessions_->answers = {std::unexpected(Problem::release_unavailable), std::unexpected(Problem::release_unavailable),
                          std::unexpected(Problem::release_unavailable)};
    // All queued before any task runs; the third waits for play.
    library_->with_state([&](LibraryState& state) {
        // All three are queued inside one with_state call, so no task can pick before the whole
        // queue is there. The locked form is used because the state is already held.
        for (const char* game : {"game-a", "game-b", "game-c"})
            ASSERT_EQ(queue_install_locked(*library_, state, record_key(game), session(), false), std::nullopt);
        // This must be set before the tasks run: with a priority of 9, game-c would otherwise come
        // last.
        state.run[record_key("game-c")].launch = LaunchPhase::updating;
    });
    ASSERT_TRUE(ended("game-a") && ended("game-b") && ended("game-c"));
    EXPECT_EQ(sessions_->asked, (std::vector<std::string>{"game-c", "game-b", "game-a"}));
    for (const char* game : {"game-a", "game-b", "game-c"}) {
        EXPECT_EQ(record_of(game).status, Status::failed);
        EXPECT_EQ(record_of(game).problem, Problem::release_unavailable);
    }
    // The launch that waited for this update is given up when the update fails.
    EXPECT_EQ(run_of("game-c").launch, LaunchPhase::idle);
}

TEST_F(InstallTask, AnotherPlayersDownloadHoldsTheQueueUntilItEnds) {
    open({{"game-a", 5}, {"game-z", 1, "player-b"}});
    // Set after the start, which pauses every download it finds.
    library_->with_state(
        [&](LibraryState& state) { state.journal.records.at(record_key("game-z")).status = Status::downloading; });
    sessions_->answers = {std::unexpected(Problem::release_unavailable)};
    ASSERT_EQ(queue("game-a"), std::nullopt);
    // Nothing left to run: the task has reached the wait it stays in.
    testing::run_ready(io_);
    // The waiting task has not even asked for its release: the queue rule comes before the check.
    EXPECT_TRUE(sessions_->asked.empty());
    EXPECT_EQ(record_of("game-a").status, Status::queued);
    library_->with_state([&](LibraryState& state) {
        state.journal.records.at(record_key("game-z")).status = Status::paused;
        // The status is changed and the change announced in the same call, so the task wakes to a
        // state in which the queue is free.
        library_->note_change(state);
    });
    ASSERT_TRUE(ended("game-a"));
    EXPECT_EQ(sessions_->asked, std::vector<std::string>{"game-a"});
}

TEST_F(InstallTask, DeliveryUnavailableIsRetriedFiveTimesThenFinal) {
    open({{"game-a", 1}});
    // Six answers: the first try and five retries. The sixth finds five retries used up and
    // becomes the final result.
    for (int i = 0; i < 6; ++i) sessions_->answers.push_back(std::unexpected(Problem::delivery_unavailable));
    ASSERT_EQ(queue("game-a"), std::nullopt);
    ASSERT_TRUE(ended("game-a"));
    EXPECT_EQ(pauses_, (std::vector<std::chrono::seconds>{2s, 4s, 8s, 16s, 32s}));
    // During each pause the record is back at queued, and queued does not count as busy, so
    // another game can download meanwhile.
    EXPECT_EQ(paused_status_, std::vector<Status>(5, Status::queued));
    EXPECT_EQ(sessions_->asked.size(), 6u);
    EXPECT_EQ(record_of("game-a").status, Status::failed);
    EXPECT_EQ(record_of("game-a").problem, Problem::delivery_unavailable);
}

TEST_F(InstallTask, ADeferredDownloadIsQueuedAgainAtOnceWithoutLimit) {
    open({{"game-a", 1}});
    for (int i = 0; i < 40; ++i) sessions_->answers.push_back(std::unexpected(Problem::download_deferred));
    // Deferrals do not count towards the five retries of a delivery.
    for (int i = 0; i < 2; ++i) sessions_->answers.push_back(std::unexpected(Problem::delivery_unavailable));
    sessions_->answers.push_back(std::unexpected(Problem::integrity_failed));
    ASSERT_EQ(queue("game-a"), std::nullopt);
    ASSERT_TRUE(ended("game-a"));
    // 40 deferrals, 2 failed deliveries and the final failure make 43 checks.
    EXPECT_EQ(sessions_->asked.size(), 43u);
    // A deferral's pause of 0 does not reach the injected sleep, and the first failed delivery
    // still gets 2 seconds after 40 deferrals.
    EXPECT_EQ(pauses_, (std::vector<std::chrono::seconds>{2s, 4s}));
    EXPECT_EQ(record_of("game-a").status, Status::failed);
    EXPECT_EQ(record_of("game-a").problem, Problem::integrity_failed);
}

TEST_F(InstallTask, AStopDuringThe16SecondPauseEndsItPausedWithoutProblem) {
    open({{"game-a", 1}});
    for (int i = 0; i < 6; ++i) sessions_->answers.push_back(std::unexpected(Problem::delivery_unavailable));
    // The fourth pause. The stop is published from inside it, so the task has to notice it while
    // it sleeps and not at its next check.
    hold_at_ = 16s;
    on_hold_ = [this] { stop_task("game-a"); };
    ASSERT_EQ(queue("game-a"), std::nullopt);
    ASSERT_TRUE(ended("game-a"));
    EXPECT_EQ(pauses_, (std::vector<std::chrono::seconds>{2s, 4s, 8s, 16s}));
    // Two of the six answers stay unused: after the stop no further check is made.
    EXPECT_EQ(sessions_->asked.size(), 4u);
    EXPECT_EQ(record_of("game-a").status, Status::paused);
    EXPECT_EQ(record_of("game-a").problem, std::nullopt);
}

TEST_F(InstallTask, ATaskWithoutRecordWaitsAtTheQueueUntilStopped) {
    open({{"game-a", 1}});
    const std::string key = record_key("game-gone");
    // Spawned directly for a key that has no record. The queue picks among the records, so this
    // task's turn does not come, and it must wait without failing on the missing record.
    library_->with_state([&](LibraryState& state) { spawn_install_task(*library_, state, key, session(), false); });
    // Nothing left to run: the task has reached the wait it stays in.
    testing::run_ready(io_);
    EXPECT_TRUE(sessions_->asked.empty());
    EXPECT_TRUE(library_->with_state([&](LibraryState& state) { return state.tasks.contains(key); }));
    library_->with_state([&](LibraryState& state) { state.tasks.at(key).stop->publish(true); });
    EXPECT_TRUE(
        run_until([&] { return library_->with_state([&](LibraryState& s) { return !s.tasks.contains(key); }); }));
}

TEST_F(InstallTask, TheEndOfTheSessionStopsTheTask) {
    open({{"game-a", 1}});
    ASSERT_EQ(queue("game-a"), std::nullopt);
    // The release check never answers; the session ends meanwhile.
    ASSERT_TRUE(run_until([&] { return !sessions_->asked.empty(); }));
    // Only the session's own signal is given here, not the task's stop. Both have to lead to the
    // same end: paused, with no problem stored.
    ended_.publish(true);
    ASSERT_TRUE(ended("game-a"));
    EXPECT_EQ(record_of("game-a").status, Status::paused);
    EXPECT_EQ(record_of("game-a").problem, std::nullopt);
}

TEST_F(InstallTask, TheScheduleHoldsAnAutomaticUpdateForTheGatesWait) {
    Preferences preferences;
    preferences.schedule_start = 1320;  // 22:00
    preferences.schedule_end = 360;     // 06:00
    open({{"game-a", 1, "player-a", Status::paused, download_release("game-a")}}, preferences);
    clock_ = LocalTime{720, 30};  // 12:00:30
    // 22:00 less 12:00:30 is 36,000 - 30 = 35,970 seconds. Holding at that pause keeps the task in
    // it, so only a change can move it on.
    hold_at_ = 35'970s;
    library_->with_state([&](LibraryState& state) {
        Record& record = state.journal.records.at(record_key("game-a"));
        // The installed release is "sv_1" and the receipt "sv_2", which makes this an update. A
        // first installation would pass the schedule.
        record.receipt = download_release("game-a", "sv_2");
        // Needed for the hold: an update with a manual trigger is let through at any time.
        state.run[record_key("game-a")].trigger = UpdateTrigger::automatic;
        record.status = Status::paused;
        ASSERT_EQ(queue_install_locked(*library_, state, record_key("game-a"), session(), false), std::nullopt);
    });
    ASSERT_TRUE(run_until([&] { return !pauses_.empty(); }));
    EXPECT_EQ(pauses_, std::vector<std::chrono::seconds>{35'970s});
    EXPECT_TRUE(sessions_->asked.empty());
    // Inside the window it goes on, at the next change.
    clock_ = LocalTime{1380, 0};
    sessions_->answers = {std::unexpected(Problem::release_unavailable)};
    library_->with_state([&](LibraryState& state) { library_->note_change(state); });
    ASSERT_TRUE(ended("game-a"));
    EXPECT_EQ(sessions_->asked, std::vector<std::string>{"game-a"});
    ASSERT_EQ(sessions_->known.size(), 1u);
    // The check is given the receipt of the update, not the installed release.
    EXPECT_EQ(sessions_->known[0], download_release("game-a", "sv_2"));
}

TEST_F(InstallTask, WhileAGamePlaysTheGateWaitsForAChangeOnly) {
    Preferences preferences;
    preferences.pause_while_playing = true;
    open({{"game-a", 1}, {"game-z", 1, "player-a", Status::complete, download_release("game-z")}}, preferences);
    library_->with_state([&](LibraryState& state) { state.run[record_key("game-z")].launch = LaunchPhase::running; });
    sessions_->answers = {std::unexpected(Problem::release_unavailable)};
    ASSERT_EQ(queue("game-a"), std::nullopt);
    // Nothing left to run: the task has reached the wait it stays in.
    testing::run_ready(io_);
    // A gate closed without a wait must not lead to a timed pause; the task stays until the
    // library changes.
    EXPECT_TRUE(pauses_.empty());
    EXPECT_TRUE(sessions_->asked.empty());
    library_->with_state([&](LibraryState& state) {
        state.run[record_key("game-z")].launch = LaunchPhase::idle;
        library_->note_change(state);
    });
    ASSERT_TRUE(ended("game-a"));
    EXPECT_EQ(sessions_->asked, std::vector<std::string>{"game-a"});
}

TEST_F(InstallTask, NotEnoughSpaceRecordsTheSpaceAndTheReceipt) {
    open({{"game-a", 1}});
    // Less than the 268,435,456 bytes that the space record adds as a margin.
    volumes_->free_bytes = 4096;
    const Installation release = download_release("game-a");
    const auto& download = std::get<Download>(release.form);
    sessions_->answers = {Offered{download, Delivery{"https://127.0.0.1:1/files/x", json::DateTime(4'102'444'800, 0)},
                                  RuntimeSandbox::reviewed}};
    ASSERT_EQ(queue("game-a"), std::nullopt);
    ASSERT_TRUE(ended("game-a"));
    const Record record = record_of("game-a");
    EXPECT_EQ(record.status, Status::paused);
    EXPECT_EQ(record.problem, Problem::not_enough_space);
    // The receipt of the offer is kept although nothing was fetched, so a later try knows which
    // release it is going on with.
    EXPECT_EQ(record.receipt, release);
    auto contents = open_game_content(library_->current_root(), record_key("game-a"), volumes_).value();
    // Worked out afresh by the same function the record's figure is compared with. No file has
    // arrived, so the need is the same as when the task stopped.
    const std::uint64_t needed = acquisition::bytes_needed(contents, release, false).value();
    ASSERT_TRUE(record.space);
    EXPECT_EQ(*record.space, (Space{needed + 268'435'456, 4096, "Test Disk"}));
    // Saved with it.
    std::ifstream in(data_.path() / "library" / "journal.json");
    // The extra parentheses around the first argument keep this from being read as the declaration
    // of a function.
    std::string journal((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(journal.find(R"("disk":"Test Disk")"), std::string::npos);
}

TEST_F(InstallTask, AChangedReleaseDropsTheOldPartialFilesAndTheReceipt) {
    open({{"game-a", 1}});
    const Installation old = download_release("game-a");
    const std::string hex = std::get<Download>(old.form).sha256;
    // Put straight into the record, as if an earlier download had been broken off.
    library_->with_state([&](LibraryState& state) { state.journal.records.at(record_key("game-a")).receipt = old; });
    auto contents = open_game_content(library_->current_root(), record_key("game-a"), volumes_).value();
    // Named by the old receipt's digest. Once the receipt is dropped nothing in the record leads
    // to this file any more, so it has to be removed before that.
    const fs::path partial = contents.path / (hex + ".download.part");
    std::ofstream(partial) << "half of it";
    sessions_->answers = {std::unexpected(Problem::release_changed)};
    ASSERT_EQ(queue("game-a"), std::nullopt);
    ASSERT_TRUE(ended("game-a"));
    ASSERT_EQ(sessions_->known.size(), 1u);
    EXPECT_EQ(sessions_->known[0], old);
    EXPECT_FALSE(fs::exists(partial));
    const Record record = record_of("game-a");
    EXPECT_EQ(record.status, Status::failed);
    EXPECT_EQ(record.problem, Problem::release_changed);
    EXPECT_EQ(record.receipt, std::nullopt);
    EXPECT_EQ(run_of("game-a").received, 0u);
}

// An update whose build is already unpacked completes at once; the launch
// that waited for it is then asked for, and its refusal is the record's.
TEST_F(InstallTask, AnUpdateThatALaunchWaitedForAsksForTheLaunch) {
    open({{"game-a", 1, "player-a", Status::paused, download_release("game-a")}});
    const Installation newer = download_release("game-a", "sv_2");
    auto contents = open_game_content(library_->current_root(), record_key("game-a"), volumes_).value();
    // The unpacked build is put in place beforehand, so the task finds it done and can complete
    // without a download from the offered address.
    fs::create_directory(acquisition::install_dir_path(contents, std::get<Download>(newer.form).sha256));
    sessions_->answers = {Offered{std::get<Download>(newer.form),
                                  Delivery{"https://127.0.0.1:1/files/x", json::DateTime(4'102'444'800, 0)},
                                  RuntimeSandbox::reviewed}};
    library_->with_state([&](LibraryState& state) {
        Record& record = state.journal.records.at(record_key("game-a"));
        record.available = newer;
        record.receipt = newer;
        record.status = Status::paused;
        ASSERT_EQ(queue_install_locked(*library_, state, record_key("game-a"), session(), false), std::nullopt);
        // Set in the same call that queues the update, so the task finds the waiting launch from
        // its first step on.
        state.run[record_key("game-a")].launch = LaunchPhase::updating;
        // A move under way refuses the launch: busy.
        state.moving_storage = true;
    });
    // An empty table alone is not enough to wait for, as the refused launch may write its problem
    // after the task has left.
    ASSERT_TRUE(run_until([&] { return !has_task("game-a") && record_of("game-a").problem.has_value(); }));
    const Record record = record_of("game-a");
    // The refusal of the launch does not undo the update: the record stays complete with the newer
    // release, and the problem stands beside it.
    EXPECT_EQ(record.status, Status::complete);
    EXPECT_EQ(record.installed, newer);
    EXPECT_EQ(record.problem, Problem::busy);
    EXPECT_EQ(run_of("game-a").launch, LaunchPhase::idle);
}

}  // namespace
}  // namespace vantor::library
