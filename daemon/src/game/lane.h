#pragma once

// The analytics lane of a hosted launch: one worker with one waiting place,
// so that a slow analytics upload never holds up the game's other requests.
// The worker is joined when the lane is dropped.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "game/transport.h"
#include "host/player_host.h"
#include "host/session_gate.h"

namespace vantor::game {

class AnalyticsLane {
public:
    AnalyticsLane(std::shared_ptr<host::PlayerHost> host, host::SessionGate gate);
    AnalyticsLane(const AnalyticsLane&) = delete;
    AnalyticsLane& operator=(const AnalyticsLane&) = delete;
    // Closes the connection of a request still waiting, lets the worker
    // finish the one it holds, and joins it.
    ~AnalyticsLane();

    // Without waiting: the request is the lane's, or, with one already
    // waiting, answered 429 "capacity_exceeded" and closed.
    void submit(transport::Connection connection, host::HostRequest request);

private:
    struct Item {
        transport::Connection connection;
        host::HostRequest request;
    };
    void work();

    std::shared_ptr<host::PlayerHost> host_;
    host::SessionGate gate_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Item> waiting_;
    bool closed_ = false;
    std::thread worker_;
};

}  // namespace vantor::game
