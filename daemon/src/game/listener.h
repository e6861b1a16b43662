#pragma once

// The accept thread of a game's socket: it takes the game's connections,
// holds at most 16 in progress, and reads each into the launch's queue on one
// of its "game-request" readers, which it starts as they are needed (never
// more than 16) and keeps for the next connections.

#include <sys/types.h>

#include <memory>
#include <string_view>

#include "game/endpoint.h"

namespace vantor::game::listener {

inline constexpr std::uint32_t kInProgressLimit = 16;

// "status", "events", "contract", "bootstrap", the operation name of
// "/v1/op/{1 to 64 of a-z 0-9 _}", else "other"; the query is ignored.
std::string_view route_label(std::string_view path);

// Runs until the stop flag is set or accepting fails for good; then closes
// every connection still being read, joins its readers, and removes the
// socket file.
void accept_loop(GamePipe pipe, pid_t child, std::shared_ptr<endpoint::Shared> shared,
                 std::shared_ptr<host::PlayerHost> host);

}  // namespace vantor::game::listener
