// The first process of a game's job: starts the game, passes on the signals
// sent to the job, reaps what the game leaves and reports the game's end.
// As the first process of a PID namespace, its end is the namespace's: the
// kernel ends every process left in it. Leading a session instead, it reaps
// every orphan of the game and ends them all itself before it goes.
//
//   vantor-desktop-game-init <pid-namespace|session>[-linger] <program> [argument...]
//
// Lingering, it reports the program's end as ever but lasts until nothing
// that the program started is left (a launcher whose game runs on).
//
// with the program's environment as its own and the descriptors of
// platform/process_job.h.
//
//   vantor-desktop-game-init keep <program> [argument...]
//
// keeps a program that the daemon opens for the player (the link opener
// and what it starts): their reaper, so that none of them comes to the
// daemon as an orphan to be taken for a game's. It never ends any of them,
// and lasts until the last has gone.

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/process_job.h"

extern char** environ;

namespace {

namespace job_init = vantor::platform::job_init;

// Before anything else of this program runs: a process that may not be
// dumped may not be traced, nor its descriptors opened through /proc, by
// anything without the right to trace in its user namespace, which the
// game of an ordinary user's daemon never has. The game itself, started
// anew, is dumpable again.
[[gnu::constructor(101)]] void refuse_tracing() { ::prctl(PR_SET_DUMPABLE, 0); }

constexpr int kPassedOn[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGWINCH, SIGCONT};

void report(int word) {
    const char* bytes = reinterpret_cast<const char*>(&word);
    std::size_t sent = 0;
    while (sent < sizeof word) {
        const ssize_t n = ::write(job_init::kReport, bytes + sent, sizeof word - sent);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

// The parent, session and state of a /proc entry; false when it is gone.
bool read_stat(const char* pid, pid_t& parent, pid_t& session, char& state) {
    // Room for any entry name (at most 255 bytes).
    char path[sizeof "/proc//stat" + 256];
    std::snprintf(path, sizeof path, "/proc/%s/stat", pid);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[1024];
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0) return false;
    text[got] = '\0';
    // The command name may hold anything but ends at the last ')'.
    const char* close = std::strrchr(text, ')');
    if (!close) return false;
    int group = 0;
    return std::sscanf(close + 1, " %c %d %d %d", &state, &parent, &group, &session) == 4;
}

// Ends every process of this session and every child, the orphans that
// come to this reaper as their parents end among them, until none is left.
void end_all() {
    const pid_t self = ::getpid();
    for (int round = 0; round < 10000; ++round) {
        bool live = false;
        if (DIR* proc = ::opendir("/proc")) {
            while (const dirent* entry = ::readdir(proc)) {
                if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
                const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
                if (pid == self) continue;
                // Held before the check, so that the kill reaches the process
                // that was checked and never one that took its number.
                const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
                if (pidfd < 0) continue;
                pid_t parent = 0;
                pid_t session = 0;
                char state = 0;
                if (read_stat(entry->d_name, parent, session, state) && state != 'Z' &&
                    (parent == self || session == self)) {
                    ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
                    live = true;
                }
                ::close(pidfd);
            }
            ::closedir(proc);
        }
        bool children = false;
        for (;;) {
            const pid_t reaped = ::waitpid(-1, nullptr, WNOHANG);
            if (reaped > 0) continue;
            children = reaped == 0 || (reaped < 0 && errno == EINTR);
            break;
        }
        if (!live && !children) return;
        ::usleep(1000);
    }
}

// The keeper's whole life: the program, found in PATH, and whatever comes
// here, reaped until none is left.
int keep(char** argv) {
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) return 127;
    const pid_t program = ::fork();
    if (program < 0) return 127;
    if (program == 0) {
        ::execvp(argv[0], argv);
        ::_exit(127);
    }
    int status = 0;
    int first = 0;
    for (;;) {
        const pid_t reaped = ::waitpid(-1, &status, 0);
        if (reaped < 0 && errno == EINTR) continue;
        if (reaped < 0) break;
        if (reaped == program) first = WIFEXITED(status) ? WEXITSTATUS(status) : 127;
    }
    return first;
}

}  // namespace

int main(int argc, char** argv) {
    ::prctl(PR_SET_DUMPABLE, 0);
    if (argc < 3) return 127;
    const std::string_view mode = argv[1];
    if (mode == job_init::kKeepMode) return keep(argv + 2);
    const bool linger = mode.ends_with(job_init::kLinger);
    const bool session =
        mode.substr(0, mode.size() - (linger ? job_init::kLinger.size() : 0)) == job_init::kSessionMode;
    ::fcntl(job_init::kReport, F_SETFD, FD_CLOEXEC);
    ::fcntl(job_init::kDaemon, F_SETFD, FD_CLOEXEC);
    // Orphans of the game come here rather than to the system's reaper.
    if (session && ::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        report(errno);
        return 127;
    }

    sigset_t watched;
    sigemptyset(&watched);
    sigaddset(&watched, SIGCHLD);
    for (const int signal : kPassedOn) sigaddset(&watched, signal);
    sigset_t none;
    sigemptyset(&none);
    if (::sigprocmask(SIG_BLOCK, &watched, nullptr) != 0) {
        report(errno);
        return 127;
    }
    const int signals = ::signalfd(-1, &watched, SFD_CLOEXEC);
    int started[2];
    if (signals < 0 || ::pipe2(started, O_CLOEXEC) != 0) {
        report(errno);
        return 127;
    }

    const pid_t game = ::fork();
    if (game < 0) {
        report(errno);
        return 127;
    }
    if (game == 0) {
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(argv[2], argv + 2, environ);
        const int code = errno;
        (void)!::write(started[1], &code, sizeof code);
        ::_exit(127);
    }
    ::close(started[1]);
    int code = 0;
    ssize_t got;
    do {
        got = ::read(started[0], &code, sizeof code);
    } while (got < 0 && errno == EINTR);
    ::close(started[0]);
    if (got == static_cast<ssize_t>(sizeof code)) {
        ::waitpid(game, nullptr, 0);
        report(code);
        return 127;
    }
    report(0);
    // The game's outputs are its own: their ends come with its end.
    ::close(1);
    ::close(2);

    int status = 0;
    bool ended = false;
    bool reported = false;
    while (!ended) {
        pollfd waits[2] = {{signals, POLLIN, 0}, {job_init::kDaemon, POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // The daemon is gone, or ends the job.
        if (waits[1].revents != 0) break;
        signalfd_siginfo info{};
        if (::read(signals, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) continue;
        if (info.ssi_signo != SIGCHLD) {
            // Never to a process that took the ended game's number.
            if (!reported) ::kill(game, static_cast<int>(info.ssi_signo));
            continue;
        }
        for (;;) {
            int waited = 0;
            const pid_t reaped = ::waitpid(-1, &waited, WNOHANG);
            if (reaped < 0 && errno == EINTR) continue;
            if (reaped <= 0) break;
            if (reaped == game) {
                status = waited;
                ended = true;
            }
        }
        if (linger && (ended || reported)) {
            if (!reported) report(status);
            reported = true;
            // Over once no child is left, the orphans that came here among them.
            siginfo_t left{};
            ended = ::waitid(P_ALL, 0, &left, WEXITED | WNOHANG | WNOWAIT) < 0 && errno == ECHILD;
        }
    }
    if (ended && !reported) report(status);
    if (session) end_all();
    return 0;
}
