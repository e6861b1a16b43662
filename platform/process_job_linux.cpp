#include "platform/process_job.h"

#include <fcntl.h>
#include <linux/nsfs.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/open_files.h"

namespace vantor::platform {

namespace {

#ifndef CLONE_PIDFD
constexpr std::uint64_t CLONE_PIDFD = 0x00001000;
#endif
#ifndef SO_PEERPIDFD
constexpr int SO_PEERPIDFD = 77;
#endif
// The PID namespace of a pidfd's process, without a /proc path to race.
constexpr unsigned long kPidfdGetPidNamespace = _IO(0xFF, 5);

// clone3's arguments, as the kernel's first version of them reads.
struct CloneArgs {
    std::uint64_t flags = 0;
    std::uint64_t pidfd = 0;
    std::uint64_t child_tid = 0;
    std::uint64_t parent_tid = 0;
    std::uint64_t exit_signal = 0;
    std::uint64_t stack = 0;
    std::uint64_t stack_size = 0;
    std::uint64_t tls = 0;
};

// A fork with `flags` that hands back a pidfd of the child: clone3, else
// clone where the kernel is older. The child returns 0 as from fork, with
// only the calling thread: it may make async-signal-safe calls alone.
pid_t clone_with_pidfd(std::uint64_t flags, int& pidfd) {
    CloneArgs args;
    args.flags = flags | CLONE_PIDFD;
    args.pidfd = reinterpret_cast<std::uint64_t>(&pidfd);
    args.exit_signal = SIGCHLD;
    long pid = ::syscall(SYS_clone3, &args, sizeof args);
    if (pid < 0 && errno == ENOSYS)
        pid = ::syscall(SYS_clone, static_cast<unsigned long>(flags | CLONE_PIDFD | SIGCHLD), nullptr, &pidfd, nullptr,
                        nullptr);
    return static_cast<pid_t>(pid);
}

// The errno values by which a kernel or its security rules refuse the
// namespaces themselves.
bool refusal(int code) {
    return code == EPERM || code == EACCES || code == EINVAL || code == ENOSPC || code == EUSERS || code == ENOSYS;
}

bool write_text(const std::string& path, std::string_view text) {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    if (!fd) return false;
    ssize_t wrote;
    do {
        wrote = ::write(fd.get(), text.data(), text.size());
    } while (wrote < 0 && errno == EINTR);
    return wrote == static_cast<ssize_t>(text.size());
}

// The child's user namespace maps our own ids to themselves: all of them
// where we may (as root), else just ours, so that its files keep their
// owners and the game its user.
bool map_identity(pid_t child) {
    const std::string proc = "/proc/" + std::to_string(child);
    const std::string gid = std::to_string(::getegid());
    const std::string uid = std::to_string(::geteuid());
    if (!write_text(proc + "/gid_map", "0 0 4294967295\n")) {
        // An unprivileged map of our own group needs setgroups refused first.
        if (!write_text(proc + "/setgroups", "deny") || !write_text(proc + "/gid_map", gid + " " + gid + " 1\n"))
            return false;
    }
    return write_text(proc + "/uid_map", "0 0 4294967295\n") || write_text(proc + "/uid_map", uid + " " + uid + " 1\n");
}

std::optional<PidNamespace> namespace_of(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::nullopt;
    return PidNamespace{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

const std::optional<PidNamespace>& own_namespace() {
    static const std::optional<PidNamespace> own = [] {
        UniqueFd fd(::open("/proc/self/ns/pid", O_RDONLY | O_CLOEXEC));
        return fd ? namespace_of(fd.get()) : std::nullopt;
    }();
    return own;
}

// An open descriptor of the namespace of the pidfd's process while it lives.
UniqueFd namespace_descriptor(int pidfd, pid_t pid) {
    UniqueFd ns(::ioctl(pidfd, kPidfdGetPidNamespace, 0));
    if (ns) return ns;
    if (errno != ENOTTY && errno != EINVAL && errno != EOPNOTSUPP) return {};
    // An older kernel: by number, then the pidfd tells whether the number
    // still named that process.
    ns = UniqueFd(::open(("/proc/" + std::to_string(pid) + "/ns/pid").c_str(), O_RDONLY | O_CLOEXEC));
    if (!ns || process_ended(pidfd)) return {};
    return ns;
}

// In a child before its exec (async-signal-safe): no signal blocked or
// handled as the daemon's are, and the open-files limit the daemon was given.
void reset_for_exec() {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &defaults, nullptr);
    give_back_open_files_limit();
}

void reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// In the child, before anything of the job runs: async-signal-safe calls only.
[[noreturn]] void run_child(const JobSpec& spec, char* const* init_argv, int report, int daemon_read, int daemon_write,
                            int report_read) {
    int target_report = report;
    const auto fail = [&](int code) {
        (void)!::write(target_report, &code, sizeof code);
        ::_exit(127);
    };
    ::close(daemon_write);
    ::close(report_read);
    if (::setsid() < 0) fail(errno);
    if (spec.containment == Containment::pid_namespace && spec.ends_with_thread &&
        ::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
        fail(errno);
    // Run nothing before the job is known; the end of the pipe without a
    // word means the daemon is gone.
    char go = 0;
    ssize_t got;
    do {
        got = ::read(daemon_read, &go, 1);
    } while (got < 0 && errno == EINTR);
    if (got != 1) ::_exit(127);
    if (spec.containment == Containment::pid_namespace) {
        // The job's own /proc, so that the numbers it sees of itself name
        // it there; its mounts follow the system's and never the reverse. A
        // system that refuses the mount leaves the job the system's /proc.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_SLAVE, nullptr) == 0)
            (void)::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr);
    }
    // Above every target number first, so that no dup2 overwrites a source.
    const int out = ::fcntl(spec.output, F_DUPFD, 10);
    const int err = ::fcntl(spec.error, F_DUPFD, 10);
    const int rep = ::fcntl(report, F_DUPFD, 10);
    const int dae = ::fcntl(daemon_read, F_DUPFD, 10);
    if (out < 0 || err < 0 || rep < 0 || dae < 0) fail(errno);
    target_report = rep;
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null < 0) fail(errno);
    if (::dup2(null, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 || ::dup2(rep, job_init::kReport) < 0 ||
        ::dup2(dae, job_init::kDaemon) < 0)
        fail(errno);
    target_report = job_init::kReport;
    if (::chdir(spec.working_dir) != 0) fail(errno);
    // Nothing else of the daemon's reaches the job.
    if (::syscall(SYS_close_range, 5U, ~0U, 0U) != 0) {
        for (int fd = 5; fd < 65536; ++fd) ::close(fd);
    }
    reset_for_exec();
    ::execve(spec.init, init_argv, spec.envp);
    // Negative: the init itself, not the program, could not run.
    fail(-errno);
    ::_exit(127);
}

}  // namespace

bool process_ended(int pidfd) {
    pollfd watched{pidfd, POLLIN, 0};
    int polled;
    do {
        polled = ::poll(&watched, 1, 0);
    } while (polled < 0 && errno == EINTR);
    return polled != 0;
}

bool signal_process(int pidfd, int signal) { return ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0; }

int open_pidfd(pid_t pid) {
    if (pid <= 0) return -1;
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

std::optional<PidNamespace> pid_namespace_of(int pidfd, pid_t pid) {
    UniqueFd ns = namespace_descriptor(pidfd, pid);
    if (!ns) return std::nullopt;
    return namespace_of(ns.get());
}

std::optional<bool> in_own_pid_namespace(int pidfd, pid_t pid) {
    const auto& own = own_namespace();
    if (!own) return std::nullopt;
    UniqueFd ns = namespace_descriptor(pidfd, pid);
    if (!ns) return std::nullopt;
    const auto id = namespace_of(ns.get());
    if (!id) return std::nullopt;
    return *id == *own;
}

std::optional<PidNamespace> own_pid_namespace() { return own_namespace(); }

std::optional<PidNamespace> parent_pid_namespace_of(int pidfd, pid_t pid) {
    UniqueFd ns = namespace_descriptor(pidfd, pid);
    if (!ns) return std::nullopt;
    UniqueFd parent(::ioctl(ns.get(), NS_GET_PARENT));
    if (!parent || process_ended(pidfd)) return std::nullopt;
    return namespace_of(parent.get());
}

int peer_pidfd(int socket, pid_t pid) {
    int pidfd = -1;
    socklen_t size = sizeof pidfd;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERPIDFD, &pidfd, &size) == 0 && pidfd >= 0) return pidfd;
    if (pid <= 0) return -1;
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

std::optional<std::vector<PidNamespace>> pid_namespaces_of(int pidfd, pid_t pid) {
    const auto& own = own_namespace();
    if (!own) return std::nullopt;
    UniqueFd ns = namespace_descriptor(pidfd, pid);
    if (!ns) return std::nullopt;
    std::vector<PidNamespace> chain;
    // The kernel nests PID namespaces 32 deep at most.
    for (int depth = 0; depth < 40; ++depth) {
        const auto id = namespace_of(ns.get());
        if (!id) return std::nullopt;
        if (*id == *own) return chain;
        chain.push_back(*id);
        UniqueFd parent(::ioctl(ns.get(), NS_GET_PARENT));
        // Past the top that we may see: a namespace beside ours, not below it.
        if (!parent) return chain;
        ns = std::move(parent);
    }
    return chain;
}

std::expected<StartedJob, JobFailure> begin_job(const JobSpec& spec,
                                                const std::function<void(const StartedJob&)>& known) {
    const bool contained = spec.containment == Containment::pid_namespace;
    // The init's command line: its mode, then the program's.
    std::vector<char*> init_argv;
    init_argv.push_back(const_cast<char*>(spec.init));
    std::string mode(contained ? job_init::kNamespaceMode : job_init::kSessionMode);
    if (spec.linger) mode += job_init::kLinger;
    init_argv.push_back(const_cast<char*>(mode.c_str()));
    for (char* const* argument = spec.argv; *argument; ++argument) init_argv.push_back(*argument);
    init_argv.push_back(nullptr);

    int report[2];
    int daemon[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return std::unexpected(JobFailure{errno});
    UniqueFd report_read(report[0]);
    UniqueFd report_write(report[1]);
    if (::pipe2(daemon, O_CLOEXEC) != 0) return std::unexpected(JobFailure{errno});
    UniqueFd daemon_read(daemon[0]);
    UniqueFd daemon_write(daemon[1]);

    int pidfd = -1;
    const std::uint64_t flags = contained ? (CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNS) : 0;
    const pid_t pid = clone_with_pidfd(flags, pidfd);
    if (pid < 0) {
        const int code = errno;
        return std::unexpected(JobFailure{code, contained && refusal(code)});
    }
    if (pid == 0)
        run_child(spec, init_argv.data(), report_write.get(), daemon_read.get(), daemon_write.get(), report_read.get());
    report_write.reset();
    daemon_read.reset();

    StartedJob job;
    job.pid = pid;
    job.pidfd = UniqueFd(pidfd);
    const auto abandon = [&](JobFailure failure) {
        ::kill(pid, SIGKILL);
        reap(pid);
        return std::unexpected(failure);
    };
    if (contained) {
        if (!map_identity(pid)) return abandon(JobFailure{errno ? errno : EPERM, true});
        UniqueFd ns = namespace_descriptor(job.pidfd.get(), pid);
        job.pid_namespace = ns ? namespace_of(ns.get()) : std::nullopt;
        if (!job.pid_namespace) return abandon(JobFailure{errno ? errno : ESRCH});
    }
    known(job);
    const char go = 1;
    ssize_t wrote;
    do {
        wrote = ::write(daemon_write.get(), &go, 1);
    } while (wrote < 0 && errno == EINTR);
    // EPIPE here (SIGPIPE is ignored by its users): the child is gone.
    if (wrote != 1) return abandon(JobFailure{errno});
    job.report = std::move(report_read);
    job.daemon = std::move(daemon_write);
    return job;
}

std::expected<void, JobFailure> await_job_start(StartedJob& job, std::chrono::milliseconds limit,
                                                const std::function<bool()>& stopped) {
    constexpr std::chrono::milliseconds kSlice{50};
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int word = 0;
    std::size_t got = 0;
    auto* bytes = reinterpret_cast<char*>(&word);
    while (got < sizeof word) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::unexpected(JobFailure{ETIMEDOUT});
        if (stopped && stopped()) return std::unexpected(JobFailure{ECANCELED});
        pollfd ready{job.report.get(), POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(std::min(left, kSlice).count()));
        if (polled < 0 && errno != EINTR) return std::unexpected(JobFailure{errno});
        if (polled <= 0) continue;
        const ssize_t n = ::read(job.report.get(), bytes + got, sizeof word - got);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // Gone without its word.
        if (n <= 0) return std::unexpected(JobFailure{ECHILD});
        got += static_cast<std::size_t>(n);
    }
    if (word < 0) return std::unexpected(JobFailure{.code = -word, .init_failed = true});
    if (word != 0) return std::unexpected(JobFailure{word});
    return {};
}

std::expected<StartedProgram, int> start_program(char* const* argv, char* const* envp) {
    int failed[2];
    if (::pipe2(failed, O_CLOEXEC) != 0) return std::unexpected(errno);
    UniqueFd failed_read(failed[0]);
    UniqueFd failed_write(failed[1]);
    int pidfd = -1;
    const pid_t pid = clone_with_pidfd(0, pidfd);
    if (pid < 0) return std::unexpected(errno);
    if (pid == 0) {
        // Async-signal-safe calls only, as in any child of a threaded process.
        const auto fail = [&] {
            const int code = errno;
            (void)!::write(failed_write.get(), &code, sizeof code);
            ::_exit(127);
        };
        if (::setsid() < 0) fail();
        for (int fd = 0; fd < 3; ++fd) {
            const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            if (null < 0 || (null != fd && (::dup2(null, fd) < 0 || ::close(null) != 0))) fail();
        }
        reset_for_exec();
        ::execve(argv[0], argv, envp);
        fail();
    }
    failed_write.reset();
    StartedProgram started{pid, UniqueFd(pidfd)};
    // The end of the pipe without a word: the exec went through.
    int code = 0;
    ssize_t got;
    do {
        got = ::read(failed_read.get(), &code, sizeof code);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return started;
    reap(pid);
    return std::unexpected(code != 0 ? code : ECHILD);
}

std::expected<StartedJob, JobFailure> start_job(const JobSpec& spec,
                                                const std::function<void(const StartedJob&)>& known,
                                                std::chrono::milliseconds limit) {
    auto job = begin_job(spec, known);
    if (!job) return job;
    if (auto started = await_job_start(*job, limit); !started) {
        ::kill(job->pid, SIGKILL);
        reap(job->pid);
        return std::unexpected(started.error());
    }
    return job;
}

}  // namespace vantor::platform
