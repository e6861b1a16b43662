#include "game/process.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "game/sessions.h"

namespace vantor::game {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kHosted[] = {"HOME",         "LANG", "LC_ALL", "TMPDIR",     "USERPROFILE", "APPDATA",
                                        "LOCALAPPDATA", "TEMP", "TMP",    "SystemRoot", "WINDIR"};

constexpr std::string_view kPlain[] = {"HOME",
                                       "USER",
                                       "LOGNAME",
                                       "SHELL",
                                       "PATH",
                                       "LANG",
                                       "LC_ALL",
                                       "LC_CTYPE",
                                       "TMPDIR",
                                       "USERNAME",
                                       "USERPROFILE",
                                       "USERDOMAIN",
                                       "HOMEDRIVE",
                                       "HOMEPATH",
                                       "APPDATA",
                                       "LOCALAPPDATA",
                                       "PROGRAMDATA",
                                       "ProgramData",
                                       "ProgramFiles",
                                       "ProgramFiles(x86)",
                                       "ProgramW6432",
                                       "CommonProgramFiles",
                                       "CommonProgramFiles(x86)",
                                       "CommonProgramW6432",
                                       "PUBLIC",
                                       "ALLUSERSPROFILE",
                                       "COMPUTERNAME",
                                       "NUMBER_OF_PROCESSORS",
                                       "PROCESSOR_ARCHITECTURE",
                                       "PROCESSOR_IDENTIFIER",
                                       "OS",
                                       "PATHEXT",
                                       "SystemDrive",
                                       "SystemRoot",
                                       "WINDIR",
                                       "TEMP",
                                       "TMP"};

// A game draws its window and plays its sound through these.
constexpr std::string_view kDesktop[] = {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "XDG_RUNTIME_DIR", "PULSE_SERVER"};

#ifndef P_PIDFD
constexpr idtype_t P_PIDFD = static_cast<idtype_t>(3);
#endif

int pidfd_open(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// The status waitpid would give for what waitid reported.
WaitStatus wait_status_of(const siginfo_t& info) {
    if (info.si_code == CLD_EXITED) return (info.si_status & 0xff) << 8;
    // Killed, or killed with a core dump.
    return (info.si_status & 0x7f) | (info.si_code == CLD_DUMPED ? 0x80 : 0);
}

class FileActions {
public:
    FileActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
    ~FileActions() {
        if (ok_) ::posix_spawn_file_actions_destroy(&actions_);
    }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    bool ok() const { return ok_; }
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
    bool ok_ = false;
};

class Attributes {
public:
    Attributes() { ok_ = ::posix_spawnattr_init(&attributes_) == 0; }
    ~Attributes() {
        if (ok_) ::posix_spawnattr_destroy(&attributes_);
    }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
    bool ok() const { return ok_; }
    posix_spawnattr_t* get() { return &attributes_; }

private:
    posix_spawnattr_t attributes_{};
    bool ok_ = false;
};

}  // namespace

std::span<const std::string_view> hosted_variables() { return kHosted; }
std::span<const std::string_view> plain_variables() { return kPlain; }
std::span<const std::string_view> desktop_variables() { return kDesktop; }

std::vector<std::string> allowed_environment(std::span<const std::string_view> names, const char* const* environment) {
    std::vector<std::string> out;
    std::vector<std::string_view> copied;
    for (std::string_view name : names) {
        if (std::find(copied.begin(), copied.end(), name) != copied.end()) continue;
        for (const char* const* entry = environment; entry && *entry; ++entry) {
            const std::string_view text(*entry);
            if (text.size() > name.size() && text.starts_with(name) && text[name.size()] == '=') {
                out.emplace_back(text);
                copied.push_back(name);
                break;
            }
        }
    }
    return out;
}

ProcessCommand plain_command(const fs::path& executable, const fs::path& working_dir, const char* const* environment) {
    ProcessCommand command{.program = executable, .arguments = {}, .environment = {}, .working_dir = working_dir};
    command.environment = allowed_environment(plain_variables(), environment);
    auto desktop = allowed_environment(desktop_variables(), environment);
    command.environment.insert(command.environment.end(), std::make_move_iterator(desktop.begin()),
                               std::make_move_iterator(desktop.end()));
    return command;
}

std::expected<void, int> make_owner_executable(const fs::path& program) {
    platform::UniqueFd fd(::open(program.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!fd) return std::unexpected(errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return std::unexpected(errno);
    if (!S_ISREG(info.st_mode)) return std::unexpected(EACCES);
    if ((info.st_mode & S_IXUSR) == 0 && ::fchmod(fd.get(), (info.st_mode & 07777) | S_IXUSR) != 0)
        return std::unexpected(errno);
    return {};
}

Process::Process(Process&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::move(other.pidfd_)),
      out_(std::move(other.out_)),
      err_(std::move(other.err_)),
      ended_(std::exchange(other.ended_, std::nullopt)),
      reaped_(std::exchange(other.reaped_, true)) {}

Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        terminate();
        pid_ = std::exchange(other.pid_, -1);
        pidfd_ = std::move(other.pidfd_);
        out_ = std::move(other.out_);
        err_ = std::move(other.err_);
        ended_ = std::exchange(other.ended_, std::nullopt);
        reaped_ = std::exchange(other.reaped_, true);
    }
    return *this;
}

Process::~Process() { terminate(); }

platform::UniqueFd Process::take_output() { return std::move(out_); }
platform::UniqueFd Process::take_error() { return std::move(err_); }

std::expected<std::optional<WaitStatus>, int> Process::poll(std::chrono::milliseconds limit) {
    if (ended_) return ended_;
    if (reaped_ || !pidfd_) return std::unexpected(ECHILD);
    pollfd ready{.fd = pidfd_.get(), .events = POLLIN, .revents = 0};
    const int waited = ::poll(&ready, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(limit.count(), 0)));
    if (waited < 0 && errno != EINTR) return std::unexpected(errno);
    // The pidfd reads as ready once the process has ended, so a quiet one needs no second call.
    if (waited == 0) return std::optional<WaitStatus>{};
    siginfo_t info{};
    // Seen but left unreaped: the group keeps its number until the group is ended.
    if (::waitid(P_PIDFD, static_cast<id_t>(pidfd_.get()), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return std::unexpected(errno);
    if (info.si_pid == 0) return std::optional<WaitStatus>{};
    ended_ = wait_status_of(info);
    return ended_;
}

void Process::terminate() {
    if (reaped_) return;
    // The group first, while the game's own entry still holds its number.
    ::kill(-pid_, SIGKILL);
    siginfo_t info{};
    while (::waitid(P_PIDFD, static_cast<id_t>(pidfd_.get()), &info, WEXITED) != 0 && errno == EINTR) {
    }
    reaped_ = true;
    pidfd_.reset();
    forget_game_session(pid_);
}

namespace {

// A fork whose child only makes async-signal-safe calls until it runs the
// game: posix_spawn has no parent-death rule. The child's errno comes back
// through a pipe that the exec closes.
std::expected<pid_t, int> fork_with_parent_death(const ProcessCommand& command, char* const* argv, char* const* envp,
                                                 int out_write, int err_write) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return std::unexpected(errno);
    platform::UniqueFd report_read(report[0]);
    platform::UniqueFd report_write(report[1]);
    const pid_t parent = ::getpid();
    const char* const program = argv[0];
    const char* const working_dir = command.working_dir.c_str();
    const pid_t pid = ::fork();
    if (pid < 0) return std::unexpected(errno);
    if (pid == 0) {
        const auto fail = [&](int code) {
            (void)!::write(report_write.get(), &code, sizeof code);
            ::_exit(127);
        };
        if (::setsid() < 0) fail(errno);
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail(errno);
        // The daemon died before the rule was set.
        if (::getppid() != parent) ::_exit(127);
        const int null = ::open("/dev/null", O_RDONLY);
        if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(out_write, 1) < 0 || ::dup2(err_write, 2) < 0) fail(errno);
        if (::chdir(working_dir) != 0) fail(errno);
        // Nothing of the daemon's reaches the game; the report pipe closes
        // with the exec.
        if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0) fail(errno);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction defaults {};
        defaults.sa_handler = SIG_DFL;
        for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &defaults, nullptr);
        ::execve(program, argv, envp);
        fail(errno);
    }
    report_write.reset();
    int code = 0;
    ssize_t got;
    do {
        got = ::read(report_read.get(), &code, sizeof code);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof code)) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return std::unexpected(code);
    }
    return pid;
}

}  // namespace

