/*
 * Tracks which game windows belong to the signed-in player, and opens, steers and closes them.
 * window_label reserves an entry in the shared Games state, open_window builds the window only if
 * that entry still stands, and the destroyed event removes it. An account change or reset empties
 * the map first and destroys the windows afterwards. The helpers that take a Games reference do no
 * locking themselves: their caller must hold its mutex, as the functions taking the Application
 * do.
 */
#include "native/web_game/games.h"

#include <limits>

#include "auth/records.h"
#include "native/shell/desktop.h"
#include "web_game/records.h"

namespace vantor::ui::web_game {

// These names must match the action strings sent by the controls script below. The spec is built
// on the first call and shared from then on.
const json::EnumSpec& json_enum(json::Tag<WindowAction>) {
    static const json::EnumSpec spec = json::enum_spec(json::enum_names<WindowAction>({
        {WindowAction::exit_fullscreen, "exit_fullscreen"},
        {WindowAction::toggle_fullscreen, "toggle_fullscreen"},
        {WindowAction::close, "close"},
    }));
    return spec;
}

// Only trusted key presses count: a page cannot close or resize its window
// by dispatching key events of its own. The bridge is taken once, before
// any page script runs.
const std::string_view web_game_controls_script = R"JS((function () {
  'use strict';
  var bridge = window.vantorNative;
  if (!bridge) return;
  var invoke = bridge.invoke;
  window.addEventListener('keydown', function (event) {
    if (!event.isTrusted || event.repeat) return;
    var action = null;
    if (event.key === 'Escape') {
      action = 'exit_fullscreen';
    } else if (event.key === 'F11') {
      action = 'toggle_fullscreen';
      event.preventDefault();
    } else if ((event.ctrlKey || event.metaKey) && (event.key === 'w' || event.key === 'W')) {
      action = 'close';
      event.preventDefault();
    }
    if (action) invoke('desktop_web_game_window', { action: action }).catch(function () {});
  }, true);
})();
)JS";

