#pragma once

// The plain launch: a game started without a Player Host, supervised every
// 50 ms until it exits or its stop is raised, its output kept, its play
// reported.

#include "game/launcher.h"

namespace vantor::play_events {
class PlayClock;
}

namespace vantor::game {

// Blocks until the game has ended; none when it ended well or was stopped.
Outcome spawn_process(ProcessArguments arguments, const std::shared_ptr<play_events::PlayClock>& clock,
                      const char* const* environment);

}  // namespace vantor::game
