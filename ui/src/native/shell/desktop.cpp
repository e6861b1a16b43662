#include "native/shell/desktop.h"

#include "framework/application.h"
#include "native/daemon_link/daemon_link.h"
#include "native/daemon_link/daemon_process.h"

namespace vantor::ui {

Desktop::Desktop() = default;
Desktop::~Desktop() = default;

void show_main_window(framework::Application& app) {
    app.post([&app] {
        if (auto* window = app.window("main")) {
            window->show();
            window->unminimize();
            window->focus();
        }
    });
}

void raise_main_window(framework::Application& app) {
    app.post([&app] {
        auto* window = app.window("main");
        if (!window) return;
        if (auto* desktop = app.state<Desktop>()) desktop->main_pinned = true;
        window->set_always_on_top(true);
        window->show();
        window->unminimize();
        window->focus();
    });
}

namespace {

// CSS hex colours: "#rgb", "#rgba", "#rrggbb" or "#rrggbbaa".
std::optional<framework::Rgba> parse_colour(std::string_view text) {
    if (!text.starts_with('#')) return std::nullopt;
    text.remove_prefix(1);
    const bool short_form = text.size() == 3 || text.size() == 4;
    if (!short_form && text.size() != 6 && text.size() != 8) return std::nullopt;
    const std::size_t width = short_form ? 1 : 2;
    double channels[4] = {0, 0, 0, 1};
    for (std::size_t i = 0; i * width < text.size(); ++i) {
        unsigned value = 0;
        for (char c : text.substr(i * width, width)) {
            value *= 16;
            if (c >= '0' && c <= '9')
                value += c - '0';
            else if (c >= 'a' && c <= 'f')
                value += c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                value += c - 'A' + 10;
            else
                return std::nullopt;
        }
        channels[i] = (short_form ? value * 17 : value) / 255.0;
    }
    return framework::Rgba{channels[0], channels[1], channels[2], channels[3]};
}

}  // namespace

std::optional<framework::Rgba> parse_background(std::string_view text) { return parse_colour(text); }

std::optional<std::string> set_window_theme(framework::Window& window, const std::optional<std::string>& theme,
                                            std::string_view background) {
    std::optional<bool> dark;
    if (theme) {
        if (*theme == "dark")
            dark = true;
        else if (*theme == "light")
            dark = false;
        else
            return "unknown theme";
    }
    auto colour = parse_colour(background);
    if (!colour) return "invalid background colour";
    window.set_theme(dark);
    window.set_background(*colour);
    return std::nullopt;
}

void toggle_fullscreen(framework::Window& window) { window.set_fullscreen(!window.is_fullscreen()); }

bool main_window_event(Desktop& desktop, framework::Window& window, framework::WindowEvent event) {
    if (window.label() != "main") return false;
    const bool lost_focus = event == framework::WindowEvent::focus_changed && !window.has_focus();
    if ((event == framework::WindowEvent::close_requested || lost_focus) && desktop.main_pinned.exchange(false))
        window.set_always_on_top(false);
    if (event == framework::WindowEvent::close_requested) {
        window.hide();
        return true;
    }
    return false;
}

}  // namespace vantor::ui
