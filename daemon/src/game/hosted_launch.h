#pragma once

// The hosted launch: a game started with its own Player Host on a private
// socket, whose requests this thread serves one at a time until the game
// ends, the player signs out or the launch is stopped.

#include <functional>
#include <memory>

#include "game/launcher.h"
#include "host/player_host.h"

namespace vantor::play_events {
class PlayClock;
}

namespace vantor::game {

// The sender of a launch's background calls (see game_client.h).
struct GameCalls;

// Builds the game's host; invalid_release when its bootstrap is refused.
using HostFactory =
    std::function<std::expected<std::shared_ptr<host::PlayerHost>, Problem>(const LaunchArguments& arguments)>;

struct HostedOptions {
    HostFactory make_host;
    std::shared_ptr<play_events::PlayClock> clock;
    const char* const* environment = nullptr;
    // The presence lease's and the left search's platform calls; none: every
    // call goes unanswered.
    std::shared_ptr<GameCalls> calls;
};

// Blocks until the game has ended and everything of the launch is torn down
// but the settling of a search the game left behind, which goes on by
// itself; none when it ended well or was stopped. Only a "public" release's
// plays are reported to the store.
Outcome launch_hosted(LaunchArguments arguments, const HostedOptions& options);

}  // namespace vantor::game
