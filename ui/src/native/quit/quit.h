#pragma once

// Quitting: the request asks the page first and falls back to a native
// dialog after 2 s; the sequence lets the daemon go and exits with status 0.

#include <chrono>

namespace vantor::framework {
class Application;
enum class PageEvent;
}  // namespace vantor::framework

namespace vantor::ui {

struct Desktop;

inline constexpr std::chrono::seconds kQuitPageWait{2};

void request_quit(framework::Application& app);
// Main thread.
void not_responding_dialog(framework::Application& app);
// Main thread: the not-responding dialog in front of a shown main window,
// opened again when it was closed.
void bring_not_responding_forward(framework::Application& app);
// Main thread: what became of the main window's page. One that is not
// coming back opens the not-responding dialog without a quit request.
void main_page_event(framework::Application& app, Desktop& desktop, framework::PageEvent event);
// Any thread: closes the daemon's input, then asks the main loop to end.
// Runs once; a call while it (or a restart) owns the ending returns at once.
void quit_sequence(framework::Application& app);
// The same for a restart that a quit waited for: it owns the ending already.
void quit_sequence_claimed(framework::Application& app);

}  // namespace vantor::ui
