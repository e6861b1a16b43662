#pragma once

// The threads that watch a game's connection while someone else uses it: the
// request watchdog, which closes the connection when the launch is stopped
// before the request is done, and the player-events thread with its own stop
// and watchdog.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "game/transport.h"
#include "host/player_host.h"

namespace vantor::game {

// Lives for one request: a stop of the launch while it lives closes the
// connection, so that the handler blocked on it returns at once. It runs on
// the stopping thread, so a request costs no thread of its own.
class RequestWatchdog {
public:
    RequestWatchdog(std::stop_token launch_stop, transport::Connection connection);
    RequestWatchdog(const RequestWatchdog&) = delete;
    RequestWatchdog& operator=(const RequestWatchdog&) = delete;

private:
    struct Close {
        transport::Connection connection;
        void operator()() const { transport::close(connection); }
    };
    // Its destructor waits for a close under way on another thread.
    std::stop_callback<Close> close_;
};

// The player-events stream of one GET /v1/events, on a thread of its own.
// Dropping the handle stops the stream and joins its thread. `ended` is
// called on that thread once it has stopped, however it stopped.
class PlayerEventsThread {
public:
    PlayerEventsThread(std::shared_ptr<host::PlayerHost> host, transport::Connection connection,
                       host::EventStreamAsk ask, std::string game_id, std::stop_token launch_stop,
                       std::function<void()> ended = {});
    PlayerEventsThread(const PlayerEventsThread&) = delete;
    PlayerEventsThread& operator=(const PlayerEventsThread&) = delete;
    ~PlayerEventsThread();

    void stop() { stop_.request_stop(); }

private:
    friend bool player_events_stopped(const PlayerEventsThread* handle);
    std::stop_source stop_;
    std::shared_ptr<int> alive_;  // the thread holds a second reference until it ends
    std::thread thread_;
};

// True once the stream's stop is set or its thread has ended; a missing
// handle counts as stopped.
bool player_events_stopped(const PlayerEventsThread* handle);

}  // namespace vantor::game
