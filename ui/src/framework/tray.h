#pragma once

// A tray icon with a menu, registered with the desktop's status-notifier
// host. The desktop shows the menu on a click; it reports no plain click on
// the icon itself, only a secondary activation (a middle click), which runs
// the menu item named for it. Main thread only.
//
// Many desktops show no such icons at all (GNOME without an extension):
// the icon follows whether a host is there to show it, through the
// watcher's name on the session bus and its host property and signals,
// and whether its own item is registered with that watcher.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vantor::framework {

struct TrayMenuItem {
    std::string id;
    std::string text;  // shown as is, no mnemonics
    bool enabled = true;
};

struct TrayOptions {
    std::string id;
    std::filesystem::path icon;  // an image file
    std::string tooltip;         // the hover text
    std::vector<TrayMenuItem> menu;
    // The item that a secondary activation of the icon runs; empty for none.
    std::string secondary_activate_item;
};

class TrayIcon {
public:
    using MenuHandler = std::function<void(const std::string& item_id)>;
    // Called with whether a host shows the icon: once the bus has first
    // answered, then on every change. Never from inside create().
    using ShownHandler = std::function<void(bool shown)>;

    static std::expected<std::unique_ptr<TrayIcon>, std::string> create(TrayOptions options, MenuHandler on_menu,
                                                                        ShownHandler on_shown = {});
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // Whether a status-notifier host is there to show the icon, registered
    // with its watcher; false until the bus has answered.
    bool shown() const;

    struct State;

private:
    explicit TrayIcon(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace vantor::framework
