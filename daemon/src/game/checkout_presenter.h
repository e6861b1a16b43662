#pragma once

// The daemon's checkout screen in a launched game's host: the checkout
// store's presenter for this game, whose prompt is answered on the game's
// own platform connection under the player's session, each answer taken
// only while that session still stands. It shows nothing until the game's
// player-event stream is first ready and activates it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "auth/game/player_session.h"
#include "host/core/presenters.h"

namespace vantor::game_checkout {
class Store;
}

namespace vantor::game {

struct LaunchCheckout {
    std::shared_ptr<host::core::CheckoutPresenter> presenter;
    // Run when the game's player-event stream is first ready.
    std::function<void()> activate;
    // Given the launched game's process id once it runs, for the prompt.
    std::function<void(std::uint32_t)> game_started;
};

// None when the daemon runs no checkout store or the launch has no account.
std::optional<LaunchCheckout> launch_checkout(const auth::game::PlayerSession& session,
                                              std::shared_ptr<game_checkout::Store> store);

}  // namespace vantor::game
