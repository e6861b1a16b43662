#pragma once

// A game's process started under the player's account session and waited
// for until its program runs: the start shared by the plain and the hosted
// launch.

#include <boost/asio/any_io_executor.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <stop_token>

#include "game/process.h"

namespace vantor::auth {
class AuthService;
}
namespace vantor::library {
enum class Problem : std::uint8_t;
}
namespace vantor::play_events {
class PlayTracker;
}

namespace vantor::game {

// Blocking. Starts `command` as a game that ends with the daemon, under the
// session's lock (see spawn_gate.h), then waits outside that lock for its
// program to run, asking `stopped` between short waits: the running process,
// or sign_in_required, cancelled, launch_failed or app_update_required (the
// job's first process, a part of this program, could not run).
std::expected<Process, library::Problem> start_under_session(std::shared_ptr<auth::AuthService> account,
                                                             std::uint64_t generation,
                                                             const boost::asio::any_io_executor& executor,
                                                             std::stop_token stop, const ProcessCommand& command,
                                                             const std::function<bool()>& stopped);

// The longest a launch's pass waits while nothing ends it early (the
// game's end, a stop, a request): until the tracker's next heartbeat and
// the next look at a game without a namespace, and a minute at most.
std::chrono::milliseconds pass_wait(const play_events::PlayTracker* tracker, const Process& process);

}  // namespace vantor::game
