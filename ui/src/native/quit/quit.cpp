#include "native/quit/quit.h"

#include "framework/application.h"
#include "native/checkout/checkout.h"
#include "native/daemon_link/daemon_process.h"
#include "native/main_page/not_responding.h"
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
