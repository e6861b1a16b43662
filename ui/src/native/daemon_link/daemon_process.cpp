/*
 * Spawns the daemon with its input and error output on pipes, and gives each daemon two detached
 * threads: one reaps it and raises an ExitFlag, the other drains its error output into a
 * StartOutput. Those two objects are shared between the threads and the DaemonProcess, each behind
 * its own mutex, so the threads can outlive the DaemonProcess. Stopping works through the input
 * pipe alone: its write end is closed, then the flag is awaited.
 */
#include "native/daemon_link/daemon_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "diagnostics/log.h"
#include "framework/display_environment.h"
#include "platform/hang_up.h"

namespace vantor::ui {

// The status is stored under the same lock as the flag, so a waiter that sees the flag set also
// sees the status.
void ExitFlag::set(std::optional<int> status) {
    {
        std::lock_guard lock(mutex_);
        set_ = true;
        status_ = status;
    }
    changed_.notify_all();
}

// Empty while the daemon runs, after a death by signal, and when waitpid gave no status. On Linux
// a raw status of 256 gives exit code 1.
std::optional<int> ExitFlag::exit_code() const {
    std::lock_guard lock(mutex_);
    if (!status_ || !WIFEXITED(*status_)) return std::nullopt;
    return WEXITSTATUS(*status_);
}

void StartOutput::append(std::string_view bytes) {
    std::lock_guard lock(mutex_);
    if (!keeping_) return;
    kept_.append(bytes);
    // Drops the oldest bytes: with 8192 kept and 100 more appended, the first 100 go.
    if (kept_.size() > kKept) kept_.erase(0, kept_.size() - kKept);
}

void StartOutput::end() {
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
    }
    changed_.notify_all();
}

// On a timeout this returns what has arrived so far, which may stop in the middle of a line.
std::string StartOutput::text(std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return ended_; });
    return kept_;
}

// The reader thread goes on draining the pipe after this; append just discards what it is given.
void StartOutput::served() {
    std::lock_guard lock(mutex_);
    keeping_ = false;
    kept_.clear();
    kept_.shrink_to_fit();
}

bool ExitFlag::is_set() const {
    std::lock_guard lock(mutex_);
    return set_;
}

bool ExitFlag::wait_for(std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return set_; });
}

namespace {

// Waits on the child's pidfd, reaps it and raises the flag; without a pidfd
// (an old kernel) waitpid alone does the same.
void watch_exit(pid_t pid, platform::UniqueFd pidfd, std::shared_ptr<ExitFlag> flag) {
    // A pidfd turns readable when the process ends, but poll does not reap it; the waitpid below
    // does.
    if (pidfd) {
        pollfd entry{pidfd.get(), POLLIN, 0};
        while (::poll(&entry, 1, -1) < 0 && errno == EINTR) {
        }
    }
    int status = 0;
    pid_t waited = 0;
    while ((waited = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    // The flag is raised even when waitpid failed, without a status, so that no waiter is left
    // hanging.
    flag->set(waited == pid ? std::optional<int>(status) : std::nullopt);
}

void read_output(platform::UniqueFd from, std::shared_ptr<StartOutput> output) {
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(from.get(), buffer, sizeof buffer);
        if (n > 0) {
            output->append(std::string_view(buffer, static_cast<std::size_t>(n)));
            continue;
        }
        // A signal only repeats the read; end of file or any other error ends the loop, and end()
        // then wakes whoever waits in text().
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    output->end();
}

}  // namespace

platform::IoResult<std::unique_ptr<DaemonProcess>> DaemonProcess::start(const std::filesystem::path& executable,
                                                                        const std::filesystem::path& data_dir) {
    int ends[2];
    // Close-on-exec keeps these ends out of other programs started from here. A stray copy of the
    // write end would hold the daemon's input open after close_input. The dup2 copies made in the
    // child do not carry the flag.
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(platform::IoError::last_os_error());
    platform::UniqueFd read_end(ends[0]), write_end(ends[1]);
    int errors[2];
    if (::pipe2(errors, O_CLOEXEC) != 0) return std::unexpected(platform::IoError::last_os_error());
    platform::UniqueFd error_read(errors[0]), error_write(errors[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, read_end.get(), STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, error_write.get(), STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The program's own signal handling (SIGTERM, SIGINT, SIGHUP) is not the
    // daemon's. A SIGHUP that the program was started with ignored (nohup)
    // stays ignored for the daemon too, so that both outlive the terminal.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    if (!platform::hang_up_ignored()) sigaddset(&defaults, SIGHUP);
    sigaddset(&defaults, SIGPIPE);
    // A signal mask is inherited through a spawn, so an empty one is set; a signal blocked in the
    // calling thread would otherwise stay blocked in the daemon.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::string program = executable.string();
    std::string flag = "--data-dir";
    std::string dir = data_dir.string();
    std::vector<char*> argv{program.data(), flag.data(), dir.data(), nullptr};
    // The daemon, and through it every game, gets the user's environment.
    std::vector<std::string> environment = framework::child_environment();
    // A store window is about to ask for the store home: its first reads
    // may go out as the daemon starts.
    const std::string read_ahead = "VANTOR_STORE_READ_AHEAD=";
    // Any inherited entry goes first, so the name appears once with the value 1.
    std::erase_if(environment, [&](const std::string& entry) { return entry.starts_with(read_ahead); });
    environment.push_back(read_ahead + "1");
    std::vector<char*> envp = framework::environment_array(environment);
    pid_t pid = 0;
    const int failed = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns its error number rather than setting errno.
    if (failed != 0) return std::unexpected(platform::IoError::from_errno(failed));
    read_end.reset();
    // While this program held a write end, read_output would never see end of file.
    error_write.reset();

    // The number cannot have passed to another process yet, since an ended child keeps it until
    // watch_exit reaps it.
    platform::UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    auto exited = std::make_shared<ExitFlag>();
    std::thread(watch_exit, pid, std::move(pidfd), exited).detach();
    auto output = std::make_shared<StartOutput>();
    std::thread(read_output, std::move(error_read), output).detach();
    return std::unique_ptr<DaemonProcess>(
        new DaemonProcess(pid, std::move(write_end), std::move(exited), std::move(output)));
}

DaemonProcess::~DaemonProcess() = default;

// No daemon counts as stopped. After a timeout the daemon is left running, and its watcher thread
// still reaps it when it ends.
bool stop_daemon_and_wait(std::unique_ptr<DaemonProcess> daemon, std::chrono::milliseconds limit) {
    if (!daemon) return true;
    daemon->close_input();
    // The flag is taken before the DaemonProcess is destroyed, since the wait needs it afterwards.
    auto exited = daemon->exited();
    daemon.reset();
    if (exited->wait_for(limit)) return true;
    diagnostics::warn("vantor_desktop_ui::native", "helper_stop_timed_out");
    return false;
}

}  // namespace vantor::ui
