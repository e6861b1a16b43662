// The web-game commands: a game's window opened from the daemon's launch
// (or the open one brought forward), stopped, and the game window's own
// requests of itself. Window work runs on the main thread; the `Games` lock
// is never held across the daemon's request.

#include "game_page/records.h"
#include "native/commands/bodies.h"
#include "native/commands/call.h"
#include "native/web_game/games.h"
#include "web_game/records.h"

namespace vantor::ui::commands::bodies {

namespace {

constexpr std::string_view kSignInRequired = "sign_in_required";

// The launch asked of the daemon and its window opened: the problem code
// when that fails.
std::optional<std::string> launch(const Call& call, const std::string& player, const std::string& game,
                                  const std::string& label) {
    auto dir = call.context.data_dir();
    if (!dir) return std::string(kUnavailable);
    auto outcome = daemon_exchange(protocol::Command(protocol::command::WebGame{player, game}), *dir);
    if (!outcome) return std::string(kUnavailable);
    if (auto code = rejected_problem<protocol::response::GamePageRejected>()(*outcome)) return code;
    auto* answer = std::get_if<protocol::response::WebGame>(&*outcome);
    if (!answer) return std::string(kUnavailable);
    if (auto problem = web_game::launch_problem(answer->launch, player, game)) return std::string(*problem);
    auto& app = *call.context.app;
    const auto opened = on_main<web_game::OpenResult>(
        call, [&app, launch = answer->launch, label] { return web_game::open_window(app, launch, label); });
    switch (opened) {
    case web_game::OpenResult::opened: return std::nullopt;
    // The player changed, or the game was stopped, while the launch came.
    case web_game::OpenResult::withdrawn: return std::string(kSignInRequired);
    case web_game::OpenResult::failed: break;
    }
    return std::string(kUnavailable);
}

}  // namespace

void play_web_game(Call& call) {
    std::string player, game;
    if (!read(call, "playerId", player) || !read(call, "gameId", game)) return;
    auto& app = *call.context.app;
    auto* games = app.state<web_game::Games>();
    std::optional<web_game::Reserved> reserved;
    if (games) {
        std::lock_guard lock(games->mutex);
        reserved = web_game::window_label(*games, player, game);
        if (reserved && reserved->is_new) web_game::push_status(*games);
    }
    if (!reserved) return call.fail(kSignInRequired);
    if (!reserved->is_new) {
        // A window still being opened is left alone.
        on_main<bool>(call, [&app, label = reserved->label] {
            if (auto* window = app.window(label)) {
                window->show();
                window->focus();
            }
            return true;
        });
        return call.resolve(nullptr);
    }
    auto problem = launch(call, player, game, reserved->label);
    if (!problem) return call.resolve(nullptr);
    {
        std::lock_guard lock(games->mutex);
        web_game::forget_label(*games, reserved->label);
        web_game::push_status(*games);
    }
    call.fail(*problem);
}

void stop_web_game(Call& call) {
    std::string player, game, window;
    if (!read(call, "playerId", player) || !read(call, "gameId", game) || !read(call, "windowId", window)) return;
    auto& app = *call.context.app;
    auto stopped = on_main<std::expected<void, std::string>>(
        call, [&app, player, game, window] { return web_game::stop_window(app, player, game, window); });
    if (!stopped) return call.fail(stopped.error());
    call.resolve(nullptr);
}

// Synchronous: runs on the main thread, in the calling game window.
void web_game_window(Call& call) {
    web_game::WindowAction action{};
    if (!read(call, "action", action)) return;
    auto* window = call.window();
    if (!window) return call.fail(web_game::kGameClosed);
    auto done = web_game::window_action(*call.context.app, *window, action);
    if (!done) return call.fail(done.error());
    call.resolve(nullptr);
}

}  // namespace vantor::ui::commands::bodies
