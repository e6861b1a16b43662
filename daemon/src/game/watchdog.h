#pragma once

// The threads that watch a game's connection while someone else uses it: the
// request watchdog, which closes the connection when the launch is stopped
// before the request is done, and the player-events thread with its own stop
// and watchdog.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "game/transport.h"
#include "host/player_host.h"

namespace vantor::game {

// Lives for one request; its destructor tells it the request is done and joins it.
class RequestWatchdog {
public:
    RequestWatchdog(std::stop_token launch_stop, transport::Connection connection);
    RequestWatchdog(const RequestWatchdog&) = delete;
    RequestWatchdog& operator=(const RequestWatchdog&) = delete;
    ~RequestWatchdog();

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
    };
    std::shared_ptr<State> state_;
    std::thread thread_;
};

// The player-events stream of one GET /v1/events, on a thread of its own.
// Dropping the handle stops the stream and joins its thread.
class PlayerEventsThread {
public:
    PlayerEventsThread(std::shared_ptr<host::PlayerHost> host, transport::Connection connection,
                       host::EventStreamAsk ask, std::string game_id, std::stop_token launch_stop);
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
