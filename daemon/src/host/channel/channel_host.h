#pragma once

// A Player Host made of the bounded reader and the channel's router over a
// core: what the game launch holds for a game that talks to its host.

#include <functional>
#include <memory>

#include "host/channel/router.h"
#include "host/player_host.h"
#include "host/session_gate.h"

namespace vantor::host::channel {

// The body of a GET /v1/events stream; without one the stream ends at once
// with "login".
using EventStreamRunner = std::function<std::optional<std::string>(const game::transport::Connection& connection,
                                                                   const EventStreamAsk& ask, std::stop_token stop)>;

// Told the launched game's process id once the process runs.
using GameStarted = std::function<void(std::uint32_t pid)>;

std::unique_ptr<PlayerHost> channel_player_host(SessionGate gate, std::shared_ptr<Core> core, GameBinding binding,
                                                EventStreamRunner events = {}, GameStarted started = {});

}  // namespace vantor::host::channel
