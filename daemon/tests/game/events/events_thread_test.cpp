// The player-events thread around a stream: its one closed line (also for a
// panic), the game's connection closed after it, and nothing logged when the
// stream is stopped while it waits.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "auth/game/player_session.h"
#include "diagnostics/log.h"
#include "game/events/stream.h"
#include "game/watchdog.h"
#include "tests/support/eventually.h"

namespace vantor::game {
namespace {

using namespace std::chrono_literals;

// Events are written on whichever thread logs them while the test thread reads the lines, so both
// sides hold the mutex.
struct Captured {
    std::mutex mutex;
    std::vector<std::string> lines;  // "message stage code" of the events target
};
// One instance serves the whole process, because the receiver itself is handed over to
// install_receiver and can't be asked afterwards. Nothing clears the lines between cases, so each
// case needs a game id of its own.
Captured& captured() {
    static Captured instance;
    return instance;
}

class Capture final : public diagnostics::Receiver {
public:
    bool enabled(diagnostics::Level, std::string_view) const override { return true; }
    void write(const diagnostics::Event& event) override {
        if (event.target != "vantor_desktop_daemon::game::events") return;
        std::string line(event.message);
        // Fields are appended in the order the event holds them, not sorted, so the expected lines
        // also fix that order: game, then stage, then code.
        for (const auto& field : event.fields)
            if (field.name == "stage" || field.name == "code" || field.name == "game")
                line += " " + std::string(field.name) + "=" + std::string(field.value.text);
        std::lock_guard lock(captured().mutex);
        captured().lines.push_back(std::move(line));
    }
};

// What the stream does: end with a stage, panic, or wait for its stop.
class StreamHost final : public host::PlayerHost {
public:
    enum class Mode { stage, panic, wait };
    explicit StreamHost(Mode mode) : mode_(mode) {}
    std::optional<host::HostRequest> read_request(const transport::Connection&,
                                                  std::chrono::steady_clock::time_point) override {
        return std::nullopt;
    }
    host::RouteOutcome handle_request(transport::CountingWriter&, const host::HostRequest&) override { return {}; }
    void answer_analytics(const transport::Connection&, const host::HostRequest&) override {}
    std::optional<std::string> run_event_stream(const transport::Connection&, const host::EventStreamAsk&,
                                                std::stop_token stop) override {
        if (mode_ == Mode::panic) throw std::runtime_error("stream fault");
        if (mode_ == Mode::stage) return "upstream_closed";
        // Set before the wait has really begun. A stop that arrives in between is still seen,
        // since the wait below checks the token before it sleeps.
        waiting = true;
        std::mutex mutex;
        std::condition_variable changed;
        // Registered before the lock is taken: if the stop was already requested, the constructor
        // runs the callback on this thread, and it would block for good on a mutex this thread
        // held.
        std::stop_callback wake(stop, [&] {
            // Without this lock the notification could fall between the waiter's check of the
            // token and its sleep, and be lost.
            std::lock_guard inner(mutex);
            changed.notify_all();
        });
        // Declared after the callback so that it is released first. The callback's destructor
        // waits for a run in progress on another thread, and that run needs the mutex.
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return stop.stop_requested(); });
        // A stopped stream has no stage to report, unlike the two modes above.
        return std::nullopt;
    }
    std::optional<host::SearchTicket> pending_search_ticket() override { return std::nullopt; }
    bool analytics_lane_fits() const override { return false; }
    bool matchmaking() const override { return false; }
    void shutdown() override {}

    // Set once the stream has begun to wait.
    std::atomic<bool> waiting = false;

private:
    Mode mode_;
};

struct Pair {
    transport::Connection daemon_side;
    int game_side = -1;
    ~Pair() { ::close(game_side); }
};
Pair socket_pair() {
    int fds[2];
    // EXPECT rather than ASSERT, because a function that returns a value cannot use the ASSERT
    // macros.
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    Pair pair;
    pair.daemon_side = transport::Connection::from_socket(platform::UniqueFd(fds[0])).value();
    pair.game_side = fds[1];
    return pair;
}

// Copies the matching lines out under the lock. The match is on a substring, so no game id may be
// the beginning of another: "g_stage" would also pick up the lines of "g_stage2".
std::vector<std::string> lines_of(const std::string& game) {
    std::lock_guard lock(captured().mutex);
    std::vector<std::string> out;
    for (const auto& line : captured().lines)
        if (line.find("game=" + game) != std::string::npos) out.push_back(line);
    return out;
}

