#pragma once

// The launcher of this daemon: games started as processes of their own and
// supervised until they end, executables found in store downloads, program
// targets resolved, sandbox files written.

#include <memory>

#include "game/hosted_launch.h"
#include "game/launcher.h"

namespace vantor::play_events {
class PlayClock;
}

namespace vantor::game {

struct LauncherOptions {
    // None: the system clocks.
    std::shared_ptr<play_events::PlayClock> clock;
    // The environment the allowed variables are taken from; none: the daemon's own.
    const char* const* environment = nullptr;
    // The game's Player Host; none: a host that answers nothing.
    HostFactory host;
    // The presence lease's and the left search's calls; none: each launch's
    // through the route gate and the player session, as its host's.
    std::shared_ptr<GameCalls> calls;
};

std::shared_ptr<Launcher> system_launcher(LauncherOptions options = {});

}  // namespace vantor::game
