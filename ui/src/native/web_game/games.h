#pragma once

// The open web-game windows and their player.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "framework/application.h"

namespace vantor::auth {
struct Account;
}

namespace vantor::ui::web_game {

// Registered at start-up; one window per game of the signed-in player.
struct Games {
    std::mutex mutex;
    std::optional<std::uint64_t> account_revision;
    std::optional<std::string> player;
    std::uint64_t counter = 0;                   // the last number used in a label; never reset
    std::map<std::string, std::string> windows;  // game id -> window label
    std::optional<framework::Channel> status_channel;
};

// Forgets the player and closes every web-game window: before each connect,
// at the end of a connection and at sign-out.
void reset(framework::Application& app);
// Takes a new status channel and pushes the current status on it.
void attach(framework::Application& app, framework::Channel channel);
// Follows the signed-in player: a new revision closes every window.
void on_account(framework::Application& app, const auth::Account& account);
// True for every event of a web-game window.
bool on_window_event(framework::Application& app, framework::Window& window, framework::WindowEvent event);

}  // namespace vantor::ui::web_game