TEST(PlayerEventsThread, AStageOrAPanicIsLoggedOnceAndTheGamesConnectionCloses) {
    diagnostics::install_receiver(std::make_unique<Capture>());
    const struct {
        StreamHost::Mode mode;
        std::string game, line;
    } cases[] = {
        {StreamHost::Mode::stage, "g_stage",
         "player_events_closed game=g_stage stage=upstream_closed code=unavailable"},
        {StreamHost::Mode::panic, "g_panic",
         "player_events_closed game=g_panic stage=transport_panic code=unavailable"},
    };
    for (const auto& c : cases) {
        auto pair = socket_pair();
        std::stop_source launch;
        {
            PlayerEventsThread thread(std::make_shared<StreamHost>(c.mode), pair.daemon_side, {}, c.game,
                                      launch.get_token());
            // Polls for up to 2000 times 5 ms, about 10 s, so that the stream ends by itself
            // before the thread object is destroyed and the line can't come from a stop.
            for (int i = 0; i < 2000 && !player_events_stopped(&thread); ++i) std::this_thread::sleep_for(5ms);
            EXPECT_TRUE(player_events_stopped(&thread));
        }
        // The whole vector is compared, so a second line for the same game fails as a missing one
        // does.
        EXPECT_EQ(lines_of(c.game), std::vector<std::string>{c.line});
        char byte = 0;
        // A read of 0 is the end of the stream. A byte sent before the close would give 1 instead.
        EXPECT_EQ(::read(pair.game_side, &byte, 1), 0) << "the game's connection is still open";
    }
}

// Covers both ways a stop can reach the stream: through the launch's token and through the
// thread's own stop().
TEST(PlayerEventsThread, AStopWhileTheStreamWaitsLogsNothing) {
    diagnostics::install_receiver(std::make_unique<Capture>());
    for (const bool by_launch : {false, true}) {
        const std::string game = by_launch ? "g_launch_stop" : "g_stream_stop";
        auto pair = socket_pair();
        std::stop_source launch;
        {
            auto host = std::make_shared<StreamHost>(StreamHost::Mode::wait);
            PlayerEventsThread thread(host, pair.daemon_side, {}, game, launch.get_token());
            // The stop must land while the stream runs. Without this wait it could come before the
            // stream was entered, and the test would prove nothing about a waiting one.
            ASSERT_TRUE(testing::eventually([&] { return host->waiting.load(); }));
            EXPECT_FALSE(player_events_stopped(&thread));
            if (by_launch)
                launch.request_stop();
            else
                thread.stop();
        }
        EXPECT_TRUE(lines_of(game).empty());
        char byte = 0;
        EXPECT_EQ(::read(pair.game_side, &byte, 1), 0);
    }
}

// Before the stream writes anything: a closed session gate ends it with
// "login", a gate whose player no feed can take with "scope"; the game reads
// nothing.
TEST(PlayerEventsStart, AClosedGateIsLoginAndAPlayerWithoutAnIdIsScope) {
    host::SessionGate closed = host::SessionGate::for_player("usr_1", "Player").value();
    // Closed before the gate is copied into the pairs below.
    closed.close();
    const host::SessionGate nobody("Player");
    for (const auto& [gate, stage] : {std::pair{closed, "login"}, std::pair{nobody, "scope"}}) {
        // A new context for each pass, since one whose run() has finished stays stopped until it
        // is restarted.
        boost::asio::io_context io;
        runtime::Watch<bool> ended(false);
        const auth::game::PlayerSession session{io.get_executor(), gate,     ended.subscribe(), 1, std::nullopt,
                                                std::nullopt,      "game_1", nullptr,           {}};
        auto pair = socket_pair();
        auto label = boost::asio::co_spawn(
            io, events::run_player_events(session, pair.daemon_side, "game_1", {}, events::Deadlines{}),
            boost::asio::use_future);
        // Returns once the coroutine has ended, so the get() below has its result ready and cannot
        // block.
        io.run();
        EXPECT_EQ(label.get(), stage);
        // No PlayerEventsThread surrounds the stream here, so the test closes the connection
        // itself. Bytes written earlier would still be read first, so the 0 below shows that none
        // were.
        transport::close(pair.daemon_side);
        char byte = 0;
        EXPECT_EQ(::read(pair.game_side, &byte, 1), 0) << stage;
    }
}

}  // namespace
}  // namespace vantor::game
