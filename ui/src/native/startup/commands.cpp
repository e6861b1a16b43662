#include "native/startup/commands.h"

#include <thread>

#include "framework/application.h"
#include "json/codec.h"
#include "native/daemon_link/daemon_link.h"
#include "native/links/links.h"
#include "native/quit/quit.h"
#include "native/shell/desktop.h"

namespace vantor::ui {

namespace {

json::Value link_value(const environment::Link& link) {
    auto value = json::parse_content(json::to_json(link));
    return value ? std::move(*value) : json::Value(nullptr);
}

void connect(framework::Application& app, Desktop& desktop, framework::Invocation& invocation) {
    auto channel = invocation.channel("onStatus");
    if (!channel) {
        invocation.responder.reject(json::Value("invalid args: onStatus"));
        return;
    }
    LinkHooks hooks;
    hooks.send_status = [channel = *channel](const json::Value& status) {
        channel.send(status);
        return true;
    };
    hooks.emit_link = [&app, &desktop](const environment::Link& link) { emit_link(app, desktop, link); };
    hooks.show_main = [&app] { show_main_window(app); };
    hooks.raise_main = [&app] { raise_main_window(app); };
    std::thread([&desktop, hooks = std::move(hooks), responder = invocation.responder]() mutable {
        if (auto failure = connect_helper(desktop, std::move(hooks)))
            responder.reject(json::Value(std::move(*failure)));
        else
            responder.resolve(json::Value(nullptr));
    }).detach();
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
        quit_sequence(app);
        responder.resolve(json::Value(nullptr));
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
