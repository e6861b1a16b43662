#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "game/orphan_reaper.h"
#include "game/process.h"
#include "mods/files.h"
#include "mods/platform.h"
#include "platform/process_job.h"

extern char** environ;

namespace vantor::mods {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCannotVerify =
    "Could not verify game paths or running processes. Close this Quillrock instance and retry.";

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

enum class Role { none, launcher, minecraft, companion };

Role role_of(std::string_view name) {
    if (equal_ignoring_case(name, "prismlauncher.exe")) return Role::launcher;
    if (equal_ignoring_case(name, "java.exe") || equal_ignoring_case(name, "javaw.exe")) return Role::minecraft;
    if (equal_ignoring_case(name, "mod_tf_win64.exe")) return Role::companion;
    return Role::none;
}

std::string_view base_name(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// comm holds at most 15 bytes of the name.
bool comm_may_be_ours(std::string_view comm) {
    for (std::string_view name : {"prismlauncher.exe", "java.exe", "javaw.exe", "mod_tf_win64.exe"}) {
        if (equal_ignoring_case(comm, name.substr(0, std::min<std::size_t>(name.size(), 15)))) return true;
    }
    return false;
}

std::optional<std::string> read_small(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string out;
    std::array<char, 4096> buffer{};
    for (;;) {
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || out.size() > 65536) break;
        out.append(buffer.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

std::string process_exe(const fs::path& proc, int& error) {
    std::array<char, 4096> buffer{};
    ssize_t n = ::readlink((proc / "exe").c_str(), buffer.data(), buffer.size());
    if (n < 0) {
        error = errno;
        return {};
    }
    error = 0;
    return std::string(buffer.data(), static_cast<std::size_t>(n));
}

bool under_root(std::string_view path, std::string_view root) {
    return path.size() > root.size() && path[root.size()] == '/' &&
           equal_ignoring_case(path.substr(0, root.size()), root);
}

std::optional<fs::path> home_folder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') return fs::path(home);
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return fs::path(entry->pw_dir);
    return std::nullopt;
}

bool is_file(const fs::path& path) {
    std::error_code ignored;
    return fs::is_regular_file(path, ignored);
}

std::vector<char*> argv_of(std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    return argv;
}

// A thread that waits for a child we started and reaps it, so that it leaves
// no zombie. It is started before the child: a system that cannot start one
// refuses the child instead, and handing it the child later cannot fail.
class Reaper {
public:
    // The system's error number when no thread could be started.
    static std::expected<Reaper, int> start() {
        auto shared = std::make_shared<Shared>();
        try {
            std::thread([shared] {
                Child child;
                {
                    std::unique_lock lock(shared->mutex);
                    shared->handed.wait(lock, [&] { return shared->child.has_value(); });
                    child = *shared->child;
                }
                if (child.pid <= 0) return;
                const auto wait = [&](int flags) {
                    siginfo_t info{};
                    if (child.pidfd >= 0) {
                        while (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(child.pidfd), &info,
                                        WEXITED | flags) != 0 &&
                               errno == EINTR) {
                        }
                    } else {
                        while (::waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | flags) != 0 &&
                               errno == EINTR) {
                        }
                    }
                };
                // Told while its number is still held, then reaped.
                if (child.exited) {
                    wait(WNOWAIT);
                    child.exited();
                }
                wait(0);
                if (child.pidfd >= 0) ::close(child.pidfd);
            }).detach();
        } catch (const std::system_error& error) {
            return std::unexpected(error.code().value() != 0 ? error.code().value() : EAGAIN);
        }
        return Reaper(std::move(shared));
    }
    Reaper(Reaper&&) noexcept = default;
    Reaper& operator=(Reaper&&) = delete;
    // Ends the thread with nothing to reap unless a child was handed over.
    ~Reaper() { hand(Child{}); }

    // The thread waits for this child, calls `exited` (when given) once it
    // has ended and before it is reaped, then closes `pidfd` (when not -1).
    void reap(pid_t pid, int pidfd, std::function<void()> exited = {}) { hand(Child{pid, pidfd, std::move(exited)}); }

private:
    struct Child {
        pid_t pid = -1;
        int pidfd = -1;
        std::function<void()> exited;
    };
    struct Shared {
        std::mutex mutex;
        std::condition_variable handed;
        std::optional<Child> child;
    };
    explicit Reaper(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    void hand(Child child) {
        if (!shared_) return;
        {
            std::lock_guard lock(shared_->mutex);
            if (shared_->child) return;
            shared_->child = child;
        }
        shared_->handed.notify_one();
    }

    std::shared_ptr<Shared> shared_;
};

// A thread that starts a launcher's job and keeps it once its handle is let
// go, until the job ends: the job's death signal follows the thread that
// started it, which so lasts as long as the job or the daemon. Started
// before the job, as the reaper above is: a system that cannot start one
// refuses the launcher instead.
class Keeper {
public:
    static std::expected<Keeper, int> start() {
        auto shared = std::make_shared<Shared>();
        try {
            std::thread([shared] {
                std::optional<game::Process> process;
                {
                    std::unique_lock lock(shared->mutex);
                    shared->handed.wait(lock, [&] { return shared->command.has_value() || shared->done; });
                    if (shared->command) {
                        // Recorded as a game is, so that the next daemon ends
                        // what a crash of this one left of it.
                        shared->started = game::start_process(
                            *shared->command,
                            game::StartOptions{.ends_with_daemon = true, .linger = true, .null_output = true});
                        shared->command.reset();
                        shared->handed.notify_all();
                        shared->handed.wait(lock, [&] { return shared->done; });
                    }
                    process = std::move(shared->process);
                }
                while (process) {
                    auto polled = process->poll(std::chrono::seconds(1));
                    if (!polled || *polled) break;
                }
            }).detach();
        } catch (const std::system_error& error) {
            return std::unexpected(error.code().value() != 0 ? error.code().value() : EAGAIN);
        }
        return Keeper(std::move(shared));
    }
    Keeper(Keeper&&) noexcept = default;
    Keeper& operator=(Keeper&&) = delete;
    ~Keeper() { hand(std::nullopt); }

    // Starts the job of `command` on the thread and waits for its start.
    std::expected<game::Process, game::StartFailure> launch(game::ProcessCommand command) {
        std::unique_lock lock(shared_->mutex);
        shared_->command = std::move(command);
        shared_->handed.notify_all();
        shared_->handed.wait(lock, [&] { return shared_->started.has_value(); });
        auto started = std::move(*shared_->started);
        shared_->started.reset();
        return started;
    }

    // The thread keeps `process` (or nothing) and ends after it.
    void hand(std::optional<game::Process> process) {
        if (!shared_) return;
        {
            std::lock_guard lock(shared_->mutex);
            if (shared_->done) return;
            shared_->process = std::move(process);
            shared_->done = true;
        }
        shared_->handed.notify_all();
    }

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable handed;
        std::optional<game::ProcessCommand> command;
        std::optional<std::expected<game::Process, game::StartFailure>> started;
        std::optional<game::Process> process;
        bool done = false;
    };
    explicit Keeper(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    std::shared_ptr<Shared> shared_;
};

class SpawnedLauncher final : public LauncherProcess {
public:
    SpawnedLauncher(game::Process process, Keeper keeper) : process_(std::move(process)), keeper_(std::move(keeper)) {}
    // Not ours to stop: let go once it ends (or with the daemon).
    ~SpawnedLauncher() override {
        if (!ended_) keeper_.hand(std::move(process_));
    }

    std::expected<bool, Message> ended() override {
        if (ended_) return true;
        auto polled = process_.poll(std::chrono::milliseconds(0));
        if (!polled)
            return std::unexpected(with_error("Could not check Minecraft's launcher", std::strerror(polled.error())));
        ended_ = polled->has_value();
        return ended_;
    }

private:
    game::Process process_;
    Keeper keeper_;
    bool ended_ = false;
};

class SystemPrograms final : public Programs {
public:
    std::expected<Processes, Message> running_instance(const fs::path& root) override {
        const std::string root_text = root.native();
        Processes found;
        DIR* proc = ::opendir("/proc");
        if (proc == nullptr) return std::unexpected(std::string(kCannotVerify));
        const uid_t me = ::getuid();
        bool unreadable = false;
        while (const dirent* entry = ::readdir(proc)) {
            const std::string_view name = entry->d_name;
            if (name.empty() || name.find_first_not_of("0123456789") != std::string_view::npos) continue;
            const fs::path dir = fs::path("/proc") / std::string(name);
            struct stat st {};
            if (::stat(dir.c_str(), &st) != 0 || st.st_uid != me) continue;
            int error = 0;
            std::vector<std::string> candidates;
            std::string exe = process_exe(dir, error);
            if (error != 0) {
                // Gone, a zombie or a kernel thread answer ENOENT; a program
                // of ours whose path is hidden cannot be judged.
                if (error != ENOENT) {
                    auto comm = read_small(dir / "comm");
                    if (comm && comm_may_be_ours(std::string_view(*comm).substr(0, comm->find('\n'))))
                        unreadable = true;
                }
                continue;
            }
            candidates.push_back(std::move(exe));
            // A script or a program run through a binfmt handler: the
            // interpreter got its path as the first argument.
            if (auto cmdline = read_small(dir / "cmdline")) {
                const auto first_end = cmdline->find('\0');
                if (first_end != std::string::npos) {
                    std::string second = cmdline->substr(first_end + 1);
                    second = second.substr(0, second.find('\0'));
                    if (second.starts_with('/')) candidates.push_back(std::move(second));
                }
            }
            for (const auto& path : candidates) {
                if (!under_root(path, root_text)) continue;
                switch (role_of(base_name(path))) {
                case Role::launcher: found.launcher = true; break;
                case Role::minecraft: found.minecraft = true; break;
                case Role::companion: found.companion = true; break;
                case Role::none: break;
                }
            }
        }
        ::closedir(proc);
        if (unreadable) return std::unexpected(std::string(kCannotVerify));
        return found;
    }

    std::expected<Games, Message> steam_folders() override {
        std::vector<fs::path> roots;
        auto add = [&](const fs::path& candidate) {
            if (candidate.empty()) return;
            std::error_code error;
            fs::path canonical = fs::canonical(candidate, error);
            if (error) return;
            if (std::find(roots.begin(), roots.end(), canonical) == roots.end()) roots.push_back(canonical);
        };
        if (auto home = home_folder()) {
            add(*home / ".steam/steam");
            add(*home / ".local/share/Steam");
        }
        const std::size_t home_roots = roots.size();
        for (std::size_t i = 0; i < home_roots; ++i) {
            auto vdf = read_small(roots[i] / "steamapps/libraryfolders.vdf");
            if (!vdf) continue;
            for (const auto& path : vdf_library_paths(*vdf)) add(path);
        }
        Games games;
        for (const auto& root : roots) {
            const fs::path tf2 = root / "steamapps/common/Team Fortress 2";
            if (is_file(tf2 / "tf/tf2_misc_dir.vpk")) games.tf2 = tf2;
            const fs::path sdk = root / "steamapps/common/Source SDK Base 2013 Multiplayer";
            if (is_file(sdk / "hl2/hl2_misc_dir.vpk") && is_file(sdk / "bin/x64/launcher.dll") &&
                is_file(sdk / "bin/x64/steam_api64.dll"))
                games.sdk = sdk;
        }
        for (const auto* folder : {&games.tf2, &games.sdk}) {
            if (!*folder) continue;
            if (auto ok = check_install_path(**folder); !ok) return std::unexpected(ok.error());
        }
        return games;
    }

    std::expected<void, Message> open_steam(Prerequisite game) override {
        const auto failed = [](int code) {
            return std::unexpected(with_error("Could not open Steam", std::strerror(code)));
        };
        auto reaper = Reaper::start();
        if (!reaper) return failed(reaper.error());
        // Under a keeper of its own, their reaper: nothing the link starts
        // comes to the daemon as an orphan, where a game's end would take it
        // for that game's.
        const std::string keeper = game::game_init_program().string();
        if (keeper.empty()) return failed(ENOENT);
        std::vector<std::string> arguments = {keeper, std::string(platform::job_init::kKeepMode), "xdg-open",
                                              "steam://install/" + std::string(steam_app_id(game))};
        auto argv = argv_of(arguments);
        int error = 0;
        platform::UniqueFd pidfd;
        const auto pid = game::start_own_child([&]() -> std::optional<pid_t> {
            auto started = platform::start_program(argv.data(), environ);
            if (!started) {
                error = started.error();
                return std::nullopt;
            }
            pidfd = std::move(started->pidfd);
            return started->pid;
        });
        if (!pid) return failed(error);
        // Steam, when the link starts it, is the player's and stays: the end
        // of a game ends only what was seen of that game.
        reaper->reap(*pid, pidfd.release(), [pid = *pid] { game::forget_own_child(pid); });
        return {};
    }

    std::expected<std::unique_ptr<LauncherProcess>, Message> open_launcher(
        const fs::path& program, const std::vector<std::string>& arguments) override {
        const auto failed = [](int code) {
            return std::unexpected(with_error("Could not open Minecraft's launcher", std::strerror(code)));
        };
        // Files are unpacked without execute bits; the launcher gets its own.
        struct stat st {};
        if (::lstat(program.c_str(), &st) != 0) return failed(errno);
        if ((st.st_mode & S_IXUSR) == 0 && ::chmod(program.c_str(), (st.st_mode & 07777) | S_IXUSR) != 0)
            return failed(errno);
        // A job as a game's is, with a game's environment: what the launcher
        // starts (Minecraft) is told from the player's own programs, never
        // reaches the daemon's socket, and ends with the daemon (its death
        // signal, and its init's pipe to this process). It lasts while
        // Minecraft runs after the launcher has gone, and outlives the
        // worker's thread.
        auto keeper = Keeper::start();
        if (!keeper) return failed(keeper.error());
        game::ProcessCommand command = game::plain_command(program, program.parent_path(), environ);
        command.arguments = arguments;
        auto started = keeper->launch(std::move(command));
        if (!started) return failed(started.error().code);
        return std::make_unique<SpawnedLauncher>(std::move(*started), std::move(*keeper));
    }
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::shared_ptr<Programs> system_programs() { return std::make_shared<SystemPrograms>(); }

std::string_view steam_app_id(Prerequisite game) { return game == Prerequisite::tf2 ? "440" : "243750"; }

std::vector<std::string> vdf_library_paths(std::string_view vdf) {
    constexpr std::string_view kKey = "\"path\"";
    std::vector<std::string> paths;
    std::size_t at = 0;
    while ((at = vdf.find(kKey, at)) != std::string_view::npos) {
        std::size_t i = at + kKey.size();
        const std::size_t spaces = i;
        while (i < vdf.size() && is_space(vdf[i])) ++i;
        const std::size_t close = i < vdf.size() && vdf[i] == '"' ? vdf.find('"', i + 1) : std::string_view::npos;
        if (i == spaces || close == std::string_view::npos || close == i + 1) {
            ++at;
            continue;
        }
        std::string path;
        for (std::size_t j = i + 1; j < close; ++j) {
            path.push_back(vdf[j]);
            if (vdf[j] == '\\' && j + 1 < close && vdf[j + 1] == '\\') ++j;
        }
        paths.push_back(std::move(path));
        at = close + 1;
    }
    return paths;
}

}  // namespace vantor::mods
