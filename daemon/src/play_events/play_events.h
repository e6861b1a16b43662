#pragma once

// Play analytics of a launched game: one "launch" event once it runs, a
// "play_heartbeat" every 60 s while it runs and one "play_session" with the
// played time when it ends. The launch job's thread, which is not a thread of
// the run time, drives the tracker; each event goes out from a short task of
// its own on the run time, and nobody waits for its answer.

#include <boost/asio/any_io_executor.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vantor::auth {
class AuthService;
}

namespace vantor::play_events {

inline constexpr std::chrono::seconds kHeartbeatInterval{60};
inline constexpr std::uint64_t kMaxDurationSeconds = 86'400;

// The monotonic clock schedules heartbeats and measures the played time; the
// wall clock stamps "occurredAt".
class PlayClock {
public:
    virtual ~PlayClock() = default;
    virtual std::chrono::steady_clock::time_point now() const = 0;
    virtual std::chrono::system_clock::time_point wall_now() const = 0;
};

std::shared_ptr<PlayClock> system_play_clock();

enum class EventKind : std::uint8_t { launch, play_heartbeat, play_session };

struct PlayEvent {
    EventKind kind = EventKind::launch;
    std::uint64_t duration_seconds = 0;  // play_session only
};

// "dsk_" and 32 random bytes in URL-safe Base64 without padding: 47 characters.
std::string new_event_id();

// The event's compact JSON, its keys in ascending byte order; the launch
// event id is left out of a launch event, which carries its own as "eventId".
std::string event_body(const PlayEvent& event, std::string_view event_id, std::string_view launch_event_id,
                       std::chrono::system_clock::time_point occurred_at);

class PlayTracker;

// Sends the launch event. The events of the play are sent with the token of
// the account session of `generation` while it stands, without one otherwise;
// without an account service (which gives the API base) none is sent.
PlayTracker run_play_tracker(boost::asio::any_io_executor executor, std::shared_ptr<auth::AuthService> account,
                             std::uint64_t generation, std::string game_id,
                             std::shared_ptr<PlayClock> clock = system_play_clock());
// Called on every pass of the launch's loop: sends a heartbeat when one is
// due. Missed beats are skipped, never sent late in a burst.
void send_heartbeat_event(PlayTracker& tracker);
// How long until the next heartbeat is due, from none to one interval: the
// longest a launch's pass may wait.
std::chrono::steady_clock::duration until_heartbeat(const PlayTracker& tracker);
// At tear-down: the play-session event, unless the game ran less than 1 s.
void send_session_event(PlayTracker&& tracker);
// Builds one event of the play and spawns its sending task; returns at once.
void send_play_event(const PlayTracker& tracker, std::string event_id, const PlayEvent& event);

class PlayTracker {
public:
    PlayTracker(PlayTracker&&) noexcept = default;
    PlayTracker& operator=(PlayTracker&&) noexcept = default;

    const std::string& launch_event_id() const { return launch_event_id_; }

private:
    PlayTracker() = default;
    friend PlayTracker run_play_tracker(boost::asio::any_io_executor, std::shared_ptr<auth::AuthService>, std::uint64_t,
                                        std::string, std::shared_ptr<PlayClock>);
    friend void send_heartbeat_event(PlayTracker&);
    friend std::chrono::steady_clock::duration until_heartbeat(const PlayTracker&);
    friend void send_session_event(PlayTracker&&);
    friend void send_play_event(const PlayTracker&, std::string, const PlayEvent&);

    boost::asio::any_io_executor executor_;
    std::shared_ptr<auth::AuthService> account_;
    std::uint64_t generation_ = 0;
    std::string base_;
    std::string game_id_;
    std::string launch_event_id_;
    std::shared_ptr<PlayClock> clock_;  // none once moved from or consumed
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point next_heartbeat_;
    std::chrono::steady_clock::duration interval_ = kHeartbeatInterval;
};

}  // namespace vantor::play_events