std::expected<Process, int> start_process(const ProcessCommand& command, StartOptions options) {
    int out[2];
    int err[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return std::unexpected(errno);
    platform::UniqueFd out_read(out[0]);
    platform::UniqueFd out_write(out[1]);
    if (::pipe2(err, O_CLOEXEC) != 0) return std::unexpected(errno);
    platform::UniqueFd err_read(err[0]);
    platform::UniqueFd err_write(err[1]);

    const std::string program = command.program.string();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : command.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& entry : command.environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    pid_t pid = -1;
    if (options.ends_with_daemon) {
        auto forked = fork_with_parent_death(command, argv.data(), envp.data(), out_write.get(), err_write.get());
        if (!forked) return std::unexpected(forked.error());
        pid = *forked;
    } else {
        FileActions actions;
        Attributes attributes;
        if (!actions.ok() || !attributes.ok()) return std::unexpected(ENOMEM);
        int failed = ::posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
        if (!failed) failed = ::posix_spawn_file_actions_adddup2(actions.get(), out_write.get(), 1);
        if (!failed) failed = ::posix_spawn_file_actions_adddup2(actions.get(), err_write.get(), 2);
        if (!failed) failed = ::posix_spawn_file_actions_addchdir_np(actions.get(), command.working_dir.c_str());
        // Nothing of the daemon's reaches the game.
        if (!failed) failed = ::posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);
        sigset_t mask;
        sigemptyset(&mask);
        sigset_t defaults;
        sigfillset(&defaults);
        if (!failed) failed = ::posix_spawnattr_setsigmask(attributes.get(), &mask);
        if (!failed) failed = ::posix_spawnattr_setsigdefault(attributes.get(), &defaults);
        if (!failed)
            failed = ::posix_spawnattr_setflags(attributes.get(),
                                                POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        if (failed) return std::unexpected(failed);
        if (int started =
                ::posix_spawn(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(), envp.data()))
            return std::unexpected(started);
    }

    Process process;
    process.pid_ = pid;
    process.reaped_ = false;
    process.pidfd_ = platform::UniqueFd(pidfd_open(pid));
    if (!process.pidfd_) {
        const int error = errno;
        ::kill(-pid, SIGKILL);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        process.reaped_ = true;
        return std::unexpected(error);
    }
    note_game_session(pid, options.ends_with_daemon);
    process.out_ = std::move(out_read);
    process.err_ = std::move(err_read);
    return process;
}

}  // namespace vantor::game
