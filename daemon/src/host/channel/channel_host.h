#pragma once

// A Player Host made of the bounded reader and the channel's router over a
// core: what the game launch holds for a game that talks to its host.

#include <memory>

#include "host/channel/router.h"
#include "host/player_host.h"
#include "host/session_gate.h"

namespace vantor::host::channel {

std::unique_ptr<PlayerHost> channel_player_host(SessionGate gate, std::shared_ptr<Core> core, GameBinding binding);

}  // namespace vantor::host::channel
