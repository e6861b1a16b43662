#pragma once

// The whole life of vantor-desktop-ui: crash reports and the diagnostics
// start, the application context on a thread with an 8 MiB stack, the
// application with its state, handlers, main window, tray and links, and the
// main loop until the quit sequence ends it.

namespace vantor::ui {

int run(int argc, char** argv);

}  // namespace vantor::ui
