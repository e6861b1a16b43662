#pragma once

// What a launch's background tasks (the presence lease, the left search) use
// of the platform: the run time, the player's session gate, the daemon's
// shutdown signal and a sender of game calls. The sender maps the call onto
// the game's platform route.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "host/presence_lease.h"
#include "host/session_gate.h"
#include "runtime/watch.h"

namespace vantor::game {

struct GameClient {
    using Sender = std::function<boost::asio::awaitable<std::optional<host::UpstreamAnswer>>(
        host::UpstreamRequest request, std::uint32_t deadline_ms)>;

    boost::asio::any_io_executor executor;
    host::SessionGate gate;
    runtime::Watch<bool>::Receiver shutdown;
    Sender send;
    // Wall-clock milliseconds since the epoch; 1 before it.
    std::function<std::uint64_t()> now_ms;
};

// What the launcher hands each launch to build its game client from.
struct GameCalls {
    GameClient::Sender send;
};

// Milliseconds since the epoch by the system clock: 1 before it, saturating.
std::uint64_t system_now_ms();

// `unit` × `count`, the largest duration on overflow.
std::chrono::nanoseconds scaled(std::chrono::nanoseconds unit, std::uint64_t count);

// Sleeps `span` on the run time (for ever at the largest duration); ends
// early, without an error, when the task is cancelled.
boost::asio::awaitable<void> sleep_for(std::chrono::nanoseconds span);

// True once a launch's stop is raised or its sender has gone.
bool stopped(const runtime::Watch<bool>::Receiver& stop);

}  // namespace vantor::game
