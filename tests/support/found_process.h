#pragma once

// Signals a process that a test found (in /proc, in what a program printed)
// rather than started: by then it may have ended, and its number may have
// gone to another program.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vantor::testing {

// Sends `signal` to `pid` when `ours(pid)` holds while the process is seen
// alive: the signal goes through a descriptor of the process, so it reaches
// the one checked or none. One that ended in between, or is not ours, is no
// fault of the test: false. Any other refusal fails the test.
template <typename Ours>
bool signal_found(pid_t pid, int signal, Ours ours) {
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) {
        if (errno != ESRCH) ADD_FAILURE() << "pidfd_open " << pid << ": " << std::strerror(errno);
        return false;
    }
    auto send = [&](int which) { return ::syscall(SYS_pidfd_send_signal, fd, which, nullptr, 0) == 0; };
    bool sent = false;
    int error = 0;
    // Alive after the check: the check was of this process.
    if (ours(pid)) {
        sent = send(0) && send(signal);
        if (!sent) error = errno;
    }
    ::close(fd);
    if (!sent && error != 0 && error != ESRCH) ADD_FAILURE() << "signal " << pid << ": " << std::strerror(error);
    return sent;
}

}  // namespace vantor::testing
