#pragma once

// The shell's own page commands: connect, links, quit, theme and fullscreen.
// Returns false for a command that is not one of them.

namespace vantor::framework {
class Application;
struct Invocation;
}  // namespace vantor::framework

namespace vantor::ui {

struct Desktop;

bool dispatch_command(framework::Application& app, Desktop& desktop, framework::Invocation& invocation);

}  // namespace vantor::ui
