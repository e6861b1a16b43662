#pragma once

// The main window's page as the program follows it: shown, loading again by
// the view's own load, or lost. The page events move it on the main thread;
// the page's connect reads and takes it from the connection's threads.

#include <atomic>

#include "framework/dialogs.h"

namespace vantor::framework {
class Application;
enum class PageEvent;
}  // namespace vantor::framework

namespace vantor::ui {

enum class PagePhase {
    // A document of the page's own load, or of one of the view's own that
    // the page's connect has taken.
    shown,
    // The view's own load (after a lost process, or "Reload window"), until
    // the page's next connect decides whether the windows of the connection
    // before stay.
    loading_again,
    // Not coming back: nothing in the window answers, and the window offers
    // its own way out.
    lost,
};

struct PageStep {
    PagePhase next;
    // The window shows that its page stopped, and the not-responding dialog
    // opens. Never while the program quits: the quit just finishes.
    bool show_stopped = false;
};

// The step at a page event, pure.
PageStep page_step(PagePhase now, framework::PageEvent event, bool quitting);

class MainPage {
public:
    PagePhase phase() const { return phase_.load(); }
    // Main thread.
    PageStep on_event(framework::PageEvent event, bool quitting);
    // The page's connect after the view's own load takes it, once: true
    // when it is that connect, which then decides about the windows.
    bool take_own_load();

    // Main thread only: the not-responding dialog, while open or after, and
    // whether the window shows its own panel for the lost page.
    framework::MessageDialog not_responding;
    bool stopped_shown = false;

private:
    std::atomic<PagePhase> phase_{PagePhase::shown};
};

struct Desktop;

// The page events of the main window's view, main thread. A page that is not
// coming back shows so in the window and opens the not-responding dialog
// without a quit request, unless the program quits.
void main_page_event(framework::Application& app, Desktop& desktop, framework::PageEvent event);

}  // namespace vantor::ui
