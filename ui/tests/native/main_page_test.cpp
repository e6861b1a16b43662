// The main window's page as a table of steps: each page event from each
// phase, with and without a quit under way; the connect's take; and what
// makes a web process's failure the hang-up's, with the program's terminal
// hanging up under it or only refused to it for want of descriptors.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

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

// In a child of its own (the watch's state is the process's): a session
// whose controlling terminal is a pty that the child holds no descriptor
// of; `watched` runs once the watch has seen the terminal, with the pty's
// other end, whose close is the terminal's hang-up. The child's status is
// what `watched` exits with; 2 when it could not be set up.
int in_a_terminals_session(void (*watched)(int master)) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setsid() < 0) std::_Exit(2);
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) std::_Exit(2);
        // Opened by a session leader that has none, it becomes its terminal.
        const int terminal = ::open(::ptsname(master), O_RDWR);
        if (terminal < 0) std::_Exit(2);
        ::close(terminal);
        // The hang-up's SIGHUP to the session's leader is not what is tested.
        ::signal(SIGHUP, SIG_IGN);
        watch_terminal_hang_up();
        if (failed_by_hang_up("web_process_crashed")) std::_Exit(2);
        watched(master);
        std::_Exit(2);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 2;
    return WEXITSTATUS(status);
}

// The pty's other end closes `wait` before a web process fails. 0 when the
// failure was the hang-up's, 1 when it was a crash.
template <int wait>
void failure_after_the_terminal_ends(int master) {
    ::close(master);
    std::this_thread::sleep_for(std::chrono::seconds(wait));
    std::_Exit(failed_by_hang_up("web_process_crashed") ? 0 : 1);
}

// The terminal is never held: its end is dated by asking for it, when a web
// process fails and every few seconds between.
TEST(HangUp, TheTerminalsEndIsSeenWithoutHoldingIt) {
    EXPECT_EQ(in_a_terminals_session(failure_after_the_terminal_ends<0>), 0) << "just after it: the hang-up's";
    EXPECT_EQ(in_a_terminals_session(failure_after_the_terminal_ends<kHangUpReach.count() + 4>), 1)
        << "long after it: a crash";
}

// With the descriptor table full, the open of the terminal is refused
// (EMFILE) for longer than a hang-up reaches, through the watch's own asks
// and a failure's. Each step's exit status when it goes wrong, 0 when all
// went right.
void a_full_table_then_the_hang_up(int master) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) std::_Exit(2);
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_cur, 256);
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) std::_Exit(2);
    std::vector<int> filler;
    for (int fd; (fd = ::dup(master)) >= 0;) filler.push_back(fd);
    if (errno != EMFILE || ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_NONBLOCK) >= 0 || errno != EMFILE) std::_Exit(2);
    if (failed_by_hang_up("web_process_crashed")) std::_Exit(10);
    std::this_thread::sleep_for(kHangUpReach + std::chrono::seconds(2));
    if (failed_by_hang_up("web_process_crashed")) std::_Exit(11);
    for (int fd : filler) ::close(fd);
    if (failed_by_hang_up("web_process_crashed")) std::_Exit(12);
    ::close(master);
    std::_Exit(failed_by_hang_up("web_process_crashed") ? 0 : 13);
}

TEST(HangUp, ARefusedOpenOfTheTerminalIsNoHangUp) {
    const int status = in_a_terminals_session(a_full_table_then_the_hang_up);
    const char* steps[] = {"the crash while the table is full is reported",
                           "a crash while it stays full, after the watch asked, is reported",
                           "a crash once descriptors are free again is reported",
                           "the real hang-up after it is still seen as the first"};
    EXPECT_EQ(status, 0) << (status >= 10 && status < 14 ? steps[status - 10] : "could not be set up");
}

}  // namespace
}  // namespace vantor::ui
