// The periodic maintenance on a real library with its sleeps, random draws
// and system conditions put in by the test: when a cycle asks for an update
// check and when it lets it be.

#include "library/periodic.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>

#include "diagnostics/log.h"
#include "library/library.h"
#include "library/sessions.h"
#include "tests/support/run_awaitable.h"
#include "tests/support/temp_dir.h"

namespace vantor::library::periodic {
namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;
using namespace std::chrono_literals;

// Counts the session look-ups: each is a "check_updates" that got past the
// command gate.
class CountingSessions : public SessionSource {
public:
    // Only ever grows, so tests that run several cycles compare it with a value taken before the
    // wake.
    int lookups = 0;
    asio::awaitable<std::optional<Session>> current_session() override {
        ++lookups;
        co_return std::nullopt;
    }
    asio::awaitable<bool> still_current(const Session&) override { co_return false; }
    asio::awaitable<std::expected<Offer, Problem>> authorize(std::string_view, std::optional<std::string_view>,
                                                             Session&) override {
        co_return std::unexpected(Problem::sign_in_required);
    }
};

// Sleeps until the test wakes them, and records how long each was asked for.
struct Clock {
    // Holds the sleeps of every task that uses this clock, in the order they were begun.
    std::vector<std::chrono::nanoseconds> slept;
    // The number itself means nothing; publishing a new one wakes whoever is asleep at that
    // moment.
    runtime::Watch<int> wake{0};

    asio::awaitable<void> sleep(std::chrono::nanoseconds duration) {
        slept.push_back(duration);
        // Subscribed anew for each sleep, so a wake published earlier does not end it, and one
        // wake is worth one cycle.
        auto woken = wake.subscribe();
        (void)co_await woken.changed();
    }
};

// The flags are public and read at each question, so a test can change them between two cycles of
// a running task.
class FakeConditions : public Conditions {
public:
    explicit FakeConditions(Clock& clock) : clock_(clock) {}
    bool network = true;
    bool battery_low = false;
    asio::awaitable<void> sleep(std::chrono::nanoseconds duration) override { co_await clock_.sleep(duration); }
    bool network_available() override { return network; }
    bool low_battery() override { return battery_low; }

private:
    // Only a reference: the clock must outlive any task that holds these conditions.
    Clock& clock_;
};

// Its network question throws the first `throws` times it is asked.
class ThrowingConditions : public FakeConditions {
public:
    using FakeConditions::FakeConditions;
    // Counts down at each throw. With the default of 1 the first cycle fails and later ones find
    // the network up, whatever the inherited network flag says.
    int throws = 1;
    bool network_available() override {
        if (throws > 0) {
            --throws;
            throw std::runtime_error("routing table unreadable");
        }
        return true;
    }
};

// Every event of this process, kept for the tests that read the log.
class RecordedLog final : public diagnostics::Receiver {
public:
    struct Line {
        std::string message;
        std::map<std::string, std::string> fields;
    };
    bool enabled(diagnostics::Level, std::string_view) const override { return true; }
    void write(const diagnostics::Event& event) override {
        // Names and texts are copied into strings of its own, because the lines are read long
        // after the call that delivered the event.
        Line line{std::string(event.message), {}};
        for (const auto& f : event.fields) line.fields[std::string(f.name)] = std::string(f.value.text);
        std::lock_guard guard(lock_);
        lines_.push_back(std::move(line));
    }
    // Returns copies made under the lock, so the result stays valid while further events are
    // written.
    std::vector<Line> lines(std::string_view message) {
        std::lock_guard guard(lock_);
        std::vector<Line> found;
        for (const auto& line : lines_)
            if (line.message == message) found.push_back(line);
        return found;
    }
    // The receiver is installed once, at the first call, and then kept for the whole process.
    // Lines from earlier tests therefore remain, and a test must count from where it started.
    static RecordedLog& installed() {
        static RecordedLog* log = [] {
            auto owned = std::make_unique<RecordedLog>();
            // Ownership moves to the diagnostics on the next line, so the plain pointer is taken
            // first and is the only way back to the recorded lines.
            auto* raw = owned.get();
            if (!diagnostics::install_receiver(std::move(owned))) throw std::logic_error("a receiver was installed");
            return raw;
        }();
        return *log;
    }

private:
    std::mutex lock_;
    std::vector<Line> lines_;
};

// The system's own rules, on folders the test lays out; only the sleep is
// the test's.
class FakeTreeConditions : public SystemConditions {
public:
    // Only sleep is overridden, so the network and battery answers come from SystemConditions
    // reading the folders given as roots.
    FakeTreeConditions(Clock& clock, Roots roots) : SystemConditions(std::move(roots)), clock_(clock) {}
    asio::awaitable<void> sleep(std::chrono::nanoseconds duration) override { co_await clock_.sleep(duration); }

private:
    Clock& clock_;
};

// Public: the tables' cases arrange the fixture from lambdas.
class Periodic : public ::testing::Test {
public:
    void SetUp() override {
        library_ = Library::open_library(data_.path(), nullptr, io_.get_executor()).value();
        library_->set_sessions(sessions_);
        // The player is set directly in the state because check_due answers false without one.
        library_->with_state([](LibraryState& s) { s.player = "player-a"; });
    }
    // The task uses clock_ and draws_, which are destroyed before library_ and io_. It is aborted
    // here, while all of them still exist.
    void TearDown() override { Library::abort_slot(library_->periodic_slot()); }

