#include "game/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>

#include "diagnostics/log.h"
#include "game/orphan_reaper.h"
#include "game/proc_stat.h"
#include "game/running_games.h"
#include "game/session_record.h"
#include "platform/namespace_rule.h"
#include "platform/process_job.h"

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

constexpr std::string_view kTarget = "vantor_desktop_daemon::game";

// The status waitpid would give for what waitid reported.
WaitStatus wait_status_of(const siginfo_t& info) {
    if (info.si_code == CLD_EXITED) return (info.si_status & 0xff) << 8;
    // Killed, or killed with a core dump.
    return (info.si_status & 0x7f) | (info.si_code == CLD_DUMPED ? 0x80 : 0);
}

// What the last start found of the namespaces: a refusal may pass (ENOSPC
// while a browser's sandboxes hold them all), so each start tries again,
// and only a change is said.
enum class Namespaces : int { unknown, given, refused };
std::atomic<Namespaces> namespaces_seen{Namespaces::unknown};

void note_namespaces(Namespaces now, int code) {
    const Namespaces before = namespaces_seen.exchange(now);
    if (before == now) return;
    if (now == Namespaces::refused) {
        // The system's rule that forbids them, where one does: the one
        // thing a player can change about it.
        const auto number = diagnostics::field("code", static_cast<std::uint64_t>(code));
        if (const auto rule = platform::namespace_rule(code))
            diagnostics::warn(kTarget, "game_namespaces_refused", {number, diagnostics::field("reason", *rule)});
        else
            diagnostics::warn(kTarget, "game_namespaces_refused", {number});
    } else if (before == Namespaces::refused) {
        diagnostics::info(kTarget, "game_namespaces_given", {});
    }
}

// The init is a part of this program: the log names it (its folder is the
// daemon's own) and the errno of its start.
void log_init_unusable(int code) {
    diagnostics::error(kTarget, "game_init_unusable",
                       {diagnostics::field("component", "vantor-desktop-game-init"),
                        diagnostics::field("code", static_cast<std::uint64_t>(code))});
}

// Starts and the end of a game without a namespace never meet: what is
// being started is no orphan to end.
std::mutex& starts() {
    static std::mutex* const shared = new std::mutex();
    return *shared;
}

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

fs::path game_init_program() {
    static const fs::path program = [] {
        std::error_code error;
        const fs::path self = fs::read_symlink("/proc/self/exe", error);
        // Without our own folder there is no init to trust: the start fails.
        return error ? fs::path() : self.parent_path() / "vantor-desktop-game-init";
    }();
    return program;
}

Process::Process(Process&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::move(other.pidfd_)),
      out_(std::move(other.out_)),
      err_(std::move(other.err_)),
      report_(std::move(other.report_)),
      daemon_(std::move(other.daemon_)),
      ended_(std::exchange(other.ended_, std::nullopt)),
      reaped_(std::exchange(other.reaped_, true)),
      contained_(std::exchange(other.contained_, false)),
      starting_(std::exchange(other.starting_, false)),
      next_look_(other.next_look_),
      made_last_(other.made_last_),
      next_stop_check_(other.next_stop_check_),
      loadavg_(std::move(other.loadavg_)),
      status_(std::move(other.status_)) {}

Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        terminate();
        pid_ = std::exchange(other.pid_, -1);
        pidfd_ = std::move(other.pidfd_);
        out_ = std::move(other.out_);
        err_ = std::move(other.err_);
        report_ = std::move(other.report_);
        daemon_ = std::move(other.daemon_);
        ended_ = std::exchange(other.ended_, std::nullopt);
        reaped_ = std::exchange(other.reaped_, true);
        contained_ = std::exchange(other.contained_, false);
        starting_ = std::exchange(other.starting_, false);
        next_look_ = other.next_look_;
        made_last_ = other.made_last_;
        next_stop_check_ = other.next_stop_check_;
        loadavg_ = std::move(other.loadavg_);
        status_ = std::move(other.status_);
    }
    return *this;
}

Process::~Process() { terminate(); }

platform::UniqueFd Process::take_output() { return std::move(out_); }
platform::UniqueFd Process::take_error() { return std::move(err_); }

std::expected<void, StartFailure> Process::await_start(std::chrono::milliseconds limit,
                                                       const std::function<bool()>& stopped) {
    if (!starting_) return {};
    platform::StartedJob job;
    job.pid = pid_;
    job.report = std::move(report_);
    auto word = platform::await_job_start(job, limit, stopped);
    report_ = std::move(job.report);
    starting_ = false;
    if (!word) {
        if (word.error().init_failed) log_init_unusable(word.error().code);
        terminate();
        return std::unexpected(StartFailure{word.error().code, word.error().init_failed});
    }
    // The status comes when the game has ended; never waited for.
    const int flags = ::fcntl(report_.get(), F_GETFL);
    if (flags >= 0) ::fcntl(report_.get(), F_SETFL, flags | O_NONBLOCK);
    return {};
}

