// One tick of the purchase window's follower among 200 top-level windows,
// beside `wmctrl -lp` listing the same windows with their processes, in the
// same run:
//  - ours: the game's top-most viewable window through the window manager's
//    stacking list and each window's process id (the game's window at the
//    bottom, so every window is looked at), then the active window's
//    process: what the follower asks the window system every 150 ms;
//  - the anchor: `wmctrl -lp` started, its whole listing read, ended.
// Openbox manages the windows; a client of our own makes them, each with a
// process id of its own.
//
// Run on a display (ui/tests/with-display.sh gives a virtual one):
//   ui/tests/with-display.sh build/debug/bench/purchase_follower_tick

#include <benchmark/benchmark.h>
#include <glib.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "native/purchase/window_system.h"
#include "ratio_reporter.h"

// Last: Xlib defines names (Status, Bool) that our headers use.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using namespace vantor::ui::purchase;

constexpr std::uint32_t kGamePid = 4242;
constexpr int kWindows = 200;

bool wait_until(const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

Window make_window(Display* display, std::uint32_t pid, int x, int y) {
    Window w = XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, 320, 200, 0, 0, 0);
    unsigned long value = pid;
    XChangeProperty(display, w, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&value), 1);
    XMapWindow(display, w);
    return w;
}

WindowSystem* windows = nullptr;

void follower_tick(benchmark::State& state) {
    for (auto _ : state) {
        auto game = windows->find_game_window(kGamePid);
        auto front = windows->foreground_process_id();
        benchmark::DoNotOptimize(game);
        benchmark::DoNotOptimize(front);
        if (!game) state.SkipWithError("the game's window is not listed");
    }
}

void anchor_wmctrl(benchmark::State& state) {
    std::size_t lines = 0;
    for (auto _ : state) {
        FILE* listing = ::popen("wmctrl -lp", "r");
        if (!listing) {
            state.SkipWithError("wmctrl");
            return;
        }
        char buffer[4096];
        lines = 0;
        while (std::fgets(buffer, sizeof buffer, listing)) ++lines;
        ::pclose(listing);
    }
    state.counters["windows"] = static_cast<double>(lines);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    auto system = WindowSystem::open();
    if (!system) {
        std::fprintf(stderr, "purchase_follower_tick: no display\n");
        return 1;
    }
    GPid manager = 0;
    gchar* manager_argv[] = {const_cast<gchar*>("openbox"), const_cast<gchar*>("--sm-disable"), nullptr};
    if (!g_spawn_async(nullptr, manager_argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &manager, nullptr) ||
        !wait_until([&] { return system->lists_windows(); }, 45))
        return 1;

    Display* display = XOpenDisplay(nullptr);
    // Windows mapped before the manager redirects the root's children may
    // never be managed.
    wait_until(
        [&] {
            XWindowAttributes root{};
            XGetWindowAttributes(display, DefaultRootWindow(display), &root);
            return (root.all_event_masks & SubstructureRedirectMask) != 0;
        },
        45);
    make_window(display, kGamePid, 0, 0);  // first: at the bottom
    for (int i = 1; i < kWindows; ++i) make_window(display, 10000 + i, (i * 7) % 1200, (i * 5) % 700);
    XFlush(display);
    if (!wait_until([&] { return system->find_game_window(kGamePid).has_value(); }, 45) ||
        !wait_until([&] { return system->foreground_process_id().has_value(); }, 45)) {
        std::fprintf(stderr, "purchase_follower_tick: the windows are not managed\n");
        return 1;
    }
    windows = system.get();

    benchmark::RegisterBenchmark("follower_tick", follower_tick)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("anchor_wmctrl", anchor_wmctrl)->Unit(benchmark::kMicrosecond);
    bench::RatioReporter reporter(
        isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular : benchmark::ConsoleReporter::OO_Tabular,
        {{"follower_tick", "anchor_wmctrl"}});
    // Far below 0.01: also given in thousandths.
    reporter.add("follower_tick", "anchor_wmctrl", 1000, "in thousandths");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    XCloseDisplay(display);
    ::kill(manager, SIGTERM);
    g_spawn_close_pid(manager);
    return 0;
}
