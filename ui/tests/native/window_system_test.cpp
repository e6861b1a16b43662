// The game's window found through the window manager's lists: a dummy X
// client stands in for the game, with its own process id on its windows.
// Run on a virtual display; starts openbox on it.

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

#include "native/purchase/window_system.h"

// Last: Xlib defines names (Status, Bool) that our headers use.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace vantor::ui::purchase {
namespace {

bool wait_until(const std::function<bool()>& done, double seconds = 10) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A client of its own: windows carrying a made-up process id.
struct DummyGame {
    Display* display = XOpenDisplay(nullptr);
    ~DummyGame() {
        if (display) XCloseDisplay(display);
    }
    Window window(std::uint32_t pid, int x, int y, int width, int height) {
        Window w = XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, width, height, 0, 0, 0);
        unsigned long value = pid;
        XChangeProperty(display, w, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&value), 1);
        XMapWindow(display, w);
        XFlush(display);
        return w;
    }
    // Openbox, just started, now and then drops a map request it received
    // during its own start: ask again until the window is framed.
    bool managed(Window w, double seconds = 45) {
        int asked = 0;
        return wait_until(
            [&] {
                Window root = 0, parent = 0, *children = nullptr;
                unsigned count = 0;
                const bool framed = XQueryTree(display, w, &root, &parent, &children, &count) && parent != root;
                if (children) XFree(children);
                if (!framed && ++asked % 50 == 0) {
                    XMapWindow(display, w);
                    XFlush(display);
                }
                return framed;
            },
            seconds);
    }
};

TEST(WindowSystem, NothingListedWithoutAWindowManagerThenTheGamesTopWindow) {
    auto system = WindowSystem::open();
    ASSERT_TRUE(system) << "no display";
    EXPECT_FALSE(system->lists_windows());
    EXPECT_FALSE(system->find_game_window(4242));

    GPid manager = 0;
    gchar* argv[] = {const_cast<gchar*>("openbox"), const_cast<gchar*>("--sm-disable"), nullptr};
    ASSERT_TRUE(g_spawn_async(nullptr, argv, nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                              nullptr, nullptr, &manager, nullptr));
    ASSERT_TRUE(wait_until([&] { return system->lists_windows(); }, 45));

    DummyGame game;
    ASSERT_TRUE(game.display);
    // A window mapped before the manager redirects the root's children may
    // never be managed: wait for the redirection first.
    ASSERT_TRUE(wait_until(
        [&] {
            XWindowAttributes root{};
            XGetWindowAttributes(game.display, DefaultRootWindow(game.display), &root);
            return (root.all_event_masks & SubstructureRedirectMask) != 0;
        },
        45));
    Window other = game.window(7777, 0, 0, 300, 200);  // another program's
    Window main = game.window(4242, 100, 100, 640, 480);
    ASSERT_TRUE(game.managed(other));
    ASSERT_TRUE(game.managed(main));
    ASSERT_TRUE(wait_until([&] { return system->find_game_window(4242).has_value(); }, 45));
    auto found = *system->find_game_window(4242);
    EXPECT_EQ(found.right - found.left, 640);
    EXPECT_EQ(found.bottom - found.top, 480);
    EXPECT_TRUE(wait_until([&] { return system->foreground_process_id().has_value(); }));

    // Hidden, the game has no window any more.
    XUnmapWindow(game.display, main);
    XFlush(game.display);
    EXPECT_TRUE(wait_until([&] { return !system->find_game_window(4242).has_value(); }));
    EXPECT_TRUE(system->find_game_window(7777).has_value());

    // Our child until reaped here: the signal reaches openbox, never a
    // process that took its number.
    kill(manager, SIGTERM);
    waitpid(manager, nullptr, 0);
    g_spawn_close_pid(manager);
}

}  // namespace
}  // namespace vantor::ui::purchase