std::optional<std::chrono::steady_clock::time_point> Process::next_look() const {
    if (contained_ || ended_ || reaped_) return std::nullopt;
    return next_look_;
}

std::expected<std::optional<WaitStatus>, int> Process::poll(std::chrono::milliseconds limit, int wake) {
    if (starting_) return std::optional<WaitStatus>{};
    if (ended_) return ended_;
    if (reaped_ || !pidfd_) return std::unexpected(ECHILD);
    // A negative descriptor is left out of the wait.
    std::array<pollfd, 2> ready{pollfd{.fd = pidfd_.get(), .events = POLLIN, .revents = 0},
                                pollfd{.fd = wake, .events = POLLIN, .revents = 0}};
    const int waited = ::poll(ready.data(), ready.size(),
                              static_cast<int>(std::max<std::chrono::milliseconds::rep>(limit.count(), 0)));
    if (waited < 0 && errno != EINTR) return std::unexpected(errno);
    if (ready[0].revents == 0) {
        const auto now = std::chrono::steady_clock::now();
        // Each process of the game is kept as last seen, for the next
        // daemon's start after a crash of this one: a walk down the game's
        // own tree, within 100 ms of a poll once a process was made (while
        // none was, anywhere in our PID namespace, the game's are those
        // last seen, or fewer), which costs what the game holds, not what
        // the machine does.
        if (!contained_ && now >= next_look_) {
            next_look_ = now + std::chrono::milliseconds(100);
            const auto loadavg = loadavg_.read();
            const auto made_last = loadavg ? last_pid_made(*loadavg) : std::nullopt;
            if (!made_last || made_last != made_last_) {
                look_at_game(pid_);
                made_last_ = made_last;
            }
        }
        // Without a namespace the game may stop or trace its first process,
        // which then never reports: that is the game's end, and all of it
        // ends now, so that its outputs close with it. Checked every 250 ms
        // at most, however often the game is polled, on the polls that the
        // looks bring at the latest (every 300 ms): within the half second a
        // player waits for a game's end.
        if (!contained_ && now >= next_stop_check_) {
            next_stop_check_ = now + std::chrono::milliseconds(250);
            const auto status = status_.read();
            if (status && stopped_or_traced(*status) && !platform::process_ended(pidfd_.get())) {
                ended_ = (SIGSTOP << 8) | 0x7f;
                platform::signal_process(pidfd_.get(), SIGKILL);
                std::lock_guard guard(starts());
                end_game_remains(pid_);
                return ended_;
            }
        }
        // The pidfd reads as ready once the process has ended, so a quiet one needs no second call.
        return std::optional<WaitStatus>{};
    }
    siginfo_t info{};
    // Seen but left unreaped until the handle ends the job.
    if (::waitid(P_PIDFD, static_cast<id_t>(pidfd_.get()), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return std::unexpected(errno);
    if (info.si_pid == 0) return std::optional<WaitStatus>{};
    // The job's first process ends once the game has and everything it left
    // is gone; the game's own status came before.
    WaitStatus status = 0;
    std::size_t got = 0;
    while (report_ && got < sizeof status) {
        const ssize_t n = ::read(report_.get(), reinterpret_cast<char*>(&status) + got, sizeof status - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ended_ = got == sizeof status ? status : wait_status_of(info);
    // A first process that the game killed left the rest of it here: it
    // ends now, so that its outputs close with it.
    if (!contained_ && got != sizeof status) {
        std::lock_guard guard(starts());
        end_game_remains(pid_);
    }
    return ended_;
}

namespace {

// Waits at most `limit` for the process of `pidfd` to end.
bool ends_within(int pidfd, std::chrono::milliseconds limit) {
    pollfd ready{.fd = pidfd, .events = POLLIN, .revents = 0};
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const int waited =
            ::poll(&ready, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
        if (waited > 0) return true;
        if (waited == 0) return false;
        if (errno != EINTR) return false;
    }
}

}  // namespace

void Process::terminate() {
    if (reaped_) return;
    if (contained_) {
        // The namespace ends with its first process, all of it.
        ::kill(pid_, SIGKILL);
    } else {
        // The first process ends everything of the game, then itself, at
        // once. One that the game stopped, killed or traced cannot, nor one
        // that does not within a moment: what the game left, in its session
        // or out of it, is then ended here, the first process with it.
        daemon_.reset();
        if (stopped_or_traced(pid_) || !ends_within(pidfd_.get(), std::chrono::milliseconds(100))) {
            platform::signal_process(pidfd_.get(), SIGKILL);
            std::lock_guard guard(starts());
            end_game_remains(pid_);
        }
        if (!ends_within(pidfd_.get(), std::chrono::seconds(2))) platform::signal_process(pidfd_.get(), SIGKILL);
        std::lock_guard guard(starts());
        end_game_remains(pid_);
    }
    siginfo_t info{};
    while (::waitid(P_PIDFD, static_cast<id_t>(pidfd_.get()), &info, WEXITED) != 0 && errno == EINTR) {
    }
    reaped_ = true;
    pidfd_.reset();
    report_.reset();
    daemon_.reset();
    forget_game_session(pid_);
}

std::expected<Process, StartFailure> begin_process(const ProcessCommand& command, StartOptions options) {
    platform::UniqueFd out_read;
    platform::UniqueFd out_write;
    platform::UniqueFd err_read;
    platform::UniqueFd err_write;
    if (options.null_output) {
        out_write = platform::UniqueFd(::open("/dev/null", O_WRONLY | O_CLOEXEC));
        if (!out_write) return std::unexpected(StartFailure{errno});
        err_write = platform::UniqueFd(::fcntl(out_write.get(), F_DUPFD_CLOEXEC, 0));
        if (!err_write) return std::unexpected(StartFailure{errno});
    } else {
        int out[2];
        int err[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return std::unexpected(StartFailure{errno});
        out_read = platform::UniqueFd(out[0]);
        out_write = platform::UniqueFd(out[1]);
        if (::pipe2(err, O_CLOEXEC) != 0) return std::unexpected(StartFailure{errno});
        err_read = platform::UniqueFd(err[0]);
        err_write = platform::UniqueFd(err[1]);
    }

    const std::string program = command.program.string();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : command.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& entry : command.environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    const std::string init = game_init_program().string();
    const auto unusable = [&](int code) {
        log_init_unusable(code);
        return std::unexpected(StartFailure{code, true});
    };
    if (init.empty()) return unusable(ENOENT);
    platform::JobSpec spec{.init = init.c_str(),
                           .argv = argv.data(),
                           .envp = envp.data(),
                           .working_dir = command.working_dir.c_str(),
                           .output = out_write.get(),
                           .error = err_write.get(),
                           .containment = platform::Containment::pid_namespace,
                           .ends_with_thread = options.ends_with_daemon,
                           .linger = options.linger};
    pid_t noted = -1;
    const auto known = [&](const platform::StartedJob& job) {
        note_game_session(job.pid, job.pid_namespace, options.ends_with_daemon);
        noted = job.pid;
    };
    std::unique_lock guard(starts());
    auto started = platform::begin_job(spec, known);
    if (started) {
        note_namespaces(Namespaces::given, 0);
    } else if (started.error().containment_refused) {
        note_namespaces(Namespaces::refused, started.error().code);
        // What the first process leaves comes here, where it is ended.
        reap_orphans_here();
        spec.containment = platform::Containment::session;
        started = platform::begin_job(spec, known);
    }
    guard.unlock();
    if (started && options.ends_with_daemon) record_game_sessions();
    if (!started) {
        if (noted > 0) forget_game_session(noted);
        if (started.error().init_failed) return unusable(started.error().code);
        return std::unexpected(StartFailure{started.error().code});
    }

    Process process;
    process.pid_ = started->pid;
    process.pidfd_ = std::move(started->pidfd);
    process.report_ = std::move(started->report);
    process.daemon_ = std::move(started->daemon);
    process.contained_ = started->pid_namespace.has_value();
    if (!process.contained_) {
        const std::string proc = "/proc/" + std::to_string(process.pid_);
        process.loadavg_ = ProcFile("/proc/loadavg");
        process.status_ = ProcFile(proc + "/status");
    }
    process.reaped_ = false;
    process.starting_ = true;
    process.out_ = std::move(out_read);
    process.err_ = std::move(err_read);
    return process;
}

std::expected<Process, StartFailure> start_process(const ProcessCommand& command, StartOptions options) {
    auto process = begin_process(command, options);
    if (!process) return process;
    if (auto started = process->await_start(platform::kStartLimit); !started) {
        return std::unexpected(started.error());
    }
    return process;
}

}  // namespace vantor::game
