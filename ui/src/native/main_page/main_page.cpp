#include "native/main_page/main_page.h"

#include "framework/application.h"
#include "native/main_page/not_responding.h"
#include "native/shell/desktop.h"

namespace vantor::ui {

PageStep page_step(PagePhase now, framework::PageEvent event, bool quitting) {
    using framework::PageEvent;
    switch (event) {
    case PageEvent::own_load_started: return {PagePhase::loading_again};
    // The document of an own load shows: its connect is still to come.
    case PageEvent::own_load_shown: return {now == PagePhase::shown ? PagePhase::shown : PagePhase::loading_again};
    case PageEvent::shown: return {PagePhase::shown};
    case PageEvent::lost: return {PagePhase::lost, !quitting};
    }
    return {now};
}

PageStep MainPage::on_event(framework::PageEvent event, bool quitting) {
    PageStep step = page_step(phase_.load(), event, quitting);
    phase_ = step.next;
    return step;
}

bool MainPage::take_own_load() {
    PagePhase expected = PagePhase::loading_again;
    return phase_.compare_exchange_strong(expected, PagePhase::shown);
}

void main_page_event(framework::Application& app, Desktop& desktop, framework::PageEvent event) {
    const PageStep step = desktop.main_page.on_event(event, desktop.quitting);
    if (step.next != PagePhase::lost) hide_stopped(app, desktop.main_page);
    // Nothing in the window answers: its page's Close and Ctrl+Q are gone
    // with it, so the window offers the way out itself, and keeps offering
    // it once the dialog is cancelled.
    if (step.show_stopped) not_responding_dialog(app);
}

}  // namespace vantor::ui
