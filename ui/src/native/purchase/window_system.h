#pragma once

// The game's window as the window system shows it, for the purchase
// window's follower: the top-most viewable client window of a process, and
// the process of the active window. X11 through the window manager's lists;
// where there is no such list (no window manager, Wayland) nothing can be
// found, and the caller falls back to the game's process.

#include <cstdint>
#include <memory>
#include <optional>

#include "native/purchase/rules.h"

namespace vantor::ui::purchase {

class WindowSystem {
public:
    // None without an X display.
    static std::unique_ptr<WindowSystem> open();
    virtual ~WindowSystem() = default;
    // Whether the window manager lists its client windows.
    virtual bool lists_windows() = 0;
    // Screen coordinates of the top-most viewable window of `pid`.
    virtual std::optional<Rectangle> find_game_window(std::uint32_t pid) = 0;
    virtual std::optional<std::uint32_t> foreground_process_id() = 0;
};

}  // namespace vantor::ui::purchase
