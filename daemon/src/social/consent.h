#pragma once

// A running game's permission prompts: the wait for the player's answer,
// the player's decision written to the build's permission record, and the
// microphone switch of an installed game.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/records.h"
#include "host/session_gate.h"
#include "protocol/response.h"
#include "runtime/watch.h"
#include "social/records.h"
#include "social/wire.h"

namespace vantor::social {
class Social;
struct SocialHandle;
}  // namespace vantor::social

namespace vantor::social::consent {

struct ConsentRequest {
    wire::GameIdentity identity{};
    std::string game_name{};
    std::vector<std::string> permissions{};
};

// What ends a game's wait early besides its deadline: the caller's stop
// signal (none: never) and the game's player-session gate.
struct GameSession {
    std::optional<runtime::Watch<bool>::Receiver> stop{};
    host::SessionGate gate{"game"};
};

// Finishes once the game's stop signal is raised or its gate is closed.
boost::asio::awaitable<void> until_game_ends(GameSession game);

// The game's answer: the stop signal or a closed gate first is
// unavailable, the deadline first is dismissed.
boost::asio::awaitable<host::ConsentOutcome> consent_task(std::shared_ptr<Social> social, std::string player_id,
                                                          ConsentRequest request, std::chrono::milliseconds deadline,
                                                          GameSession game);

boost::asio::awaitable<std::expected<Reply, Problem>> decide_consent(const SocialHandle& handle,
                                                                     const action::DecideConsent& action);
boost::asio::awaitable<std::expected<Reply, Problem>> game_microphone(const SocialHandle& handle,
                                                                      const action::GameMicrophone& action);
boost::asio::awaitable<std::expected<Reply, Problem>> set_game_microphone(const SocialHandle& handle,
                                                                          const action::SetGameMicrophone& action);

// The pending prompt of that id, if it is still there, is answered and
// withdrawn.
void answer_prompt(Social& social, const std::string& request_id, host::ConsentOutcome outcome);
// Whatever prompt is pending is answered unavailable and withdrawn: the
// social session it was shown in has ended or changed.
void cancel_pending_prompt(Social& social);
void set_prompt_problem(Social& social, const std::string& request_id, Problem problem);
void clear_prompt(Social& social, const std::string& request_id);

// The installed build of the player's public copy of the game, from the
// library's snapshot; none for another player's snapshot or nothing
// installed.
std::optional<wire::GameIdentity> installed_game_identity(const protocol::Response& library, std::string_view player_id,
                                                          std::string_view game_id);

// The three consent actions; none for any other.
boost::asio::awaitable<std::optional<std::expected<Reply, Problem>>> dispatch(const SocialHandle& handle,
                                                                              const Action& action);

}  // namespace vantor::social::consent
