// Launching installed games on a real library in a temporary data directory:
// the release check's retries and deadline, the program choice, a runtime
// game's parts, play time on an injected clock, the end of a launch. The
// launcher is a test launcher that reports its start, waits until it is let
// go (or stopped), and can report a crash or throw; the account's release
// answers are scripted.

#include "library/launch_task.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <stdexcept>

#include "daemon/tests/library/release_fixtures.h"
#include "download/hash.h"
#include "game/launcher.h"
#include "game_checkout/store.h"
#include "library/commands.h"
#include "library/game_contents.h"
#include "library/journal.h"
#include "library/library.h"
#include "library/manage.h"
#include "library/operations.h"
#include "library/release_check.h"
#include "social/social.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace vantor::library {
namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::write_file;

// Hashes the whole string in one update. The cast only changes the view from char to the byte type
// the hash takes; nothing is copied.
std::string sha256_of(const std::string& bytes) {
    download::Sha256 sha;
    sha.update(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    return sha.finish_hex();
}

// Time stands still until the test moves it; waits end when it passes them.
class FakeClock final : public LaunchClock {
public:
    // A launch that starts before the clock is moved gets exactly this value as its last_played,
    // which the play time test compares against.
    static constexpr std::int64_t kUtcAtStart = 1'750'000'000'000;

    Clock::time_point now() override { return now_; }
    // Derived from the same now_ as the steady time, so both move together: after advance(30s)
    // this returns kUtcAtStart + 30000.
    std::int64_t utc_ms() override {
        return kUtcAtStart + std::chrono::duration_cast<std::chrono::milliseconds>(now_ - start_).count();
    }
    // Returns without suspending when the time is already reached, and then leaves no trace in
    // sleepers_ or asked_. There is no lock here, so sleeping coroutines and advance() must run on
    // the same thread.
    asio::awaitable<void> sleep_until(Clock::time_point when) override {
        if (when <= now_) co_return;
        // The timer is a real one but set to the end of time, so it never expires by itself. A
        // wait ends only by cancel(), from advance() or from a cancelled coroutine.
        auto timer = std::make_shared<asio::steady_timer>(co_await asio::this_coro::executor, Clock::time_point::max());
        // Registered before the coroutine suspends, so once waiting() is true the sleeper is there
        // for the next advance() to find.
        sleepers_.push_back({when, timer});
        asked_.push_back(std::chrono::duration_cast<std::chrono::seconds>(when - now_));
        boost::system::error_code ignored;
        // A cancelled wait completes with an error code. It is taken into a variable here because
        // it is the normal way to wake up and must not throw.
        co_await timer->async_wait(asio::redirect_error(asio::use_awaitable, ignored));
        // Matched by timer, not by time, since two waits may end at the same moment.
        std::erase_if(sleepers_, [&](const Sleeper& s) { return s.timer == timer; });
    }

    void advance(Clock::duration by) {
        now_ += by;
        // cancel() only queues the handlers on the io context. No sleeper resumes, or erases
        // itself from the vector, during this loop; that happens when the test next runs io_.
        for (const Sleeper& s : sleepers_) {
            if (s.when <= now_) s.timer->cancel();
        }
    }
    // Whether a wait ends `after` from now.
    bool waiting(Clock::duration after) const {
        // The match is exact and relative to the moved clock: a 30 s wait answers to waiting(25s)
        // after advance(5s). A wait that was ended but has not resumed yet stands at zero or
        // below, so it is not mistaken for a new one.
        return std::any_of(sleepers_.begin(), sleepers_.end(),
                           [&](const Sleeper& s) { return s.when - now_ == after; });
    }
    // Every wait asked for, as the time it had to go.
    const std::vector<std::chrono::seconds>& asked() const { return asked_; }

private:
    struct Sleeper {
        Clock::time_point when;
        std::shared_ptr<asio::steady_timer> timer;
    };
    // Must stay declared before now_, which is initialised from it.
    Clock::time_point start_ = Clock::time_point{} + 1000h;
    Clock::time_point now_ = start_;
    std::vector<Sleeper> sleepers_;
    // Grows with each real wait and is never cleared, so it also holds the waits that were ended
    // early.
    std::vector<std::chrono::seconds> asked_;
};

// The launcher of these tests; its launches run on the blocking pool.
class TestLauncher final : public game::Launcher {
public:
    // What the next search finds; a chosen program that is a candidate wins.
    game::ExecutableSearch search = game::FoundExecutable{"game.exe", "/nowhere/game.exe", "/nowhere"};
    // This field, throws and outcome are read in play() after the game ended and without the
    // mutex. A test sets them before let_go() or before it causes the stop, so that the pool
    // thread sees the new values.
    std::optional<Crash> crash;
    bool throws = false;
    bool reports_start = true;
    game::Outcome outcome;

    // What the calls brought, gathered over a launch and never reset: a field keeps its value
    // until a later call overwrites it. An empty kind proves that nothing was launched only as
    // long as this launcher has launched nothing before.
    struct Seen {
        std::string kind;  // "spawn" or "launch"
        fs::path executable;
        std::optional<fs::path> log_file;
        std::optional<std::string> chosen;
        std::string sandbox_name;
        std::optional<RuntimeSandbox> sandbox;
        bool microphone = false;
        std::string game_id;
        std::string build_id;
        bool hosted = false;
        std::chrono::nanoseconds lease_unit{};
        std::chrono::seconds duration{};
        bool stopped = false;
        // Only the address is kept, for comparison. The record adds no owner to the hooks and must
        // not be dereferenced.
        const void* social = nullptr;
        const void* checkout = nullptr;
    };

    // The arguments are noted before play() sets playing_, so a test that has seen playing() can
    // read the full set from seen().
    game::Outcome launch_game(game::LaunchArguments arguments) override {
        note([&](Seen& s) {
            s.kind = "launch";
            s.executable = arguments.executable;
            s.log_file = arguments.log_file;
            s.game_id = arguments.request.game_id;
            s.build_id = arguments.request.build_id;
            s.hosted = arguments.request.settings.hosted;
            s.lease_unit = arguments.lease_unit;
            s.duration = arguments.duration;
            s.social = arguments.social.get();
            s.checkout = arguments.checkout.get();
        });
        return play(arguments.started, arguments.crashed, arguments.stop);
    }
    // Fills only the kind, the executable and the log file; the fields of a hosted launch keep
    // what they had.
    game::Outcome spawn_process(game::ProcessArguments arguments) override {
        note([&](Seen& s) {
            s.kind = "spawn";
            s.executable = arguments.executable;
            s.log_file = arguments.log_file;
        });
        return play(arguments.started, arguments.crashed, arguments.stop);
    }
    // A chosen program counts only if it is among the candidates. With "tools/Editor.exe" chosen
    // the answer is folder/tools/Editor.exe with folder/tools as its parent folder; any other
    // choice gets the candidates back unchanged.
    std::expected<game::ExecutableSearch, Problem> find_game_executable(const fs::path& folder,
                                                                        const std::optional<std::string>& chosen,
                                                                        std::string_view) override {
        // note() takes and releases the mutex itself, so it has to come before the lock below:
        // std::mutex cannot be locked twice by one thread.
        note([&](Seen& s) { s.chosen = chosen; });
        std::lock_guard lock(mutex_);
        if (const auto* several = std::get_if<game::Candidates>(&search); several && chosen) {
            if (std::find(several->programs.begin(), several->programs.end(), *chosen) != several->programs.end())
                return game::FoundExecutable{*chosen, folder / *chosen, (folder / *chosen).parent_path()};
        }
        return search;
    }
    // Joins the paths without looking at the disk. The last field is the folder of the entry, not
    // that of the executable.
    std::expected<game::FoundExecutable, Problem> resolve_program_executable(const fs::path& folder,
                                                                             std::string_view entry,
                                                                             std::string_view executable) override {
        return game::FoundExecutable{std::string(executable), folder / executable, (folder / entry).parent_path()};
    }
    // Writes no file, it only notes the request; the empty outcome stands for success.
    game::Outcome write_sandbox_file(const fs::path&, const Receipt&, std::string_view name, RuntimeSandbox sandbox,
                                     bool microphone) override {
        note([&](Seen& s) {
            s.sandbox_name = std::string(name);
            s.sandbox = sandbox;
            s.microphone = microphone;
        });
        return std::nullopt;
    }

    // The running game ends.
    void let_go() {
        // The flag stays set until a play() uses it up. It may therefore be set before the launch,
        // and the next game then ends as soon as it starts; the table of endings relies on this.
        std::lock_guard lock(mutex_);
        let_go_ = true;
        ended_.notify_all();
    }
    Seen seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    // True only while a game waits in play(). By then its start report is sent and its arguments
    // are noted.
    bool playing() {
        std::lock_guard lock(mutex_);
        return playing_;
    }

private:
    // Runs f under the mutex, so f must not call seen() or playing(), which would lock it again.
    template <typename F>
    void note(F f) {
        std::lock_guard lock(mutex_);
        f(seen_);
    }
    // Stands in for the running game: it blocks its pool thread until let_go() or a stop request,
    // then reports the crash, throws or returns the outcome, in that order.
    game::Outcome play(game::StartReport::Sender& started, game::CrashReport::Sender& crashed, std::stop_token stop) {
        if (reports_start) started.send(0);
        std::unique_lock lock(mutex_);
        playing_ = true;
        // The wait that takes a stop token wakes for the stop request too, and returns at once if
        // the stop came earlier. No notify is needed for it.
        ended_.wait(lock, stop, [&] { return let_go_; });
        playing_ = false;
        seen_.stopped = stop.stop_requested();
        // Uses up the permission, so the next launch waits again instead of ending at once.
        let_go_ = false;
        // The crash report and the exception go out without the mutex, so whoever receives them
        // may call seen() or playing().
        lock.unlock();
        if (crash) crashed.send(*crash);
        if (throws) throw std::runtime_error("the launcher broke");
        return outcome;
    }

    std::mutex mutex_;
    std::condition_variable_any ended_;
    bool let_go_ = false;
    bool playing_ = false;
    Seen seen_;
};

// The account's sessions with scripted release answers; an answer may take
// its time on the fake clock.
class ScriptedSessions final : public SessionSource {
public:
    // Keeps a reference, so the clock has to outlive the sessions; the fixture declares clock_
    // before sessions_ for that.
    explicit ScriptedSessions(FakeClock& clock) : clock_(clock) {}
    struct Answer {
        std::expected<Offer, Problem> offer;
        std::chrono::seconds takes{0};
    };
    // Used up from the front, one for each ask. Once the queue is empty, each further ask gets
    // otherwise, which is not used up.
    std::deque<Answer> answers;
    std::expected<Offer, Problem> otherwise = std::unexpected(Problem::release_unavailable);
    bool current = true;
    int asked = 0;
    // Publishing true here tells each session handed out by session() that it has ended.
    runtime::Watch<bool> ended{false};

    // Each call subscribes anew to ended, and each session is for player-a, the player whose
    // entries SetUp writes.
    Session session() { return Session{"player-a", host::SessionGate("Player"), ended.subscribe(), 1}; }

    asio::awaitable<std::optional<Session>> current_session() override { co_return session(); }
    asio::awaitable<bool> still_current(const Session&) override { co_return current; }
    // Asks past this many are never answered: an install that follows the
    // launch stays in its release check.
    int answered = std::numeric_limits<int>::max();

    asio::awaitable<std::expected<Offer, Problem>> authorize(std::string_view, std::optional<std::string_view>,
                                                             Session&) override {
        // Counted before the limit is checked, so asked also includes the asks that are never
        // answered.
        ++asked;
        if (asked > answered) {
            // This timer does not belong to the fake clock, so no advance() ends it. The coroutine
            // stays here until it is cancelled.
            asio::steady_timer never(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
            boost::system::error_code ec;
            co_await never.async_wait(asio::redirect_error(asio::use_awaitable, ec));
            co_return std::unexpected(Problem::cancelled);
        }
        if (answers.empty()) co_return otherwise;
        // Taken off the queue before the wait below. An answer that arrives too late is thus gone,
        // and the next ask gets the one after it.
        Answer answer = std::move(answers.front());
        answers.pop_front();
        // The delay runs on the fake clock: an answer that takes 16 s arrives only after the test
        // has advanced that far.
        if (answer.takes.count() > 0) co_await clock_.sleep_until(clock_.now() + answer.takes);
        co_return answer.offer;
    }
    // As the account's check does: an offer other than the held release is
    // release_changed.
    asio::awaitable<std::expected<Offer, Problem>> authorize_known(std::string_view game_id,
                                                                   std::optional<std::string_view> release,
                                                                   const Installation* known,
                                                                   Session& session) override {
        // Goes through authorize(), so the count, the script and the delays apply here as well. A
        // problem is passed on as it is, and without a known release any offer is accepted.
        auto offer = co_await authorize(game_id, release, session);
        if (offer && known && installation_of(*offer) != *known) co_return std::unexpected(Problem::release_changed);
        co_return offer;
    }

private:
    FakeClock& clock_;
};

// value() throws on text that cannot be read, so a broken fixture fails the test right here.
Installation installation(const std::string& text) { return json::read_text<Installation>(text).value(); }

// A reviewed sandbox is the default because a download is launched only with it; the table of
// endings passes the other ratings.
Offered offered(const std::string& game, std::optional<RuntimeSandbox> sandbox = RuntimeSandbox::reviewed) {
    Offered offer;
    offer.store_download = std::get<Download>(installation(fixtures::download(game)).form);
    offer.runtime_sandbox = sandbox;
    return offer;
}

// Each test gets its own data directory, library, clock, launcher and sessions. The test thread
// drives io_ by run_until(), moves the fake clock by hand, and reads the results from the record,
// the run time state, the snapshot or the journal on disk.
class Launches : public ::testing::Test {
public:  // the cases of a table arrange the fixture
    const std::string kDownload = record_key("game-dl");
    const std::string kRuntime = record_key("game-rt");
    const std::string kProgram = record_key("game-pr");

    void SetUp() override {
        Journal journal;
        // Adds a fully installed game: receipt and installed hold the same release and the status
        // is complete. The 100 seconds already played are the base of the play time checks, which
        // expect 130, 160, 190 and 195.
        auto add = [&](const std::string& game, Installation release) -> Record& {
            Record& record = journal.records[record_key(game)];
            record.game_id = game;
            record.title = "Title of " + game;
            record.status = Status::complete;
            record.receipt = release;
            record.installed = release;
            Personal& personal = record.players["player-a"];
            personal.last_played = 5;
            personal.play_seconds = 100;
            return record;
        };
        add("game-dl", installation(fixtures::download("game-dl")));
        add("game-pr", installation(fixtures::program_release("game-pr")));
        // A runtime game whose pack, runtime archive and executable are there
        // with their real digests.
        receipt_ = std::get<Receipt>(installation(fixtures::receipt("game-rt")).form);
        // The receipt must be complete before add() copies it into the journal. A test that
        // changes receipt_ later changes only the offers made from it, not the record.
        receipt_.client_sha256 = sha256_of(kPack);
        receipt_.client_size = kPack.size();
        Product& product = receipt_.runtime.template_.products[0];
        // The product's digests carry the "sha256:" prefix while client_sha256 is bare hex. The
        // file names below use the bare form.
        product.archive_sha256 = "sha256:" + sha256_of(kArchive);
        product.archive_size_bytes = kArchive.size();
        product.executable_sha256 = "sha256:" + sha256_of(kExecutable);
        add("game-rt", Installation{receipt_});

        // Written before the library is opened on this directory, so that it starts with these
        // three games.
        write_file(data_.path() / "library" / "journal.json", journal_bytes(journal).value());
        // These two folders stay empty. The test launcher finds programs without reading the disk,
        // so only the paths matter.
        fs::create_directories(content(kDownload) / (fixtures::hex('b', 64) + ".game"));
        fs::create_directories(content(kProgram) / (fixtures::hex('c', 64) + ".game"));
        write_file(pack_path(), kPack);
        write_file(content(kRuntime) / (sha256_of(kArchive) + ".archive"), kArchive);
        // The executable is named after the digest of the pack, not after its own.
        write_file(content(kRuntime) / (receipt_.client_sha256 + ".exe"), kExecutable);

        library_ = Library::open_library(data_.path(), nullptr, io_.get_executor()).value();
        library_->set_sessions(sessions_);
        library_->set_session_lookup([]() -> asio::awaitable<std::optional<std::string>> { co_return "player-a"; });
        library_->set_launch_services(std::make_shared<LaunchServices>(LaunchServices{launcher_, clock_}));
    }
    // The order matters: first the game that a test may have left waiting is let go, then the
    // library is closed, and only then may the members be destroyed.
    void TearDown() override {
        launcher_->let_go();
        bool closed = false;
        asio::co_spawn(
            io_,
            [](std::shared_ptr<Library> library, bool& done) -> asio::awaitable<void> {
                // The library and the flag are parameters, not captures: parameters live in the
                // coroutine's frame, while captures would be gone with the temporary lambda at the
                // first suspension.
                co_await library->close();
                done = true;
            }(library_, closed),
            asio::detached);
        run_until([&] { return closed; });
        // A task's last step, the walk of the storage on the blocking pool,
        // may come after the close: the folder goes only once no task holds
        // the library.
        run_until([&] { return library_.use_count() == 1; });
    }

    fs::path content(const std::string& key) const { return game_content_dir(data_.path(), key); }
    // Follows the current receipt_, so it is right only once SetUp has filled in the pack's
    // digest.
    fs::path pack_path() const { return content(kRuntime) / (receipt_.client_sha256 + ".pck"); }

    // Runs the run time until `done` holds; jobs run on the blocking pool.
    template <typename Pred>
    void run_until(Pred done) {
        // The limit is 20 seconds of real time, independent of the fake clock.
        const auto limit = std::chrono::steady_clock::now() + 20s;
        while (!done()) {
            // A fatal assertion returns from this helper only; the test that called it goes on
            // with its next line.
            ASSERT_LT(std::chrono::steady_clock::now(), limit) << "never happened";
            // An io context that ran out of work stays stopped, and running it returns at once
            // until it is restarted.
            io_.restart();
            // The short limit makes the loop look at the condition again even when no handler
            // runs, as when a pool thread changes what playing() returns.
            io_.run_one_for(5ms);
        }
    }

    // Returns only the problem of the request itself. A problem met later by the launch task ends
    // up on the record. The poll runs what is ready without blocking, so the task has had its
    // first turn when this returns.
    std::optional<Problem> play(const std::string& key) {
        auto problem = request_launch(*library_, key, sessions_->session());
        io_.restart();
        io_.poll();
        return problem;
    }
    // A game's task is over when its key has left the task table. An update that follows a launch
    // keeps the key there.
    bool task_ended(const std::string& key) {
        return library_->with_state([&](LibraryState& s) { return !s.tasks.contains(key); });
    }
    // Plays and waits for the launch's end.
    void play_to_end(const std::string& key) {
        // Suits launches that end before a game starts, or whose game was let go beforehand. With
        // a game still waiting in play() the wait would run into its time limit.
        ASSERT_EQ(play(key), std::nullopt);
        run_until([&] { return task_ended(key); });
    }
    Record record(const std::string& key) {
        // Returned by value, so the caller compares a fixed state while tasks go on. at() throws
        // for an unknown key.
        return library_->with_state([&](LibraryState& s) { return s.journal.records.at(key); });
    }
    RunTime run_time(const std::string& key) {
        return library_->with_state([&](LibraryState& s) { return s.run_of(key); });
    }
    // Looks in the published snapshot by game id, where the other helpers use the record key.
    const Item& item(const std::string& game) {
        const auto& items = library_->snapshot().items;
        auto found = std::find_if(items.begin(), items.end(), [&](const Item& i) { return i.game_id == game; });
        EXPECT_NE(found, items.end());
        return *found;
    }
    Journal journal_on_disk() {
        // Reads the file anew at each call, which shows that a change was saved and not only made
        // in memory.
        return json::read_text<Journal>(testing::read_file(data_.path() / "library" / "journal.json")).value();
    }
    // Built from receipt_ as it is now, so by default the offer equals the installed release and
    // causes no update.
    Acquired runtime_offer() {
        Acquired offer;
        offer.receipt = receipt_;
        offer.runtime_sandbox = RuntimeSandbox::reviewed;
        offer.player_permissions = {"social.friends.read", "device.microphone"};
        return offer;
    }

    const std::string kPack = "the game pack";
    const std::string kArchive = std::string(5000, 'r');
    const std::string kExecutable = "the runtime";
    Receipt receipt_;
    // Members are destroyed in reverse order, so the library goes before its executor's io
    // context, and both before the directory is removed.
    testing::TempDir data_;
    asio::io_context io_;
    std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>();
    std::shared_ptr<TestLauncher> launcher_ = std::make_shared<TestLauncher>();
    std::shared_ptr<ScriptedSessions> sessions_ = std::make_shared<ScriptedSessions>(*clock_);
    std::shared_ptr<Library> library_;
};

// The third ask comes 6 s after the start, well inside the 15 s the whole check may take.
TEST_F(Launches, AReleaseCheckThatFailsTwiceIsAskedAgainAfterTwoAndFourSeconds) {
    sessions_->answers = {{std::unexpected(Problem::delivery_unavailable)},
                          {std::unexpected(Problem::delivery_unavailable)},
                          {offered("game-dl")}};
    ASSERT_EQ(play(kDownload), std::nullopt);
    EXPECT_EQ(run_time(kDownload).launch, LaunchPhase::starting);
    // Waiting for the pause to be registered first is essential: advancing earlier would start the
    // pause at the later time, and it would not end.
    run_until([&] { return clock_->waiting(2s); });
    EXPECT_EQ(sessions_->asked, 1);
    clock_->advance(2s);
    run_until([&] { return clock_->waiting(4s); });
    EXPECT_EQ(sessions_->asked, 2);
    clock_->advance(4s);
    run_until([&] { return launcher_->playing(); });
    EXPECT_EQ(sessions_->asked, 3);
    std::vector<std::chrono::seconds> pauses;
    std::copy_if(clock_->asked().begin(), clock_->asked().end(), std::back_inserter(pauses),
                 [](auto s) { return s < 5s; });  // not the deadline's waits
    EXPECT_EQ(pauses, (std::vector<std::chrono::seconds>{2s, 4s}));
    launcher_->let_go();
    run_until([&] { return task_ended(kDownload); });
    EXPECT_EQ(record(kDownload).problem, std::nullopt);
}

TEST_F(Launches, AReleaseAnswerAfterFifteenSecondsIsDeliveryUnavailable) {
    // One second more than the check may take.
    sessions_->answers = {{offered("game-dl"), 16s}};
    ASSERT_EQ(play(kDownload), std::nullopt);
    // Both the answer's delay and the deadline must be registered before the clock moves. A wait
    // begun afterwards would count from the later time.
    run_until([&] { return clock_->waiting(16s) && clock_->waiting(15s); });
    clock_->advance(16s);
    run_until([&] { return task_ended(kDownload); });
    // Running out of time is final and does not lead to another ask.
    EXPECT_EQ(sessions_->asked, 1);
    EXPECT_EQ(record(kDownload).problem, Problem::delivery_unavailable);
    EXPECT_EQ(run_time(kDownload).launch, LaunchPhase::idle);
    EXPECT_EQ(launcher_->seen().kind, "");  // nothing was launched

    // Retries stop at the deadline too: 2 s, 4 s, and the third answer late.
    sessions_->answers = {{std::unexpected(Problem::delivery_unavailable)},
                          {std::unexpected(Problem::delivery_unavailable)},
                          {offered("game-dl"), 10s}};
    ASSERT_EQ(play(kDownload), std::nullopt);
    run_until([&] { return clock_->waiting(2s); });
    clock_->advance(2s);
    run_until([&] { return clock_->waiting(4s); });
    clock_->advance(4s);
    // 6 s are gone here, so the answer is due at 16 s, one second past the deadline.
    run_until([&] { return clock_->waiting(10s); });
    clock_->advance(10s);
    run_until([&] { return task_ended(kDownload); });
    EXPECT_EQ(record(kDownload).problem, Problem::delivery_unavailable);
}

TEST_F(Launches, TwoCandidatesAskThePlayerToChooseAndTheChosenOneLaunches) {
    // The last two cannot be kept: one climbs out of the game's folder and the other has an empty
    // part in its path.
    launcher_->search = game::Candidates{{"bin/Game.exe", "tools/Editor.exe", "../outside.exe", "a//b.exe"}};
    sessions_->otherwise = offered("game-dl");
    play_to_end(kDownload);
    EXPECT_EQ(record(kDownload).problem, Problem::choose_program);
    // Only the candidates that can be kept as a choice are offered.
    EXPECT_EQ(item("game-dl").programs, (std::vector<std::string>{"bin/Game.exe", "tools/Editor.exe"}));
    EXPECT_EQ(launcher_->seen().chosen, std::nullopt);
    EXPECT_EQ(launcher_->seen().kind, "");

    // The outer optional tells whether the action has answered, the inner one holds its problem;
    // an empty inner one means success.
    std::optional<std::optional<Problem>> chosen;
    asio::co_spawn(
        io_,
        [](std::shared_ptr<Library> library, auto& result) -> asio::awaitable<void> {
            // A local: g++ 12 destroys a temporary argument of a coroutine twice.
            Management action = management::ChooseProgram{"game-dl", "tools/Editor.exe"};
            result = co_await manage::handle_management(library, std::move(action));
        }(library_, chosen),
        asio::detached);
    run_until([&] { return chosen.has_value(); });
    ASSERT_EQ(*chosen, std::nullopt);
    EXPECT_EQ(record(kDownload).program, "tools/Editor.exe");
    EXPECT_EQ(record(kDownload).problem, std::nullopt);

    // The second launch hands the stored choice to the search, which now finds one program instead
    // of the list.
    ASSERT_EQ(play(kDownload), std::nullopt);
    run_until([&] { return launcher_->playing(); });
    EXPECT_EQ(launcher_->seen().chosen, "tools/Editor.exe");
    EXPECT_EQ(launcher_->seen().kind, "spawn");
    EXPECT_EQ(launcher_->seen().executable,
              content(kDownload) / (fixtures::hex('b', 64) + ".game") / "tools/Editor.exe");
    EXPECT_EQ(launcher_->seen().log_file, data_.path() / "logs" / (kDownload + ".log"));
    EXPECT_TRUE(fs::is_directory(data_.path() / "logs"));
    launcher_->let_go();
    run_until([&] { return task_ended(kDownload); });
    EXPECT_EQ(record(kDownload).problem, std::nullopt);
}

TEST_F(Launches, AGameOfNinetyFiveSecondsCountsThreeCheckpointsAndTheRest) {
    sessions_->otherwise = offered("game-dl");
    ASSERT_EQ(play(kDownload), std::nullopt);
    // The first checkpoint's wait shows that play time has begun. The clock has not moved yet, so
    // last_played equals the start value.
    run_until([&] { return clock_->waiting(30s); });
    EXPECT_EQ(run_time(kDownload).launch, LaunchPhase::running);
    EXPECT_EQ(item("game-dl").launch, LaunchPhase::running);
    EXPECT_EQ(record(kDownload).players.at("player-a").last_played, FakeClock::kUtcAtStart);
    EXPECT_EQ(journal_on_disk().records.at(kDownload).players.at("player-a").last_played, FakeClock::kUtcAtStart);
    for (std::uint64_t checkpoint = 1; checkpoint <= 3; ++checkpoint) {
        clock_->advance(30s);
        run_until([&] { return record(kDownload).players.at("player-a").play_seconds == 100 + 30 * checkpoint; });
        // Saved at once, so a crash of the daemon loses at most 30 seconds.
        EXPECT_EQ(journal_on_disk().records.at(kDownload).players.at("player-a").play_seconds, 100 + 30 * checkpoint);
        // The next checkpoint has to be waiting before the clock moves again, or its 30 s would
        // start too late.
        run_until([&] { return clock_->waiting(30s); });
    }
    // Moved before the game is let go, so the end is seen at 95 s. The 5 s since the last
    // checkpoint are added when the game ends: 100 + 90 + 5 = 195.
    clock_->advance(5s);
    launcher_->let_go();
    run_until([&] { return task_ended(kDownload); });
    const Personal played = record(kDownload).players.at("player-a");
    EXPECT_EQ(played.play_seconds, 195u);
    EXPECT_EQ(played.last_played, FakeClock::kUtcAtStart);
    EXPECT_EQ(journal_on_disk().records.at(kDownload).players.at("player-a").play_seconds, 195u);
    EXPECT_EQ(run_time(kDownload).launch, LaunchPhase::idle);
    EXPECT_FALSE(run_time(kDownload).play.has_value());
}

TEST_F(Launches, ARuntimeGameIsPreparedAndLaunchedHosted) {
    sessions_->otherwise = runtime_offer();
    // Set so that the checks below can show that a successful preparation clears it.
    library_->with_state([](LibraryState& s) { s.journal.records.at(record_key("game-rt")).legacy = true; });
    ASSERT_EQ(play(kRuntime), std::nullopt);
    run_until([&] { return launcher_->playing(); });
    const auto seen = launcher_->seen();
    EXPECT_EQ(seen.kind, "launch");
    EXPECT_EQ(seen.executable, content(kRuntime) / (receipt_.client_sha256 + ".exe"));
    EXPECT_EQ(seen.game_id, "game-rt");
    EXPECT_EQ(seen.build_id, "build_1");
    EXPECT_FALSE(seen.hosted);  // its execution mode is standalone
    EXPECT_EQ(seen.lease_unit, 1ms);
    EXPECT_EQ(seen.duration, 5s);
    EXPECT_EQ(seen.sandbox, RuntimeSandbox::reviewed);
    EXPECT_TRUE(seen.microphone);
    // The sandbox name is made from player and game together, while the log file is named by the
    // record's key alone.
    EXPECT_EQ(seen.sandbox_name, player_record_key("player-a", "game-rt"));
    EXPECT_EQ(seen.log_file, data_.path() / "logs" / (kRuntime + ".log"));
    // The parts are the record's own now: the legacy mark is gone, on disk too.
    EXPECT_FALSE(record(kRuntime).legacy);
    EXPECT_FALSE(journal_on_disk().records.at(kRuntime).legacy);

    Crash crash;
    crash.status = "exit code 3";
    crash.code = 3;
    launcher_->crash = crash;
    // The crash and the outcome are separate: the crash goes to the run time state, the outcome
    // becomes the record's problem, and the snapshot brings them together.
    launcher_->outcome = Problem::launch_failed;
    launcher_->let_go();
    run_until([&] { return task_ended(kRuntime); });
    ASSERT_TRUE(run_time(kRuntime).crash.has_value());
    EXPECT_EQ(run_time(kRuntime).crash->status, "exit code 3");
    // The snapshot shows the crash with the launch's problem.
    EXPECT_EQ(item("game-rt").problem, Problem::launch_failed);
    EXPECT_EQ(item("game-rt").crash, run_time(kRuntime).crash);
}

// Adds nothing to the store; the test needs only distinct objects whose addresses it can compare.
class TestCheckout final : public game_checkout::Store {};

// The launch hands the game the library's hooks: none before they are set,
// and after two installs of each the first ones.
TEST_F(Launches, TheLaunchCarriesTheLibrarysHooksOnlyOnceSet) {
    sessions_->otherwise = runtime_offer();
    // Plays the runtime game from request to end, and returns only when its task is gone, so that
    // the next launch can begin.
    auto launch_once = [&] {
        ASSERT_EQ(play(kRuntime), std::nullopt);
        run_until([&] { return launcher_->playing(); });
        launcher_->let_go();
        run_until([&] { return task_ended(kRuntime); });
    };
    launch_once();
    EXPECT_EQ(launcher_->seen().kind, "launch");
    EXPECT_EQ(launcher_->seen().social, nullptr);
    EXPECT_EQ(launcher_->seen().checkout, nullptr);

    auto first_social = std::make_shared<social::Social>();
    auto other_social = std::make_shared<social::Social>();
    auto checkout = std::make_shared<TestCheckout>(), other_checkout = std::make_shared<TestCheckout>();
    // install_observer sets the social hook and install_observer_2 the checkout hook. For both, a
    // second call leaves the first object in place.
    install_observer(*library_, first_social);
    install_observer(*library_, other_social);
    install_observer_2(*library_, checkout);
    EXPECT_TRUE(library_->checkout_hook() == checkout);
    install_observer_2(*library_, other_checkout);
    EXPECT_TRUE(library_->social_hook() == first_social);
    EXPECT_TRUE(library_->checkout_hook() == checkout);
    // The library holds the first ones only: the second are dropped.
    EXPECT_EQ(other_social.use_count(), 1);
    EXPECT_EQ(other_checkout.use_count(), 1);

    // A new launcher starts with empty notes. With the old one, the kind checked below would still
    // be there from the first launch.
    launcher_ = std::make_shared<TestLauncher>();
    library_->set_launch_services(std::make_shared<LaunchServices>(LaunchServices{launcher_, clock_}));
    launch_once();
    EXPECT_EQ(launcher_->seen().kind, "launch");
    EXPECT_EQ(launcher_->seen().social, first_social.get());
    EXPECT_EQ(launcher_->seen().checkout, checkout.get());
}

TEST_F(Launches, ARuntimeGameWithAWrongSizedPackIsIntegrityFailedAndStaysInstalled) {
    sessions_->otherwise = runtime_offer();
    // One more byte makes the file 14 bytes long while the receipt says 13, and the file keeps the
    // name its old digest gave it.
    write_file(pack_path(), kPack + "!");
    play_to_end(kRuntime);
    const Record after = record(kRuntime);
    EXPECT_EQ(after.problem, Problem::integrity_failed);
    // A failed check leaves only a problem behind: the installed release and the complete status
    // are untouched.
    EXPECT_EQ(after.installed, Installation{receipt_});
    EXPECT_EQ(after.status, Status::complete);
    EXPECT_EQ(launcher_->seen().kind, "");
}

TEST_F(Launches, AChangedReleaseTurnsTheLaunchIntoAnUpdate) {
    library_->with_state([](LibraryState& s) {
        // Filled in so that the test can see the update clear it.
        s.journal.records.at(record_key("game-dl")).available = installation(fixtures::download("game-dl"));
    });
    // The store offers another version of the download.
    Offered newer = offered("game-dl");
    // A different version id is enough: the offer no longer equals the installed release, and the
    // check answers release_changed.
    newer.store_download.version_id = "sv_2";
    sessions_->otherwise = newer;
    // The first ask is the launch's own and is answered. The second, from the install that
    // follows, hangs, which holds the update in an early state for the checks below.
    sessions_->answered = 1;
    ASSERT_EQ(play(kDownload), std::nullopt);
    run_until([&] { return run_time(kDownload).launch == LaunchPhase::updating; });
    run_until([&] {
        const Status status = record(kDownload).status;
        return status == Status::queued || status == Status::downloading;
    });
    const Record after = record(kDownload);
    EXPECT_EQ(after.problem, std::nullopt);
    // The receipt is cleared for the new release, while installed still names the one on the disk.
    EXPECT_EQ(after.receipt, std::nullopt);
    EXPECT_EQ(after.available, std::nullopt);
    EXPECT_TRUE(after.installed.has_value());
    EXPECT_EQ(run_time(kDownload).trigger, UpdateTrigger::play);
    // The install task of the update holds the game's entry now.
    EXPECT_TRUE(library_->with_state([&](LibraryState& s) { return task_running(s, kDownload); }));
    EXPECT_EQ(launcher_->seen().kind, "");
}

TEST_F(Launches, EachEndLeavesItsProblemOnTheRecord) {
    struct Case {
        const char* name;
        std::string key;
        std::function<void(Launches&)> arrange;
        std::optional<Problem> problem;
    };
    // The cases run in this order on one fixture. Each arrange sets otherwise itself; the other
    // switches are put back at the end of the loop.
    const Case cases[] = {
        {"signed out at the store", kDownload,
         [](Launches& t) { t.sessions_->otherwise = std::unexpected(Problem::sign_in_required); }, std::nullopt},
        {"nothing offered", kDownload,
         [](Launches& t) { t.sessions_->otherwise = std::unexpected(Problem::release_unavailable); },
         Problem::release_unavailable},
        {"a download whose sandbox is not reviewed", kDownload,
         [](Launches& t) { t.sessions_->otherwise = offered("game-dl", RuntimeSandbox::enforced); },
         Problem::desktop_access_review_pending},
        {"a download without a sandbox rating", kDownload,
         [](Launches& t) { t.sessions_->otherwise = offered("game-dl", std::nullopt); },
         Problem::desktop_access_review_pending},
        {"no executable", kDownload,
         [](Launches& t) {
             t.sessions_->otherwise = offered("game-dl");
             t.launcher_->search = game::NoExecutable{};
         },
         Problem::program_missing},
        {"the launcher's own problem", kDownload,
         [](Launches& t) {
             t.sessions_->otherwise = offered("game-dl");
             // The outcome is set and the game let go before the launch, so the game starts, ends
             // at once and hands over this problem.
             t.launcher_->outcome = Problem::storage_unavailable;
             t.launcher_->let_go();
         },
         Problem::storage_unavailable},
        {"a launcher that throws", kDownload,
         [](Launches& t) {
             t.sessions_->otherwise = offered("game-dl");
             // An exception on the pool thread must not escape the task; it is expected to end as
             // launch_failed.
             t.launcher_->throws = true;
             t.launcher_->let_go();
         },
         Problem::launch_failed},
        {"a runtime game signed out before its launch", kRuntime,
         [](Launches& t) {
             t.sessions_->otherwise = t.runtime_offer();
             // The offer is accepted, but the session is no longer the current one when that is
             // asked afterwards. The launch then ends quietly.
             t.sessions_->current = false;
         },
         std::nullopt},
        {"a hosted runtime game without its native section", kRuntime,
         [](Launches& t) {
             Acquired offer = t.runtime_offer();
             // Offer, receipt_ and record all get the same mode. If only the offer had it, the
             // releases would differ and the launch would turn into an update.
             offer.receipt.execution_mode = "hosted";
             t.receipt_.execution_mode = "hosted";
             t.library_->with_state(
                 [&](LibraryState& s) { s.journal.records.at(t.kRuntime).installed = Installation{t.receipt_}; });
             t.sessions_->otherwise = offer;
         },
         Problem::release_unavailable},
        {"a program release", kProgram,
         [](Launches& t) {
             OfferedProgram offer;
             offer.release = std::get<ProgramRelease>(installation(fixtures::program_release("game-pr")).form);
             t.sessions_->otherwise = offer;
             t.launcher_->let_go();
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange(*this);
        // A leftover problem is planted first, so a case that expects none proves that the launch
        // cleared it.
        library_->with_state([&](LibraryState& s) { s.journal.records.at(c.key).problem = Problem::busy; });
        play_to_end(c.key);
        EXPECT_EQ(record(c.key).problem, c.problem);
        EXPECT_EQ(run_time(c.key).launch, LaunchPhase::idle);
        EXPECT_EQ(item(record(c.key).game_id).problem, c.problem);
        // Back to the defaults for the next case.
        sessions_->current = true;
        launcher_->search = game::FoundExecutable{"game.exe", "/nowhere/game.exe", "/nowhere"};
        launcher_->outcome.reset();
        launcher_->throws = false;
    }
    // The notes come from the last case, the program release, the only one here whose game is
    // started by launch_game().
    EXPECT_EQ(launcher_->seen().kind, "launch");
    EXPECT_TRUE(launcher_->seen().hosted);  // a program always runs hosted
}

TEST_F(Launches, TheSessionsEndStopsTheRunningGame) {
    sessions_->otherwise = offered("game-dl");
    ASSERT_EQ(play(kDownload), std::nullopt);
    run_until([&] { return launcher_->playing(); });
    // Set before the session ends, because play() reads it as soon as it is stopped. The launcher
    // reports cancelled, yet the record must show no problem.
    launcher_->outcome = Problem::cancelled;
    // let_go() is not called, so only the stop request that follows from this can end the game.
    sessions_->ended.publish(true);
    run_until([&] { return task_ended(kDownload); });
    EXPECT_TRUE(launcher_->seen().stopped);
    EXPECT_EQ(record(kDownload).problem, std::nullopt);
    EXPECT_EQ(run_time(kDownload).launch, LaunchPhase::idle);
}

TEST_F(Launches, TheStopActionStopsTheRunningGame) {
    sessions_->otherwise = offered("game-dl");
    ASSERT_EQ(play(kDownload), std::nullopt);
    run_until([&] { return launcher_->playing(); });
    launcher_->outcome = Problem::cancelled;
    std::optional<std::optional<Problem>> answered;
    asio::co_spawn(
        io_,
        [](std::shared_ptr<Library> library, auto& result) -> asio::awaitable<void> {
            // A local: g++ 12 destroys a temporary argument of a coroutine twice.
            protocol::command::Download command{"game-dl", DownloadAction::stop};
            result = co_await handle_download(library, std::move(command));
        }(library_, answered),
        asio::detached);
    // The answer and the end of the task may come in either order, so both are awaited.
    run_until([&] { return answered.has_value() && task_ended(kDownload); });
    EXPECT_EQ(*answered, std::nullopt);
    EXPECT_TRUE(launcher_->seen().stopped);
    EXPECT_EQ(record(kDownload).problem, std::nullopt);
    EXPECT_EQ(run_time(kDownload).launch, LaunchPhase::idle);
}

TEST_F(Launches, ASignOutDuringTheReleaseCheckCancelsWithoutAProblem) {
    // The clock is not moved in this test, so this answer never arrives and only the end of the
    // session can finish the check.
    sessions_->answers = {{offered("game-dl"), 10s}};
    ASSERT_EQ(play(kDownload), std::nullopt);
    run_until([&] { return clock_->waiting(10s); });
    sessions_->ended.publish(true);
    run_until([&] { return task_ended(kDownload); });
    EXPECT_EQ(record(kDownload).problem, std::nullopt);
    EXPECT_EQ(run_time(kDownload).launch, LaunchPhase::idle);
    EXPECT_EQ(launcher_->seen().kind, "");  // nothing was launched
}

TEST(PlaySessions, StartAndFinish) {
    Record record;
    record.players["p"].last_played = 1;
    record.players["p"].play_seconds = 10;
    RunTime run;
    const auto t0 = Clock::time_point{} + 100h;
    // No session: nothing happens.
    finish_play_session(record, run, true, t0);
    EXPECT_EQ(record.players["p"].play_seconds, 10u);
    EXPECT_FALSE(run.play.has_value());

    start_play_session(record, run, "p", t0, 777);
    EXPECT_EQ(run.launch, LaunchPhase::running);
    EXPECT_EQ(record.players["p"].last_played, 777);
    // 2.999 s count as 2, so 10 becomes 12. With true the session stays open and starts anew at
    // this moment, which drops the 999 ms.
    finish_play_session(record, run, true, t0 + 2999ms);  // whole seconds only
    EXPECT_EQ(record.players["p"].play_seconds, 12u);
    ASSERT_TRUE(run.play.has_value());
    EXPECT_EQ(run.play->start, t0 + 2999ms);
    // From 2.999 s to 10 s are 7.001 s, counted as 7: 12 + 7 = 19. With false the session is
    // closed.
    finish_play_session(record, run, false, t0 + 10s);
    EXPECT_EQ(record.players["p"].play_seconds, 19u);
    EXPECT_FALSE(run.play.has_value());

    // Saturates; a player without an entry gets none.
    record.players["p"].play_seconds = std::numeric_limits<std::uint64_t>::max() - 1;
    start_play_session(record, run, "p", t0, 1);
    finish_play_session(record, run, false, t0 + 5s);
    EXPECT_EQ(record.players["p"].play_seconds, std::numeric_limits<std::uint64_t>::max());
    // Neither the start nor the end may create a player's entry: play time is kept only for
    // players the record already knows.
    start_play_session(record, run, "stranger", t0, 1);
    finish_play_session(record, run, false, t0 + 5s);
    EXPECT_FALSE(record.players.contains("stranger"));
}

TEST(PlaySessions, MicrophoneGrant) {
    const std::vector<std::string> none;
    const std::vector<std::string> with = {"social.friends.read", "device.microphone"};
    // Each differs slightly, by a trailing space, by capital letters or by a missing end, so only
    // the exact name may count as the grant.
    const std::vector<std::string> near = {"device.microphone ", "Device.Microphone", "device.micro"};
    EXPECT_FALSE(grants_microphone(none));
    EXPECT_TRUE(grants_microphone(with));
    EXPECT_FALSE(grants_microphone(near));
}

}  // namespace
}  // namespace vantor::library
