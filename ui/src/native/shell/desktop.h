#pragma once

// The shell's own state (quit flags, the pending link, the daemon link's
// fields and the private-version notice) and what other parts do to the main
// window.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "environment/link.h"
#include "native/links/private_versions.h"
#include "native/main_page/main_page.h"
#include "native/shell/closed_windows.h"

namespace vantor::framework {
class Application;
class Window;
enum class WindowEvent;
}  // namespace vantor::framework

namespace vantor::ui {

class DaemonProcess;
class ConnectionLoop;

struct Desktop {
    std::atomic<std::uint64_t> quit_requested{0};
    std::atomic<std::uint64_t> quit_shown{0};
    std::atomic<bool> quitting{false};
    std::atomic<bool> main_pinned{false};
    // A status-notifier host shows the tray icon: only then may the main
    // window go from the screen and still be reached.
    std::atomic<bool> tray_shown{false};
    // The main window's page: shown, loading again by the view's own load
    // (whose connect may keep the windows of the connection before), or
    // lost; and the not-responding dialog.
    MainPage main_page;

    std::mutex link_mutex;
    std::optional<environment::Link> pending_link;

    // Held from the start of a connect to its end.
    std::mutex connection_mutex;
    std::unique_ptr<ConnectionLoop> connection;

    std::mutex daemon_mutex;
    std::unique_ptr<DaemonProcess> daemon;

    private_versions::Notices notices;

    // The player's windows closed because of the connection, for the
    // page's next connect to tell.
    ClosedWindows closed_windows;

    // Who ends the program. The quit sequence raises `quitting` for good; a
    // restart into an update raises it too and lowers it again when it gives
    // up. Whichever comes first owns the ending: a quit asked while a restart
    // owns it is kept for the restart to carry out, and a restart asked while
    // a quit runs is refused.
    // True: the caller runs the quit sequence; false: one already runs, or
    // a restart does and will end the program.
    bool claim_quit();
    // True: the caller may restart; false: the program is quitting.
    bool claim_restart();
    // The restart ends, having given up (`restarting` false) or about to
    // start the new version. True: a quit was asked meanwhile, and the caller
    // now ends the program through the quit sequence; `quitting` stays set.
    bool release_restart(bool restarting);

    Desktop();
    ~Desktop();

private:
    std::mutex ending_mutex_;
    bool quit_waiting_ = false;
};

// Show, unminimise and focus "main"; nothing when it is gone. Any thread.
void show_main_window(framework::Application& app);
// As show, and keep it on top until it loses the focus. Any thread.
void raise_main_window(framework::Application& app);
void toggle_fullscreen(framework::Window& window);
// The main window's events: its close button hides it behind the tray
// icon, or minimises it when no tray shows the icon, and a pinned window
// that loses the focus (or is closed) is no longer kept on top. True when
// the event was handled here.
bool main_window_event(Desktop& desktop, framework::Window& window, framework::WindowEvent event);
// The tray came or went. A main window hidden behind an icon that no tray
// shows any more comes back minimised. Main thread.
void tray_shown_changed(framework::Application& app, Desktop& desktop, bool shown);

}  // namespace vantor::ui
