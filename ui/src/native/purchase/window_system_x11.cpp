#include "native/purchase/window_system.h"

#include <unordered_map>
#include <vector>

// Last: Xlib defines names (Status, Bool) that our headers use.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace vantor::ui::purchase {

namespace {

class X11WindowSystem final : public WindowSystem {
public:
    explicit X11WindowSystem(Display* display)
        : display_(display),
          stacking_(XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False)),
          pid_(XInternAtom(display, "_NET_WM_PID", False)),
          active_(XInternAtom(display, "_NET_ACTIVE_WINDOW", False)) {}
    ~X11WindowSystem() override { XCloseDisplay(display_); }

    bool lists_windows() override { return windows(stacking_).has_value(); }

    std::optional<Rectangle> find_game_window(std::uint32_t pid) override {
        auto list = windows(stacking_);
        if (!list) return std::nullopt;
        forget_all_but(*list);
        // The list runs bottom to top.
        for (auto it = list->rbegin(); it != list->rend(); ++it) {
            if (cached_pid_of(*it) != pid) continue;
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(display_, *it, &attributes) || attributes.map_state != IsViewable) continue;
            int x = 0, y = 0;
            Window child = 0;
            if (!XTranslateCoordinates(display_, *it, DefaultRootWindow(display_), 0, 0, &x, &y, &child)) continue;
            if (attributes.width <= 0 || attributes.height <= 0) continue;
            return Rectangle{x, y, x + attributes.width, y + attributes.height};
        }
        return std::nullopt;
    }

    std::optional<std::uint32_t> foreground_process_id() override {
        auto active = windows(active_);
        if (!active || active->empty() || active->front() == 0) return std::nullopt;
        auto pid = cached_pid_of(active->front());
        if (!pid || *pid == 0) return std::nullopt;
        return pid;
    }

private:
    // A window's process does not change: asked once per window, not once
    // per tick.
    std::optional<std::uint32_t> cached_pid_of(Window window) {
        auto [it, added] = pids_.try_emplace(window);
        if (added) it->second = pid_of(window);
        return it->second;
    }
    // A window gone from the list is forgotten at once: its id may come back
    // for another program's window.
    void forget_all_but(const std::vector<Window>& listed) {
        std::unordered_map<Window, std::optional<std::uint32_t>> kept;
        for (Window w : listed)
            if (auto it = pids_.find(w); it != pids_.end()) kept.insert(*it);
        pids_ = std::move(kept);
    }

    // A window-valued property of the root window.
    std::optional<std::vector<Window>> windows(Atom property) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, DefaultRootWindow(display_), property, 0, 1 << 16, False, XA_WINDOW, &type,
                               &format, &count, &after, &data) != Success ||
            type != XA_WINDOW || format != 32) {
            if (data) XFree(data);
            return std::nullopt;
        }
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        std::vector<Window> out(items, items + count);
        XFree(data);
        return out;
    }

    std::optional<std::uint32_t> pid_of(Window window) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::optional<std::uint32_t> pid;
        if (XGetWindowProperty(display_, window, pid_, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                               &data) == Success &&
            type == XA_CARDINAL && format == 32 && count == 1)
            pid = static_cast<std::uint32_t>(*reinterpret_cast<const unsigned long*>(data));
        if (data) XFree(data);
        return pid;
    }

    Display* display_;
    Atom stacking_, pid_, active_;
    std::unordered_map<Window, std::optional<std::uint32_t>> pids_;
};

// A window that vanished between the list and the query is not an error
// worth dying for.
int ignore_errors(Display*, XErrorEvent*) { return 0; }

}  // namespace

std::unique_ptr<WindowSystem> WindowSystem::open() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return nullptr;
    XSetErrorHandler(ignore_errors);
    return std::make_unique<X11WindowSystem>(display);
}

}  // namespace vantor::ui::purchase
