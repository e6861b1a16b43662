// The purchase window's follower: every tick it looks for the game's window,
// shows the purchase window centred on the game's monitor while the game or
// the window is in front, hides it otherwise, and gives it up when the game
// is gone. Where the window system lists no windows (no window manager,
// Wayland) the game counts as present while its process lives, and in front.

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <mutex>

#include "framework/application.h"
#include "native/purchase/purchases.h"
#include "native/purchase/window_system.h"
#include "native/runtime/runtime.h"
#include "platform/unique_fd.h"

namespace vantor::ui::purchase {

namespace {

struct Follower {
    framework::Application* app = nullptr;
    std::uint64_t epoch = 0;
    std::uint32_t pid = 0;
    std::shared_ptr<std::atomic<bool>> stop;
    std::unique_ptr<WindowSystem> windows;  // none, or one that lists nothing: the process is followed
    platform::UniqueFd pidfd;
    FollowerState state;  // main thread only
};

bool process_lives(Follower& f) {
    if (f.pidfd) {
        pollfd entry{f.pidfd.get(), POLLIN, 0};
        return ::poll(&entry, 1, 0) == 0;
    }
    return ::kill(static_cast<pid_t>(f.pid), 0) == 0 || errno == EPERM;
}

Monitor from_framework(const framework::Monitor& m) {
    return Monitor{m.x, m.y, static_cast<std::uint32_t>(std::max(m.width, 0)),
                   static_cast<std::uint32_t>(std::max(m.height, 0)), m.scale};
}

// The game's monitor; without the game's window the primary one; else the
// one the window is on.
void place(framework::Application& app, framework::Window& window, const std::optional<Rectangle>& game,
           double height) {
    std::vector<Monitor> monitors;
    std::optional<Monitor> monitor;
    for (const auto& m : app.monitors()) {
        monitors.push_back(from_framework(m));
        if (!game && m.primary) monitor = monitors.back();
    }
    if (game) monitor = monitor_of(*game, monitors);
    if (!monitor) {
        const auto now = window.current_monitor();
        if (!now) return;
        monitor = from_framework(*now);
    }
    const Placement placement = place_window(*monitor, height);
    window.set_size(static_cast<int>(placement.width), static_cast<int>(std::ceil(placement.height)));
    window.set_position(placement.x, placement.y);
}

void tick(const std::shared_ptr<Follower>& f) {
    if (f->stop->load()) return;
    auto& app = *f->app;
    std::optional<Rectangle> game;
    bool present = false;
    bool in_front = true;
    if (f->windows) {
        game = f->windows->find_game_window(f->pid);
        present = game.has_value();
        in_front = f->windows->foreground_process_id() == f->pid;
    } else {
        present = process_lives(*f);
    }
    if (!present) {
        if (!f->stop->load()) give_up(app, f->epoch);
        return;
    }
    std::optional<double> height;
    if (auto* purchases = app.state<Purchases>()) {
        std::lock_guard lock(purchases->mutex);
        height = window_height(*purchases, f->epoch);
    }
    app.post([f, game, in_front, height] {
        if (f->stop->load()) return;
        auto* window = f->app->window(window_label(f->epoch));
        if (!window) return;
        const FollowerView view{true, in_front, f->state.visible && window->has_focus(), height};
        const FollowerStep step = follow_tick(f->state, view);
        if (step.place) place(*f->app, *window, game, *height);
        if (step.show) {
            window->show();
            window->focus();
        }
        if (step.hide) window->hide();
    });
    runtime::after(kFollowTick, [f] { runtime::spawn_blocking([f] { tick(f); }); });
}

}  // namespace

void follow_game(framework::Application& app, std::uint64_t epoch, std::uint32_t pid,
                 std::shared_ptr<std::atomic<bool>> stop) {
    auto f = std::make_shared<Follower>();
    f->app = &app;
    f->epoch = epoch;
    f->pid = pid;
    f->stop = std::move(stop);
    f->windows = WindowSystem::open();
    if (f->windows && !f->windows->lists_windows()) f->windows.reset();
    if (!f->windows) f->pidfd = platform::UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    runtime::spawn_blocking([f] { tick(f); });
}

}  // namespace vantor::ui::purchase
