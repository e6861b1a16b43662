#include "native/quit/quit.h"

#include "framework/application.h"
#include "framework/dialogs.h"
#include "native/checkout/checkout.h"
#include "native/daemon_link/daemon_process.h"
#include "native/runtime/runtime.h"
#include "native/shell/desktop.h"
#include "native/update/restart.h"
#include "native/update/updates.h"

namespace vantor::ui {

void request_quit(framework::Application& app) {
    auto* desktop = app.state<Desktop>();
    if (!desktop) return;
    show_main_window(app);
    const std::uint64_t n = desktop->quit_requested.fetch_add(1) + 1;
    app.emit_to("main", "desktop-quit-requested", json::Value(nullptr));
    runtime::after(kQuitPageWait, [&app, desktop, n] {
        if (desktop->quit_shown.load() < n && !desktop->quitting.load())
            app.post([&app] { not_responding_dialog(app); });
    });
}

namespace {

constexpr std::string_view kNotRespondingTitle = "Quit Vantor Games?";

}  // namespace

void not_responding_dialog(framework::Application& app) {
    auto* desktop = app.state<Desktop>();
    if (!desktop || desktop->not_responding_open.exchange(true)) return;
    framework::MessageOptions options;
    options.title = std::string(kNotRespondingTitle);
    options.message = "Vantor Games is not responding. Quitting also stops any game that is running.";
    options.kind = framework::MessageKind::warning;
    options.buttons = {"Quit", "Reload window", "Cancel"};
    options.parent = app.window("main");
    framework::Dialogs::message(std::move(options), [&app, desktop](std::optional<std::string> answer) {
        desktop->not_responding_open = false;
        if (answer == "Quit") {
            runtime::spawn_blocking([&app] { quit_sequence(app); });
        } else if (answer == "Reload window") {
            // Loaded as the view's own load: the page comes back where the
            // player was, and a page that had died may die again in time.
            if (auto* view = app.web_view("main")) view->load_again();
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
    if (!desktop->not_responding_open || !framework::Dialogs::bring_forward(std::string(kNotRespondingTitle)))
        not_responding_dialog(app);
}

void main_page_event(framework::Application& app, Desktop& desktop, framework::PageEvent event) {
    switch (event) {
    case framework::PageEvent::loading_again:
        desktop.page_lost = false;
        desktop.page_loaded_again = true;
        break;
    case framework::PageEvent::shown:
        desktop.page_lost = false;
        desktop.page_loaded_again = false;
        break;
    case framework::PageEvent::shown_again: desktop.page_lost = false; break;
    case framework::PageEvent::lost:
        // Nothing in the window answers: its page's Close and Ctrl+Q are
        // gone with it, so the window offers the way out itself.
        desktop.page_lost = true;
        not_responding_dialog(app);
        break;
    }
}

namespace {

void end_program(framework::Application& app, Desktop* desktop) {
    // The payment view goes first, before the daemon is let go.
    if (auto* checkout = app.state<checkout::Checkout>()) checkout::close(app, *checkout);
    if (desktop) {
        std::unique_ptr<DaemonProcess> daemon;
        {
            std::lock_guard lock(desktop->daemon_mutex);
            daemon = std::move(desktop->daemon);
        }
        // A downloaded update goes in once the daemon has ended.
        std::error_code error;
        if (auto* updates = app.state<update::Updates>())
            daemon = update::install_at_quit(*updates, std::move(daemon),
                                             std::filesystem::read_symlink("/proc/self/exe", error));
        if (daemon) daemon->close_input();
    }
    app.post([&app] { app.quit(); });
}

}  // namespace

void quit_sequence(framework::Application& app) {
    auto* desktop = app.state<Desktop>();
    // One run ends the program: a later request (a log-out's SIGTERM and
    // SIGHUP, a signal after Ctrl+Q) must not end it while the first one
    // still installs the update.
    if (desktop && !desktop->claim_quit()) return;
    end_program(app, desktop);
}

void quit_sequence_claimed(framework::Application& app) { end_program(app, app.state<Desktop>()); }

}  // namespace vantor::ui
