// Signalling a process a test found: one that ended in between is no fault,
// one that is not ours gets nothing, a live one of ours gets the signal.

#include "tests/support/found_process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

namespace vantor {
namespace {

pid_t start_sleeper() {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

// How the child ended: the signal that ended it, or -1.
int ending_signal(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
}

const auto always = [](pid_t) { return true; };

TEST(SignalFound, AProcessThatEndedAfterItWasFoundIsNoFault) {
    // Reaped, its number free: nothing to signal.
    const pid_t reaped = start_sleeper();
    ASSERT_GT(reaped, 0);
    ASSERT_EQ(::kill(reaped, SIGKILL), 0);
    ASSERT_EQ(ending_signal(reaped), SIGKILL);
    EXPECT_FALSE(testing::signal_found(reaped, SIGKILL, always));
    // Ended and not yet reaped, and no longer what it was found as.
    const pid_t zombie = start_sleeper();
    ASSERT_GT(zombie, 0);
    ASSERT_EQ(::kill(zombie, SIGKILL), 0);
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(zombie), nullptr, WEXITED | WNOWAIT), 0);
    EXPECT_FALSE(testing::signal_found(zombie, SIGKILL, [](pid_t) { return false; }));
    EXPECT_EQ(ending_signal(zombie), SIGKILL);
}

TEST(SignalFound, OnlyAProcessThatIsOursGetsTheSignal) {
    const pid_t ours = start_sleeper();
    ASSERT_GT(ours, 0);
    pid_t checked = 0;
    EXPECT_TRUE(testing::signal_found(ours, SIGTERM, [&](pid_t pid) {
        checked = pid;
        return true;
    }));
    EXPECT_EQ(checked, ours);
    EXPECT_EQ(ending_signal(ours), SIGTERM);

    const pid_t other = start_sleeper();
    ASSERT_GT(other, 0);
    EXPECT_FALSE(testing::signal_found(other, SIGKILL, [](pid_t) { return false; }));
    // Ended by a later SIGTERM: the SIGKILL never reached it.
    ASSERT_EQ(::kill(other, SIGTERM), 0);
    EXPECT_EQ(ending_signal(other), SIGTERM);
}

}  // namespace
}  // namespace vantor