    // Starts the task and runs it to its first sleep. Each delay takes one value from draws_, and
    // once they are used up the draw is 0, the shortest delay.
    void start_with(std::shared_ptr<Conditions> conditions) {
        start(library_, std::move(conditions), [this] {
            std::uint16_t r = draws_.empty() ? 0 : draws_.front();
            if (!draws_.empty()) draws_.pop_front();
            return r;
        });
        settle();
    }
    // One sleep ends; the cycle runs to its next sleep.
    void wake() {
        // Adding one makes the published value differ from the current one each time.
        clock_.wake.publish(clock_.wake.current() + 1);
        settle();
    }
    void settle() {
        // poll() runs what is ready and returns while the task is still asleep, where run() could
        // wait for a wake that only the test can give. restart() is needed in case an earlier call
        // left the context stopped.
        io_.restart();
        io_.poll();
    }
    // Adding the same game again changes its record instead of adding a second one. The
    // spelled-out return type hands back the record in the journal and not a copy.
    Record& add_record(const std::string& game, Status status) {
        return library_->with_state([&](LibraryState& s) -> Record& {
            Record& record = s.journal.records[record_key(game)];
            record.game_id = game;
            record.title = "Title";
            record.status = status;
            return record;
        });
    }

    testing::TempDir data_;
    asio::io_context io_;
    std::shared_ptr<CountingSessions> sessions_ = std::make_shared<CountingSessions>();
    std::shared_ptr<Library> library_;
    Clock clock_;
    std::deque<std::uint16_t> draws_;
};

TEST_F(Periodic, EachCycleSleepsHalfAnHourToAnHourFirst) {
    // The draw spreads over the half hour in whole seconds, rounded down, as in 1800 + draw * 1800
    // / 65535. So 0 gives 1800, 65535 gives 3600, 32768 gives 2700 (900.01 added) and 1 still
    // gives 1800.
    draws_ = {0, 65535, 32768, 1};
    start_with(std::make_shared<FakeConditions>(clock_));
    // Nothing at once: the first cycle sleeps before anything else.
    EXPECT_EQ(sessions_->lookups, 0);
    for (int i = 0; i < 3; ++i) wake();
    // Four sleeps for three wakes: the one at the start, and one after each cycle.
    EXPECT_EQ(clock_.slept, (std::vector<std::chrono::nanoseconds>{1800s, 3600s, 2700s, 1800s}));
    EXPECT_EQ(sessions_->lookups, 3);
    // The step below the largest draw adds 1799.97 seconds, which is rounded down to 1799.
    EXPECT_EQ(delay_for(65534), 3599s);
}

TEST_F(Periodic, ACheckIsDueOnlyWhenThePlayersLibraryIsIdle) {
    struct Case {
        const char* what;
        std::function<void(Periodic&)> arrange;
        bool due;
    };
    const std::vector<Case> cases{
        {"a player and no records", [](Periodic&) {}, true},
        {"no player", [](Periodic& t) { t.library_->with_state([](LibraryState& s) { s.player.reset(); }); }, false},
        {"a check runs",
         [](Periodic& t) { t.library_->with_state([](LibraryState& s) { s.checking_updates = true; }); }, false},
        {"a move runs", [](Periodic& t) { t.library_->with_state([](LibraryState& s) { s.moving_storage = true; }); },
         false},
        {"games at rest",
         [](Periodic& t) {
             // The status number goes into the game's name, so the four records get different keys
             // and lie in the journal together.
             for (Status status : {Status::not_installed, Status::paused, Status::failed, Status::complete}) {
                 t.add_record("game-" + std::to_string(static_cast<int>(status)), status);
             }
         },
         true},
        {"a game queued", [](Periodic& t) { t.add_record("game-q", Status::queued); }, false},
        {"a game downloading", [](Periodic& t) { t.add_record("game-d", Status::downloading); }, false},
        {"a game verifying", [](Periodic& t) { t.add_record("game-v", Status::verifying); }, false},
        {"a game starting",
         [](Periodic& t) {
             // A complete game is at rest by its status, so only the launch phase can hold the
             // check back here.
             t.add_record("game-s", Status::complete);
             t.library_->with_state(
                 [](LibraryState& s) { s.run[record_key("game-s")].launch = LaunchPhase::starting; });
         },
         false},
        {"a game running beside idle ones",
         [](Periodic& t) {
             // One running game is enough to hold the check back, however many others are idle.
             t.add_record("game-a", Status::complete);
             t.add_record("game-r", Status::complete);
             t.library_->with_state([](LibraryState& s) { s.run[record_key("game-r")].launch = LaunchPhase::running; });
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case from a fresh state, or a queued game from one case would decide the
        // next. That also wipes the player, who is put back.
        library_->with_state([](LibraryState& s) {
            s = LibraryState{};
            s.player = "player-a";
        });
        // No task is started in this test: check_due is asked directly about the arranged state.
        c.arrange(*this);
        EXPECT_EQ(check_due(*library_), c.due);
    }
}

TEST_F(Periodic, NoCheckWhileTheNetworkIsDownOrTheBatteryLow) {
    auto conditions = std::make_shared<FakeConditions>(clock_);
    start_with(conditions);
    struct Case {
        bool network;
        bool battery_low;
        bool checks;
    };
    // All four combinations: a check needs the network up and the battery not low, and either one
    // alone stops it.
    for (const auto& c :
         {Case{true, false, true}, Case{false, false, false}, Case{true, true, false}, Case{false, true, false}}) {
        SCOPED_TRACE(::testing::Message() << "network " << c.network << ", battery low " << c.battery_low);
        conditions->network = c.network;
        conditions->battery_low = c.battery_low;
        const int before = sessions_->lookups;
        wake();
        EXPECT_EQ(sessions_->lookups - before, c.checks ? 1 : 0);
    }
    // A busy library: no check either.
    add_record("game-q", Status::queued);
    const int before = sessions_->lookups;
    wake();
    EXPECT_EQ(sessions_->lookups, before);
}

// The system's rules on laid-out power supplies and network tables: the
// battery counts only while it feeds the computer, and an unknown network
// does not hold the check back.
TEST_F(Periodic, SystemConditionsOnPowerSuppliesAndRoutes) {
    struct Case {
        const char* what;
        std::map<std::string, std::map<std::string, std::string>> supplies;  // name: attribute files
        std::optional<std::string> route;                                    // /proc/net/route, none: unreadable
        bool checks;
    };
    // Laid out like the kernel's table. Alone it is a readable table without any route, which
    // means no network, unlike a missing file, which means unknown.
    const std::string header = "Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask\tMTU\tWindow\tIRTT\n";
    // A destination and a mask of all zeros make this the default route.
    const std::string with_default = header + "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n";
    auto battery = [](std::string capacity, std::string status = "Discharging") {
        return std::map<std::string, std::string>{
            {"type", "Battery"}, {"present", "1"}, {"status", status}, {"capacity", capacity}};
    };
    auto mains = [](std::string online) {
        return std::map<std::string, std::string>{{"type", "Mains"}, {"online", online}};
    };
    // The limit lies between 20 %, which holds the check back, and 21 %, which does not. A battery
    // at 5 % does not count on mains, nor does one whose capacity is not a number.
    const std::vector<Case> cases{
        {"on battery at 20 %", {{"BAT0", battery("20")}, {"AC", mains("0")}}, with_default, false},
        {"on battery at 21 %", {{"BAT0", battery("21")}, {"AC", mains("0")}}, with_default, true},
        {"on mains at 5 %", {{"BAT0", battery("5", "Charging")}, {"AC", mains("1")}}, with_default, true},
        {"no battery at all", {{"AC", mains("1")}}, with_default, true},
        {"battery capacity unreadable", {{"BAT0", battery("?")}}, with_default, true},
        {"network unknown", {}, std::nullopt, true},
        {"no default route: local access only", {}, header, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The folder goes out of scope while the task still sleeps. The task does not look at it
        // again, because the next start_with or TearDown aborts it before another wake.
        testing::TempDir root;
        SystemConditions::Roots roots{root.path() / "power_supply", root.path() / "net", root.path() / "class_net"};
        for (const auto& folder : {roots.power_supply, roots.proc_net, roots.sys_class_net}) {
            fs::create_directories(folder);
        }
        for (const auto& [name, attributes] : c.supplies) {
            fs::create_directories(roots.power_supply / name);
            // One small file for each attribute, its value ended by a newline as the kernel writes
            // them.
            for (const auto& [file, value] : attributes)
                std::ofstream(roots.power_supply / name / file) << value << '\n';
        }
        // Without a route the file is not created at all, which is how the network becomes
        // unknown.
        if (c.route) std::ofstream(roots.proc_net / "route") << *c.route;

        // Starting again replaces the task of the case before, so the wake below moves only the
        // task that reads this case's folders.
        start_with(std::make_shared<FakeTreeConditions>(clock_, roots));
        const int before = sessions_->lookups;
        wake();
        EXPECT_EQ(sessions_->lookups - before, c.checks ? 1 : 0);
    }
}

TEST_F(Periodic, ATaskWakingToAClosingLibraryEnds) {
    start_with(std::make_shared<FakeConditions>(clock_));
    ASSERT_TRUE(library_->periodic_slot().running());
    // Set while the task sleeps. On waking it must notice this before it asks for a check or
    // begins another sleep, hence no look-up and a single sleep below.
    library_->with_state([](LibraryState& s) { s.closing = true; });
    wake();
    EXPECT_FALSE(library_->periodic_slot().running());
    EXPECT_EQ(sessions_->lookups, 0);
    EXPECT_EQ(clock_.slept.size(), 1u);
}

// A cycle that throws is a failed cycle: logged once, and the next one
// sleeps a new delay and checks; closing still ends the task.
TEST_F(Periodic, ACycleThatThrowsIsLoggedAndTheNextChecks) {
    auto& log = RecordedLog::installed();
    // The log is shared by the whole process, so only the growth from here on belongs to this
    // test.
    const auto before = log.lines("library_periodic_failed").size();
    // Three different draws tell whether the failed cycle is followed by a newly drawn delay:
    // 1800, then 3600, then 1800 seconds.
    draws_ = {0, 65535, 1};
    auto conditions = std::make_shared<ThrowingConditions>(clock_);
    start_with(conditions);
    wake();
    EXPECT_TRUE(library_->periodic_slot().running());
    EXPECT_EQ(sessions_->lookups, 0);
    auto failed = log.lines("library_periodic_failed");
    ASSERT_EQ(failed.size(), before + 1);
    // The log entry carries only the class of the error; the exception's own text, "routing table
    // unreadable", must not appear in it.
    EXPECT_EQ(failed.back().fields, (std::map<std::string, std::string>{{"error_class", "exception"}}));

    wake();
    EXPECT_EQ(sessions_->lookups, 1);
    EXPECT_EQ(clock_.slept, (std::vector<std::chrono::nanoseconds>{1800s, 3600s, 1800s}));
    EXPECT_EQ(log.lines("library_periodic_failed").size(), before + 1);

    // Copied out before the close, so that the end of this very task can still be read afterwards.
    auto done = library_->periodic_slot().done;
    // The task is asleep and nobody wakes it, so closing has to end it by itself.
    EXPECT_TRUE(testing::poll_awaitable(io_, library_->close()));
    EXPECT_TRUE(*done);
    EXPECT_FALSE(library_->periodic_slot().running());
}

// A random source that fails gives the shortest delay, not an ended task.
TEST_F(Periodic, AFailingDrawSleepsTheShortestDelay) {
    // Calls start directly, because start_with brings its own draw, which never throws.
    start(library_, std::make_shared<FakeConditions>(clock_),
          []() -> std::uint16_t { throw std::runtime_error("no random source"); });
    settle();
    wake();
    // The draw throws for each delay, so both sleeps fall back to 1800 seconds. The second one
    // shows that the task survived the first failure.
    EXPECT_EQ(clock_.slept, (std::vector<std::chrono::nanoseconds>{1800s, 1800s}));
    EXPECT_EQ(sessions_->lookups, 1);
}

TEST_F(Periodic, StartingAgainAbortsTheEarlierTaskAndClosingTheLast) {
    start_with(std::make_shared<FakeConditions>(clock_));
    // Must be taken before the second start, which puts a new task in the slot.
    auto first = library_->periodic_slot().done;
    start_with(std::make_shared<FakeConditions>(clock_));
    EXPECT_TRUE(*first);
    EXPECT_TRUE(library_->periodic_slot().running());
    // Both were asleep; only the second sleeps again.
    wake();
    // One sleep by the first task, one by the second, and one more by the second after the wake.
    // The single look-up agrees: the aborted task did not run a cycle.
    EXPECT_EQ(clock_.slept.size(), 3u);
    EXPECT_EQ(sessions_->lookups, 1);

    auto second = library_->periodic_slot().done;
    EXPECT_TRUE(testing::poll_awaitable(io_, library_->close()));
    EXPECT_TRUE(*second);
    EXPECT_FALSE(library_->periodic_slot().running());
}

}  // namespace
}  // namespace vantor::library::periodic
