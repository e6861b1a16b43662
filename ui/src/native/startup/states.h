#pragma once

// The program's per-feature states, registered with the framework at
// start-up in their fixed order; each lives until the program ends. And the
// window-event handler that hands each event to the feature owning it.

#include <memory>

namespace vantor::framework {
class Application;
class Window;
enum class WindowEvent;
}  // namespace vantor::framework

namespace vantor::ui {

struct Desktop;

// Registers all eight and gives back the shell's own.
std::shared_ptr<Desktop> register_states(framework::Application& app);

// Every window's events: the web-game and security-check windows' own
// handlers first, then the main window's, whose close gives up a pending
// security check before it hides the window. True keeps a window that was
// asked to close.
bool window_event(framework::Application& app, Desktop& desktop, framework::Window& window,
                  framework::WindowEvent event);

}  // namespace vantor::ui
