#pragma once

// The daemon's consent presenter for a hosted game: a game's consent
// request becomes a permission prompt in front of the player, and the
// serving thread waits for the answer. The prompt ends at its deadline, and
// at once, as unavailable, when the player's session or the launch ends, so
// no prompt stays up for a player who has signed out.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include "host/core/execution.h"
#include "host/records.h"
#include "host/session_gate.h"
#include "social/consent.h"

namespace vantor::social {
class Social;
}

namespace vantor::game {

struct LaunchArguments;

// Shows the request and answers the player's decision; the game session
// says what ends the wait early.
using ConsentPrompt = std::function<boost::asio::awaitable<host::ConsentOutcome>(
    social::consent::ConsentRequest request, std::chrono::milliseconds deadline, social::consent::GameSession game)>;

struct ConsentPresenterParts {
    std::string game_id;
    // Shown in the prompt as the game's name.
    std::string launch_text;
    boost::asio::any_io_executor executor;
    host::SessionGate gate;
    std::stop_token stop;
    ConsentPrompt prompt;
    // The request_game_consent row's deadline.
    std::chrono::milliseconds deadline = std::chrono::milliseconds(60000);
};

// The host's presenter. A request of another game's identity, or one made
// after the session or the launch ended, answers unavailable without a
// prompt. Blocks the calling thread, which must not be the run time's.
host::core::ConsentPresent consent_presenter(ConsentPresenterParts parts);

// A launch's parts: its game, named in the prompt by the launch's title (by
// its id when the launch carries none), its player's session and its stop.
ConsentPresenterParts launch_consent_parts(const LaunchArguments& arguments, ConsentPrompt prompt);

// The social service's permission prompt, shown to `player_id`.
ConsentPrompt social_consent_prompt(std::shared_ptr<social::Social> social, std::string player_id);

}  // namespace vantor::game