// One label per game: asking again for a listed game returns its present label, without the flag
// that marks a new reservation. Nothing is reserved for a player other than the current one.
std::optional<Reserved> window_label(Games& games, std::string_view player_id, std::string_view game_id) {
    if (!games.player || *games.player != player_id) return std::nullopt;
    if (auto it = games.windows.find(std::string(game_id)); it != games.windows.end()) return Reserved{it->second};
    // Wrapping round would hand out earlier labels again, so the reservation is refused instead.
    if (games.counter == std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
    // The counter is not lowered when windows are taken away, so a late destroyed event for an old
    // label cannot erase a newer entry: if the old window had number 4, the next gets 5 even for
    // the same game.
    ++games.counter;
    std::string label = std::string(kLabelPrefix) + std::to_string(games.counter);
    games.windows.emplace(std::string(game_id), label);
    return Reserved{std::move(label), true};
}

// The map is keyed by game, so the label has to be searched for. One already gone erases nothing,
// which lets a destroyed event follow take_windows harmlessly.
void forget_label(Games& games, std::string_view label) {
    std::erase_if(games.windows, [&](const auto& entry) { return entry.second == label; });
}

// The label is compared as well as the game: after an account change the same game may be listed
// again under a new label, and a caller holding the old one must not match.
bool is_registered(const Games& games, std::string_view player_id, std::string_view game_id, std::string_view label) {
    if (!games.player || *games.player != player_id) return false;
    auto it = games.windows.find(std::string(game_id));
    return it != games.windows.end() && it->second == label;
}

json::Value status(const Games& games) {
    json::Array list;
    for (const auto& [game, label] : games.windows)
        list.push_back(json::Value(json::Object{{"gameId", json::Value(game)}, {"windowId", json::Value(label)}}));
    json::Object out;
    out.push_back({"playerId", games.player ? json::Value(*games.player) : json::Value(nullptr)});
    out.push_back(
        {"accountRevision", games.account_revision ? json::Value::from_u64(*games.account_revision) : json::Value()});
    out.push_back({"games", json::Value(std::move(list))});
    return json::Value(std::move(out));
}

void push_status(const Games& games) {
    if (!games.status_channel) return;
    json::Object message;
    message.push_back({"state", json::Value("web_games")});
    message.push_back({"web_games", status(games)});
    (void)games.status_channel->send(json::Value(std::move(message)));
}

namespace {

// Emptying the map before the windows are gone makes is_registered fail at once for their labels.
std::vector<std::string> take_windows(Games& games) {
    std::vector<std::string> labels;
    for (auto& [game, label] : games.windows) labels.push_back(std::move(label));
    games.windows.clear();
    return labels;
}

}  // namespace

std::vector<std::string> follow_account(Games& games, const auth::Account& account) {
    std::optional<std::string> player;
    if (account.status == auth::AccountStatus::signed_in && account.player) player = account.player->user_id;
    // A new revision alone is enough to close the games: the same player going from revision 7 to
    // 8 loses all windows. An account that is signed in but has no player counts as no player.
    if (player == games.player && games.account_revision == account.revision) return {};
    games.player = std::move(player);
    games.account_revision = account.revision;
    return take_windows(games);
}

std::vector<std::string> take_all(Games& games) {
    games.player.reset();
    // With no revision stored, the next account report counts as a change even if it repeats the
    // previous one.
    games.account_revision.reset();
    return take_windows(games);
}

framework::WindowOptions window_options(const ::vantor::web_game::Launch& launch, std::string_view label) {
    framework::WindowOptions options;
    options.view.label = std::string(label);
    options.view.url = launch.url;
    // The address is captured by value, because the handler outlives this call and `launch` is
    // only a reference.
    options.view.navigation = [launch_url = launch.url](std::string_view target) {
        return on_navigation(launch_url, target);
    };
    options.view.new_window = [] {};
    options.view.isolated_bridge = true;
    options.view.init_scripts = {{std::string(web_game_controls_script), true}};
    options.view.permissions = {.autoplay = true, .pointer_lock = true};
    options.title = launch.title;
    options.width = 1280;
    options.height = 800;
    options.fullscreen = true;
    return options;
}

void reset(framework::Application& app) {
    auto* games = app.state<Games>();
    if (!games) return;
    std::vector<std::string> labels;
    {
        std::lock_guard lock(games->mutex);
        // Taken and reported under one lock, so the status sent matches the state and no other
        // change slips in between.
        labels = take_all(*games);
        push_status(*games);
    }
    // Done after the lock is released, since on_window_event takes the same mutex when a window is
    // destroyed.
    destroy_windows(app, std::move(labels));
}

void attach(framework::Application& app, framework::Channel channel) {
    auto* games = app.state<Games>();
    if (!games) return;
    std::lock_guard lock(games->mutex);
    games->status_channel = std::move(channel);
    // A new channel gets the present state at once instead of waiting for the next change.
    push_status(*games);
}

void on_account(framework::Application& app, const auth::Account& account) {
    auto* games = app.state<Games>();
    if (!games) return;
    std::vector<std::string> labels;
    {
        std::lock_guard lock(games->mutex);
        labels = follow_account(*games, account);
        // Sent even when follow_account found nothing new.
        push_status(*games);
    }
    destroy_windows(app, std::move(labels));
}

void destroy_windows(framework::Application& app, std::vector<std::string> labels) {
    if (labels.empty()) return;
    // The labels are moved into the task and looked up only when it runs, so a window that closed
    // in the meantime is skipped. `app` is captured by reference and must still exist by then.
    app.post([&app, labels = std::move(labels)] {
        for (const auto& label : labels)
            if (auto* window = app.window(label)) window->destroy();
    });
}

OpenResult open_window(framework::Application& app, const ::vantor::web_game::Launch& launch, std::string_view label) {
    auto* games = app.state<Games>();
    if (!games) return OpenResult::withdrawn;
    // Held while the window is built: no account change or reset takes the
    // entry between the check and the build.
    std::lock_guard lock(games->mutex);
    // The account may have changed since window_label made the reservation; the entry is then gone
    // and no window is built.
    if (!is_registered(*games, launch.player_id, launch.game_id, label)) return OpenResult::withdrawn;
    // A failed build leaves the entry in the map, so the game stays listed until forget_label,
    // stop_window or an account change removes it.
    return app.create_window(window_options(launch, label)) ? OpenResult::opened : OpenResult::failed;
}

std::expected<void, std::string> stop_window(framework::Application& app, std::string_view player_id,
                                             std::string_view game_id, std::string_view label) {
    auto* games = app.state<Games>();
    if (!games) return {};
    framework::Window* window = nullptr;
    {
        std::lock_guard lock(games->mutex);
        // A request for a window that is no longer listed counts as done, so stopping twice is not
        // an error.
        if (!is_registered(*games, player_id, game_id, label)) return {};
        window = app.window(label);
        // An entry without a window, as between reservation and build, will get no destroyed
        // event, so it is removed and reported here.
        if (!window) {
            forget_label(*games, label);
            push_status(*games);
            return {};
        }
    }
    // Its entry goes with the window's destroyed event.
    window->destroy();
    return {};
}

std::expected<void, std::string> window_action(framework::Application& app, framework::Window& window,
                                               WindowAction action) {
    auto* games = app.state<Games>();
    if (!games) return std::unexpected(std::string(kGameClosed));
    {
        std::lock_guard lock(games->mutex);
        bool open = false;
        // The request brings no game id, only the window, so the labels are searched. A window
        // whose entry was already taken is refused, even if it is still on screen.
        for (const auto& [game, label] : games->windows) open = open || label == window.label();
        if (!open) return std::unexpected(std::string(kGameClosed));
    }
    switch (action) {
    case WindowAction::exit_fullscreen: window.set_fullscreen(false); break;
    case WindowAction::toggle_fullscreen: window.set_fullscreen(!window.is_fullscreen()); break;
    case WindowAction::close: window.close(); break;
    }
    return {};
}

bool on_window_event(framework::Application& app, framework::Window& window, framework::WindowEvent event) {
    if (!window.label().starts_with(kLabelPrefix)) return false;
    // The entry stays for now, because only the destroyed event means that the window is gone.
    if (event == framework::WindowEvent::close_requested) {
        show_main_window(app);
    } else if (event == framework::WindowEvent::destroyed) {
        if (auto* games = app.state<Games>()) {
            std::lock_guard lock(games->mutex);
            forget_label(*games, window.label());
            push_status(*games);
        }
    }
    // True for game windows whatever the event, including those not acted on here; false above
    // leaves other windows to the caller.
    return true;
}

}  // namespace vantor::ui::web_game
