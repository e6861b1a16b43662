#pragma once

// The open web-game windows and their player: one window per game of the
// signed-in player, labelled "web-game-" and a number that only grows, the
// page's `web_games` status, the window's rules (navigation, controls
// script) and what account changes and disconnection do to the windows.
//
// The functions that take a `Games&` run under its mutex, held by the
// caller; the others lock it themselves.

#include <cstdint>
#include <expected>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/application.h"
#include "json/codec.h"
#include "native/web_game/navigation.h"

namespace vantor::auth {
struct Account;
}
namespace vantor::ui::web_game {

inline constexpr std::string_view kLabelPrefix = "web-game-";
inline constexpr std::string_view kGameClosed = "Game closed";

// Registered at start-up; one window per game of the signed-in player.
struct Games {
    std::mutex mutex;
    std::optional<std::uint64_t> account_revision;
    std::optional<std::string> player;
    std::uint64_t counter = 0;                   // the last number used in a label; never reset
    std::map<std::string, std::string> windows;  // game id -> window label
    std::optional<framework::Channel> status_channel;
};

// What the game window's page may ask of its window.
enum class WindowAction : std::uint8_t { exit_fullscreen, toggle_fullscreen, close };
const json::EnumSpec& json_enum(json::Tag<WindowAction>);

struct Reserved {
    std::string label;
    bool is_new = false;
};

enum class OpenResult : std::uint8_t { opened, failed, withdrawn };

// --- under the lock ---------------------------------------------------------

// The game's label for this player: its window's, or a new one entered in
// the map. None for another player, or when the counter is spent.
std::optional<Reserved> window_label(Games& games, std::string_view player_id, std::string_view game_id);
// Drops every entry whose window is `label`.
void forget_label(Games& games, std::string_view label);
bool is_registered(const Games& games, std::string_view player_id, std::string_view game_id, std::string_view label);
// {"playerId", "accountRevision", "games": [{"gameId", "windowId"}]}, games
// in game-id order.
json::Value status(const Games& games);
// The status as a `web_games` ConnectionStatus on the channel, if attached;
// a failed send is ignored.
void push_status(const Games& games);
// Follows an account snapshot: the labels of the windows to close (all of
// them whenever the player or the revision changes).
std::vector<std::string> follow_account(Games& games, const auth::Account& account);
// Forgets player and revision; the labels of every window.
std::vector<std::string> take_all(Games& games);

// --- pure -------------------------------------------------------------------

// Injected into every game window, in the bridge's isolated world, before
// the page's scripts: Escape, F11 and Ctrl/Meta+W as window actions.
extern const std::string_view web_game_controls_script;

// The game window's settings for this launch and label.
framework::WindowOptions window_options(const ::vantor::web_game::Launch& launch, std::string_view label);

// --- the program --------------------------------------------------------------

// Forgets the player and closes every web-game window: before each connect,
// at the end of a connection and at sign-out.
void reset(framework::Application& app);
// Takes a new status channel and pushes the current status on it.
void attach(framework::Application& app, framework::Channel channel);
// Follows the signed-in player: a new revision closes every window.
void on_account(framework::Application& app, const auth::Account& account);
// Destroys the windows of these labels, without a close request; from any
// thread (the work runs on the main thread).
void destroy_windows(framework::Application& app, std::vector<std::string> labels);
// Main thread: builds the window while the lock is held, unless the entry
// is gone meanwhile.
OpenResult open_window(framework::Application& app, const ::vantor::web_game::Launch& launch, std::string_view label);
// Main thread: destroys the game's window when `label` is still its own.
// The framework's destroy cannot fail: no error comes back today.
std::expected<void, std::string> stop_window(framework::Application& app, std::string_view player_id,
                                             std::string_view game_id, std::string_view label);
// Main thread: the game window asks for a change of itself; "Game closed"
// when its game is no longer open (the framework's window operations
// cannot fail).
std::expected<void, std::string> window_action(framework::Application& app, framework::Window& window,
                                               WindowAction action);
// True for every event of a web-game window: a close request brings "main"
// forward, the window's end drops its entry.
bool on_window_event(framework::Application& app, framework::Window& window, framework::WindowEvent event);

}  // namespace vantor::ui::web_game
