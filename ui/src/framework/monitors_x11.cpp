// The monitors as X11's RandR lists them, the window manager's own view:
// it includes monitors set up without an output of their own (a screen
// split in two), which the toolkit leaves out.

#include <gdk/gdk.h>

#include <optional>
#include <vector>

#include "framework/gtk_private.h"

// Last: Xlib defines names (Status, Bool) that our headers use.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <gdk/gdkx.h>

namespace vantor::framework {

std::optional<std::vector<Monitor>> randr_monitors(double scale) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return std::nullopt;
    ::Display* x = GDK_DISPLAY_XDISPLAY(display);
    int count = 0;
    XRRMonitorInfo* list = XRRGetMonitors(x, DefaultRootWindow(x), True, &count);
    if (!list) return std::nullopt;
    std::vector<Monitor> out;
    for (int i = 0; i < count; ++i)
        out.push_back(Monitor{list[i].x, list[i].y, list[i].width, list[i].height, scale, list[i].primary != 0});
    XRRFreeMonitors(list);
    if (out.empty()) return std::nullopt;
    return out;
}

}  // namespace vantor::framework
