#pragma once

// The program's per-feature states, registered with the framework at
// start-up in their fixed order; each lives until the program ends.

#include <memory>

namespace vantor::framework {
class Application;
}

namespace vantor::ui {

struct Desktop;

// Registers all eight and gives back the shell's own.
std::shared_ptr<Desktop> register_states(framework::Application& app);

}  // namespace vantor::ui
