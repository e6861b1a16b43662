#pragma once

// The core a launched game's host runs on while the operation families are
// not built: status and contract are real, an unknown operation or a body
// past its row's limit is refused as the decoder refuses them, and every
// known operation answers 503 "upstream_unavailable".

#include <memory>

#include "host/channel/router.h"
#include "host/player_host.h"
#include "host/session_gate.h"

namespace vantor::host::core {

std::shared_ptr<channel::Core> launch_core(SessionGate gate, GameBinding binding);

// The status record: interface version, lifecycle, matchmaking and replay
// state, and every operation's counters (all 0 here).
json::Value host_status(bool closed);

}  // namespace vantor::host::core
