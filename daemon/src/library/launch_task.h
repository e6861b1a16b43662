#pragma once

// Launching an installed game: the release asked again (15 s at most), the
// game's parts checked, what the game needs prepared, the game handed to the
// launcher, its play time kept in the journal every 30 s, and its end
// recorded. A release that changed turns the launch into an update that
// launches the game once it is installed.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>

#include "library/records.h"
#include "library/sessions.h"
#include "runtime/watch.h"

namespace vantor::game {
class Launcher;
struct SessionRequest;
}  // namespace vantor::game
namespace vantor::host {
struct LaunchSettings;
}

namespace vantor::library {

class Library;
struct Record;
struct RunTime;

// The launch's clocks and timers: the monotonic clock with its waits, and
// the UTC time of day.
class LaunchClock {
public:
    virtual ~LaunchClock() = default;
    virtual std::chrono::steady_clock::time_point now() = 0;
    // Milliseconds since 1970-01-01 UTC.
    virtual std::int64_t utc_ms() = 0;
    // Completes at `when`; a cancelled wait ends at once.
    virtual boost::asio::awaitable<void> sleep_until(std::chrono::steady_clock::time_point when) = 0;
};
std::shared_ptr<LaunchClock> system_launch_clock();

// What launches use; a part left empty is the built-in one.
struct LaunchServices {
    std::shared_ptr<game::Launcher> launcher;
    std::shared_ptr<LaunchClock> clock;
};

// A launch's stop signal: raised on the run time, read there as a watch and
// by the launcher's thread as a token.
class LaunchStop {
public:
    void raise();
    bool raised() const { return watch_.current(); }
    const runtime::Watch<bool>& watch() const { return watch_; }
    std::stop_token token() const { return source_.get_token(); }
    // Completes once raised; a cancelled wait ends at once.
    boost::asio::awaitable<void> wait();

private:
    runtime::Watch<bool> watch_{false};
    std::stop_source source_;
};

inline constexpr std::chrono::seconds kReleaseCheckLimit{15};
inline constexpr std::chrono::seconds kPlayCheckpoint{30};

// Launch state running; the player's lastPlayed (when he has an entry) set
// to `utc_ms`; a play session from `now`, replacing any other.
void start_play_session(Record& record, RunTime& run, const std::string& player,
                        std::chrono::steady_clock::time_point now, std::int64_t utc_ms);
// Adds the whole seconds played to the player's playSeconds (saturating;
// nothing without an entry) and ends the session, or with `restart` starts
// the next one at `now`. Nothing without a session.
void finish_play_session(Record& record, RunTime& run, bool restart, std::chrono::steady_clock::time_point now);

// Whether the permissions grant the microphone: "device.microphone".
bool grants_microphone(std::span<const std::string> permissions);

// The game-session request of a hosted launch; invalid_release when the
// identifiers are refused.
std::expected<game::SessionRequest, Problem> make_launch_request(Library& library, const Session& session,
                                                                 const LaunchStop& stop,
                                                                 const host::LaunchSettings& settings,
                                                                 std::string_view game_id, std::string_view build_id);

// Prepares and launches the game of `key`, and waits until it has ended.
boost::asio::awaitable<std::optional<Problem>> prepare_and_launch(Session session, std::string key,
                                                                  std::shared_ptr<LaunchStop> stop,
                                                                  std::shared_ptr<Library> library);

// The launch task's body: the launch with the session's end forwarded to
// its stop, then the end recorded. `ended` is set in the same section that
// takes the task out of the tasks map.
boost::asio::awaitable<void> run_launch_task(Session session, std::string key, runtime::Watch<bool>::Receiver stop,
                                             std::shared_ptr<Library> library, std::shared_ptr<bool> ended);

}  // namespace vantor::library
