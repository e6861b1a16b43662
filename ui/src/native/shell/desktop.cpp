#include "native/shell/desktop.h"

#include <utility>

#include "framework/application.h"
#include "native/daemon_link/daemon_link.h"
#include "native/daemon_link/daemon_process.h"

namespace vantor::ui {

Desktop::Desktop() = default;
Desktop::~Desktop() = default;

bool Desktop::claim_quit() {
    std::lock_guard lock(ending_mutex_);
    if (quitting.exchange(true)) {
        quit_waiting_ = true;
        return false;
    }
    return true;
}

bool Desktop::claim_restart() {
    std::lock_guard lock(ending_mutex_);
    if (quitting.exchange(true)) return false;
    quit_waiting_ = false;
    return true;
}

bool Desktop::release_restart(bool restarting) {
    std::lock_guard lock(ending_mutex_);
    if (std::exchange(quit_waiting_, false)) return true;
    if (!restarting) quitting = false;
    return false;
}

void show_main_window(framework::Application& app) {
    app.post([&app] {
        if (auto* window = app.window("main")) {
            window->show();
            window->unminimize();
            window->focus();
        }
    });
}

void raise_main_window(framework::Application& app) {
    app.post([&app] {
        auto* window = app.window("main");
        if (!window) return;
        if (auto* desktop = app.state<Desktop>()) desktop->main_pinned = true;
        window->set_always_on_top(true);
        window->show();
        window->unminimize();
        window->focus();
    });
}

void toggle_fullscreen(framework::Window& window) { window.set_fullscreen(!window.is_fullscreen()); }

bool main_window_event(Desktop& desktop, framework::Window& window, framework::WindowEvent event) {
    if (window.label() != "main") return false;
    const bool lost_focus = event == framework::WindowEvent::focus_changed && !window.has_focus();
    if ((event == framework::WindowEvent::close_requested || lost_focus) && desktop.main_pinned.exchange(false))
        window.set_always_on_top(false);
    if (event == framework::WindowEvent::close_requested) {
        // Without a tray a hidden window would be out of reach: minimised it
        // stays in the dock, the task bar and the window switcher.
        if (desktop.tray_shown)
            window.hide();
        else
            window.minimize();
        return true;
    }
    return false;
}

void tray_shown_changed(framework::Application& app, Desktop& desktop, bool shown) {
    desktop.tray_shown = shown;
    if (shown) return;
    auto* window = app.window("main");
    if (!window || window->is_visible()) return;
    // Minimised before it maps, so it never shows over the user's windows.
    window->minimize();
    window->show();
}

}  // namespace vantor::ui
