#include "native/startup/commands.h"

#include <chrono>
#include <future>

#include "desktop_dir/desktop_dir.h"
#include "framework/application.h"
#include "framework/notifications.h"
#include "framework/opener.h"
#include "json/codec.h"
#include "native/daemon_link/daemon_link.h"
#include "native/destinations/destinations.h"
#include "native/integration/integration.h"
#include "native/links/links.h"
#include "native/quit/quit.h"
#include "native/runtime/runtime.h"
#include "native/shell/desktop.h"
#include "native/web_game/games.h"
#include "protocol/response.h"
#include "social/records.h"

namespace vantor::ui {

namespace {

json::Value link_value(const environment::Link& link) {
    auto value = json::parse_content(json::to_json(link));
    return value ? std::move(*value) : json::Value(nullptr);
}

integration::Notify notifier() {
    static framework::Notifications notifications("Vantor Games");
    return [](std::string_view title, std::string_view body) { (void)notifications.show(title, body); };
}

std::optional<std::vector<social::Notice>> fetch_notices(const std::string& player) {
    auto dir = desktop_dir::default_desktop_dir();
    if (!dir) return std::nullopt;
    protocol::command::Social command{player, social::action::Notifications{}};
    auto answer = client::request_with_deadline(protocol::Command(std::move(command)), *dir);
    if (!answer) return std::nullopt;
    const auto* reply = std::get_if<protocol::response::SocialReply>(&*answer);
    if (!reply) return std::nullopt;
    const auto* notices = std::get_if<social::reply::Notifications>(&reply->reply);
    if (!notices) return std::nullopt;
    return notices->items;
}

// Asked on the main thread; no answer within a second counts as not focused.
bool main_focused(framework::Application& app) {
    auto answer = std::make_shared<std::promise<bool>>();
    auto result = answer->get_future();
    app.post([&app, answer] {
        auto* window = app.window("main");
        answer->set_value(window && window->has_focus());
    });
    return result.wait_for(std::chrono::seconds(1)) == std::future_status::ready && result.get();
}

void connect(framework::Application& app, Desktop& desktop, framework::Invocation& invocation) {
    auto channel = invocation.channel("onStatus");
    if (!channel) {
        invocation.responder.reject(json::Value("invalid args: onStatus"));
        return;
    }
    LinkHooks hooks;
    hooks.send_status = [channel = *channel](const json::Value& status) { return channel.send(status); };
    hooks.emit_link = [&app, &desktop](const environment::Link& link) { emit_link(app, desktop, link); };
    hooks.show_main = [&app] { show_main_window(app); };
    if (auto* states = app.state<integration::Integration>()) {
        hooks.on_library = [states](const library::Snapshot& snapshot) { states->note_library(snapshot, notifier()); };
        hooks.on_social = [&app, states](const social::Snapshot& snapshot) {
            if (!states->note_social(snapshot)) return;
            runtime::spawn_blocking([&app, states, player = snapshot.player_id] {
                states->notify_social(player, {fetch_notices, [&app] { return main_focused(app); }}, notifier());
            });
        };
    }
    hooks.raise_main = [&app] { raise_main_window(app); };
    // The game windows belong to one connection and its signed-in player.
    hooks.on_connect = [&app, channel = *channel] {
        web_game::reset(app);
        web_game::attach(app, channel);
    };
    hooks.on_account = [&app](const auth::Account& account) { web_game::on_account(app, account); };
    hooks.on_disconnected = [&app] { web_game::reset(app); };
    runtime::spawn_blocking([&desktop, hooks = std::move(hooks), responder = invocation.responder]() mutable {
        if (auto failure = connect_helper(desktop, std::move(hooks)))
            responder.reject(json::Value(std::move(*failure)));
        else
            responder.resolve(json::Value(nullptr));
    });
}

}  // namespace

bool dispatch_command(framework::Application& app, Desktop& desktop, framework::Invocation& invocation) {
    const auto& command = invocation.command;
    auto& responder = invocation.responder;
    if (command == "desktop_connect") {
        connect(app, desktop, invocation);
    } else if (command == "desktop_take_link") {
        auto link = take_pending_link(desktop);
        responder.resolve(link ? link_value(*link) : json::Value(nullptr));
    } else if (command == "desktop_quit_shown") {
        // Raised to the current request, never lowered.
        const auto requested = desktop.quit_requested.load();
        auto shown = desktop.quit_shown.load();
        while (shown < requested && !desktop.quit_shown.compare_exchange_weak(shown, requested)) {
        }
        responder.resolve(json::Value(nullptr));
    } else if (command == "desktop_quit") {
        runtime::spawn_blocking([&app, responder] {
            quit_sequence(app);
            responder.resolve(json::Value(nullptr));
        });
    } else if (command == "desktop_set_theme") {
        auto* window = app.window(invocation.window_label);
        const auto* theme = invocation.args.find("theme");
        const auto* background = invocation.args.find("background");
        if (!window || !background || background->kind() != json::Kind::string ||
            (theme && !theme->is_null() && theme->kind() != json::Kind::string)) {
            responder.reject(json::Value("invalid args"));
            return true;
        }
        std::optional<std::string> name;
        if (theme && !theme->is_null()) name = theme->as_string();
        if (auto failure = set_window_theme(*window, name, background->as_string()))
            responder.reject(json::Value(std::move(*failure)));
        else
            responder.resolve(json::Value(nullptr));
    } else if (command == "desktop_open_website") {
        // Addresses of the two remix agents' own schemes are opened too.
        static const framework::Opener opener({"mailto:*", "http://*", "https://*", "codex:*", "claude:*"});
        const auto* destination = invocation.args.find("destination");
        auto opened = open_destination(destination ? *destination : json::Value(nullptr),
                                       [](std::string_view url) { return opener.open_url(url); });
        if (opened)
            responder.resolve(json::Value(nullptr));
        else
            responder.reject(opened.error());
    } else if (command == "desktop_game_link") {
        const auto* game = invocation.args.find("game");
        auto url = game_link_url(game && game->kind() == json::Kind::string ? game->as_string() : std::string());
        if (url)
            responder.resolve(json::Value(std::move(*url)));
        else
            responder.reject(json::Value(std::move(url.error())));
    } else if (command == "desktop_toggle_fullscreen") {
        auto* window = app.window(invocation.window_label);
        if (!window) {
            responder.reject(json::Value("Window closed"));
            return true;
        }
        toggle_fullscreen(*window);
        responder.resolve(json::Value(nullptr));
    } else {
        return false;
    }
    return true;
}

}  // namespace vantor::ui
