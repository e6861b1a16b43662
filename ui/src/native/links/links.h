#pragma once

// Links that open the program at a place: found among command-line
// arguments (the first start's, or a later start's handed over), kept in one
// slot for the page, which is told with "desktop-link" and takes it with
// `desktop_take_link`.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "environment/link.h"

namespace vantor::framework {
class Application;
}

namespace vantor::ui {

struct Desktop;

// The first link among the arguments (the first, the program path, skipped):
// a private-test link registers its token with the notices and gives
// `private_test` with the new number. None when no argument is a link.
std::optional<environment::Link> link_in_arguments(Desktop& desktop, const std::vector<std::string>& args);

// Puts the link into the slot, shows the main window and tells the page.
void emit_link(framework::Application& app, Desktop& desktop, environment::Link link);
void handle_link_args(framework::Application& app, Desktop& desktop, const std::vector<std::string>& args);

std::optional<environment::Link> take_pending_link(Desktop& desktop);

}  // namespace vantor::ui
