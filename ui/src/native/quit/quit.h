#pragma once

// Quitting: the request asks the page first and falls back to a native
// dialog after 2 s; the sequence lets the daemon go and exits with status 0.

#include <chrono>

namespace vantor::framework {
class Application;
}  // namespace vantor::framework

namespace vantor::ui {

inline constexpr std::chrono::seconds kQuitPageWait{2};

void request_quit(framework::Application& app);
// Any thread: closes the daemon's input, then asks the main loop to end.
// Runs once; a call while it (or a restart) owns the ending returns at once.
void quit_sequence(framework::Application& app);
// The same for a restart that a quit waited for: it owns the ending already.
void quit_sequence_claimed(framework::Application& app);

}  // namespace vantor::ui
