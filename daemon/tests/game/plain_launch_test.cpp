// The plain launch called from a thread of its own, as the library's launch
// job calls it, with the run time on another and a real account service
// signed in on the stand-in: its ends, the crash's early flag on a clock the
// test sets, the stop, and the refusals before anything starts.

#include "game/plain_launch.h"

#include <sys/stat.h>

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <fstream>

#include "daemon/tests/auth/game/session_fixture.h"
#include "game/process.h"
#include "play_events/play_events.h"
#include "tests/support/eventually.h"

namespace vantor::game {
namespace {

using auth::game::SpawnGateTest;
namespace asio = boost::asio;
namespace fs = std::filesystem;

// Its first reading is the game's start; every later one is `later` on.
class StepClock final : public play_events::PlayClock {
public:
    explicit StepClock(std::chrono::seconds later) : later_(later) {}
    std::chrono::steady_clock::time_point now() const override {
        return start_ + (readings_++ == 0 ? std::chrono::seconds(0) : later_);
    }
    std::chrono::system_clock::time_point wall_now() const override { return std::chrono::system_clock::now(); }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::seconds later_;
    mutable std::atomic<int> readings_ = 0;
};

// Set on the run time once the launch has reported its start.
asio::awaitable<void> note_start(StartReport report, std::atomic<bool>& reported) {
    co_await report.settled_wait();
    reported = report.value().has_value();
}

class PlainLaunch : public SpawnGateTest {
protected:
    // A shell script as the game, not yet runnable: the launch makes it so.
    fs::path game(const std::string& script) {
        const fs::path path = home_.path() / "Game.exe";
        std::ofstream(path) << "#!/bin/sh\n" << script << "\n";
        ::chmod(path.c_str(), 0644);
        return path;
    }

    struct Ended {
        Outcome outcome;
        std::optional<int> started;
        std::optional<library::Crash> crash;
    };
    Ended play(const fs::path& executable, std::stop_token stop, std::chrono::seconds later = {},
               std::optional<std::uint64_t> generation = std::nullopt, std::atomic<bool>* reported = nullptr) {
        StartReport started;
        CrashReport crashed;
        if (reported) asio::co_spawn(io_, note_start(started, *reported), asio::detached);
        library::Session session = *current_;
        if (generation) session.generation = *generation;
        ProcessArguments arguments{.executable = executable,
                                   .working_dir = home_.path(),
                                   .game_id = "game_1",
                                   .executor = io_.get_executor(),
                                   .session = session,
                                   .account = service_,
                                   .stop = std::move(stop),
                                   .log_file = home_.path() / "game.log",
                                   .started = started.sender(io_.get_executor()),
                                   .crashed = crashed.sender(io_.get_executor())};
        const char* environment[] = {"PATH=/usr/bin:/bin", nullptr};
        Ended ended;
        ended.outcome = spawn_process(std::move(arguments), std::make_shared<StepClock>(later), environment);
        // The reports arrive on the run time.
        on_runtime([&]() -> asio::awaitable<void> {
            co_await started.settled_wait();
            co_await crashed.settled_wait();
            ended.started = started.value();
            ended.crash = crashed.value();
        }());
        return ended;
    }
};

TEST_F(PlainLaunch, TheGamesEndGivesTheResultAndItsCrashWithTheEarlyFlagOnTheClock) {
    struct Case {
        std::string script;
        std::chrono::seconds later;
        Outcome outcome;
        std::string status;  // empty: no crash
        bool starting;
    } cases[] = {
        {"echo fine; exit 0", std::chrono::seconds(40), std::nullopt, "", false},
        {"echo early >&2; exit 3", std::chrono::seconds(10), Problem::launch_failed, "exit code 3", true},
        {"echo late >&2; exit 3", std::chrono::seconds(40), Problem::launch_failed, "exit code 3", false},
        {"kill -SEGV $$", std::chrono::seconds(0), Problem::launch_failed, "signal 11", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const auto ended = play(game(c.script), {}, c.later);
        EXPECT_EQ(ended.outcome, c.outcome);
        EXPECT_EQ(ended.started, 0);
        if (c.status.empty()) {
            EXPECT_FALSE(ended.crash.has_value());
        } else {
            ASSERT_TRUE(ended.crash.has_value());
            EXPECT_EQ(ended.crash->status, c.status);
            EXPECT_EQ(ended.crash->starting, c.starting);
            EXPECT_EQ(ended.crash->log, home_.path() / "game.log");
        }
    }
}

TEST_F(PlainLaunch, AStopEndsTheGameWithinAPassAndNothingOfItsGroupIsLeft) {
    const fs::path marker = home_.path() / "pid";
    std::stop_source stop;
    std::atomic<bool> reported = false;
    // The stop comes once the game has written its group and the launch has
    // seen it run: a stop before that is a cancelled start.
    std::thread stopper([&] {
        testing::eventually([&] { return reported && fs::exists(marker); }, std::chrono::seconds(30));
        stop.request_stop();
    });
    const auto ended = play(game("sleep 300 & echo $$ > " + marker.string() + "; wait"), stop.get_token(), {},
                            std::nullopt, &reported);
    stopper.join();
    EXPECT_EQ(ended.outcome, std::nullopt);
    EXPECT_EQ(ended.started, 0);
    EXPECT_FALSE(ended.crash.has_value());
    std::string group;
    std::ifstream(marker) >> group;
    ASSERT_FALSE(group.empty());
    // Killed members may linger as zombies until their new parent reaps them.
    std::string left;
    for (int i = 0; i < 100; ++i) {
        left.clear();
        FILE* pipe = ::popen(("pgrep -r RSD -g " + group).c_str(), "r");
        char buffer[256];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) left.append(buffer, n);
        ::pclose(pipe);
        if (left.empty()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(left, "");
}

TEST_F(PlainLaunch, NothingStartsWithoutTheSessionOrOnceStoppedOrWithoutAProgram) {
    const fs::path marker = home_.path() / "ran";
    std::stop_source stopped;
    stopped.request_stop();
    struct Case {
        std::string name;
        fs::path executable;
        std::stop_token stop;
        std::optional<std::uint64_t> generation;
        Problem expected;
    } cases[] = {
        {"another session", game("touch " + marker.string()), {}, current_->generation + 1, Problem::sign_in_required},
        {"stopped", game("touch " + marker.string()), stopped.get_token(), std::nullopt, Problem::cancelled},
        {"no program", home_.path() / "missing.exe", {}, std::nullopt, Problem::launch_failed},
        {"a folder", home_.path(), {}, std::nullopt, Problem::launch_failed},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto ended = play(c.executable, c.stop, {}, c.generation);
        EXPECT_EQ(ended.outcome, c.expected);
        // The start report closed unsent.
        EXPECT_FALSE(ended.started.has_value());
        EXPECT_FALSE(fs::exists(marker));
    }
}

}  // namespace
}  // namespace vantor::game
