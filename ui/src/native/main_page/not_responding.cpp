#include "native/main_page/not_responding.h"

#include "framework/application.h"
#include "framework/dialogs.h"
#include "native/quit/quit.h"
#include "native/runtime/runtime.h"
#include "native/shell/desktop.h"

namespace vantor::ui {

namespace {

constexpr const char* kQuit = "Quit";
constexpr const char* kReload = "Reload window";
constexpr const char* kCancel = "Cancel";

void quit(framework::Application& app) {
    runtime::spawn_blocking([&app] { quit_sequence(app); });
}

// Loaded as the view's own load: the page comes back where the player was,
// and a page that had died may die again in time.
void reload(framework::Application& app) {
    if (auto* view = app.web_view("main")) view->load_again_for_player();
}

// Once while the page stays lost: shown again, it would take the focus back
// to its first button.
void show_stopped(framework::Application& app, MainPage& page) {
    auto* window = app.window("main");
    if (!window || page.stopped_shown) return;
    page.stopped_shown = true;
    framework::PanelOptions panel;
    panel.heading = "Vantor Games stopped responding";
    panel.message =
        "This window’s page has stopped. Reload the window to bring it back, or quit. Quitting also stops any "
        "game that is running.";
    panel.buttons = {kReload, kQuit};
    window->show_panel(std::move(panel), [&app](const std::string& pressed) {
        if (pressed == kQuit)
            quit(app);
        else if (pressed == kReload)
            reload(app);
    });
}

}  // namespace

void not_responding_dialog(framework::Application& app) {
    auto* desktop = app.state<Desktop>();
    if (!desktop || desktop->quitting) return;
    // Whichever way the dialog comes, a lost page's window keeps its own way
    // out under it and after it.
    if (desktop->main_page.phase() == PagePhase::lost) show_stopped(app, desktop->main_page);
    if (desktop->main_page.not_responding.is_open()) return;
    framework::MessageOptions options;
    options.title = "Quit Vantor Games?";
    options.message = "Vantor Games is not responding. Quitting also stops any game that is running.";
    options.kind = framework::MessageKind::warning;
    options.buttons = {kQuit, kReload, kCancel};
    // A Return or Space meant for the game or a chat as it opens must not
    // quit and end the game: quitting is pressed on purpose.
    options.focused = kCancel;
    options.parent = app.window("main");
    desktop->main_page.not_responding =
        framework::Dialogs::message(std::move(options), [&app, desktop](std::optional<std::string> answer) {
            if (answer == kQuit) {
                quit(app);
            } else if (answer == kReload) {
                reload(app);
            } else if (desktop->main_page.phase() == PagePhase::lost) {
                // Cancelled: the keyboard goes back to the window's own
                // buttons, which a window manager may not hand it (or none runs).
                if (auto* window = app.window("main")) window->focus();
            }
        });
}

void bring_not_responding_forward(framework::Application& app) {
    auto* desktop = app.state<Desktop>();
    if (!desktop) return;
    if (auto* window = app.window("main")) {
        window->show();
        window->unminimize();
    }
    // Cancelled meanwhile: it opens again.
    if (!desktop->main_page.not_responding.bring_forward()) not_responding_dialog(app);
}

void hide_stopped(framework::Application& app, MainPage& page) {
    page.stopped_shown = false;
    if (auto* window = app.window("main")) window->hide_panel();
}

void after_ending_released(framework::Application& app) {
    auto* desktop = app.state<Desktop>();
    if (desktop && desktop->main_page.phase() == PagePhase::lost) not_responding_dialog(app);
}

}  // namespace vantor::ui
