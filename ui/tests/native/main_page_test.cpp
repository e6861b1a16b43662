// The main window's page as a table of steps: each page event from each
// phase, with and without a quit under way; the connect's take; and what
// makes a web process's failure the hang-up's.

#include <gtest/gtest.h>

#include <chrono>

#include "framework/application.h"
#include "native/crash_watch/crash_watch.h"
#include "native/main_page/main_page.h"

namespace vantor::ui {
namespace {

using framework::PageEvent;
using enum PagePhase;

const char* name(PagePhase phase) {
    switch (phase) {
    case shown: return "shown";
    case loading_again: return "loading again";
    case lost: return "lost";
    }
    return "?";
}

TEST(MainPage, StepsFromEachPhase) {
    struct Case {
        PagePhase now;
        PageEvent event;
        bool quitting;
        PagePhase next;
        bool show_stopped;
    };
    const Case cases[] = {
        // The view's own load, after a lost process or "Reload window".
        {shown, PageEvent::own_load_started, false, loading_again, false},
        {lost, PageEvent::own_load_started, false, loading_again, false},
        {loading_again, PageEvent::own_load_started, false, loading_again, false},
        // Its document shows: still loading again, until its connect.
        {loading_again, PageEvent::own_load_shown, false, loading_again, false},
        {lost, PageEvent::own_load_shown, false, loading_again, false},
        {shown, PageEvent::own_load_shown, false, shown, false},
        // A load of the page's own.
        {loading_again, PageEvent::shown, false, shown, false},
        {lost, PageEvent::shown, false, shown, false},
        {shown, PageEvent::shown, false, shown, false},
        // Lost: the window shows it and the dialog opens, however it came.
        {shown, PageEvent::lost, false, lost, true},
        {loading_again, PageEvent::lost, false, lost, true},
        {lost, PageEvent::lost, false, lost, true},
        // Lost while the program quits: the quit just finishes.
        {shown, PageEvent::lost, true, lost, false},
        {loading_again, PageEvent::lost, true, lost, false},
        {lost, PageEvent::lost, true, lost, false},
        {lost, PageEvent::own_load_started, true, loading_again, false},
    };
    for (const auto& c : cases) {
        const auto step = page_step(c.now, c.event, c.quitting);
        SCOPED_TRACE(std::string(name(c.now)) + " event " + std::to_string(static_cast<int>(c.event)) +
                     (c.quitting ? " quitting" : ""));
        EXPECT_EQ(step.next, c.next) << name(step.next);
        EXPECT_EQ(step.show_stopped, c.show_stopped);
    }
}

TEST(MainPage, TheConnectAfterTheViewsOwnLoadTakesItOnce) {
    MainPage page;
    EXPECT_FALSE(page.take_own_load()) << "a fresh page's connect is an ordinary one";
    (void)page.on_event(PageEvent::own_load_started, false);
    (void)page.on_event(PageEvent::own_load_shown, false);
    EXPECT_EQ(page.phase(), loading_again);
    EXPECT_TRUE(page.take_own_load());
    EXPECT_EQ(page.phase(), shown);
    EXPECT_FALSE(page.take_own_load()) << "taken once";
    // A lost page is no own load for a connect to take.
    (void)page.on_event(PageEvent::lost, false);
    EXPECT_FALSE(page.take_own_load());
    EXPECT_EQ(page.phase(), lost);
    EXPECT_FALSE(page.not_responding.is_open()) << "no dialog is held before one opens";
}

TEST(HangUp, AFailureJustAfterOneIsItsEnd) {
    using std::chrono::seconds;
    const auto at = std::chrono::steady_clock::now();
    struct Case {
        const char* name;
        std::optional<std::chrono::steady_clock::time_point> hung_up;
        std::chrono::steady_clock::time_point failed;
        bool expected;
    };
    const Case cases[] = {
        {"no hang-up", std::nullopt, at, false},
        {"at once", at, at, true},
        {"at the edge", at, at + kHangUpReach, true},
        {"long after", at, at + kHangUpReach + seconds(1), false},
        {"before the hang-up", at, at - seconds(1), false},
    };
    for (const auto& c : cases) EXPECT_EQ(after_hang_up(c.hung_up, c.failed), c.expected) << c.name;
}

}  // namespace
}  // namespace vantor::ui
