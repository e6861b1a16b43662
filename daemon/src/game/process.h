#pragma once

// A game's process: what it is started with (program, arguments, a cleared
// environment with the allowed variables, working folder, null input, piped
// output), and the handle that owns it. The game runs as a job (see
// platform/process_job.h), so that its end, a stop and the daemon's end end
// whatever it started too.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/proc_stat.h"
#include "platform/unique_fd.h"

namespace vantor::game {

// The variables a hosted game started without a working folder may see.
std::span<const std::string_view> hosted_variables();
// The variables every other start may see.
std::span<const std::string_view> plain_variables();
// What a game needs of the desktop session on this system, after either list.
std::span<const std::string_view> desktop_variables();

// "NAME=value" for each name of the lists that `environment` (as `environ`)
// holds, with its value unchanged, in list order. Names are case-sensitive;
// each is copied once.
std::vector<std::string> allowed_environment(std::span<const std::string_view> names, const char* const* environment);

struct ProcessCommand {
    std::filesystem::path program;  // absolute
    std::vector<std::string> arguments;
    std::vector<std::string> environment;  // "NAME=value"
    std::filesystem::path working_dir;
};

// The plain start: no arguments, the plain list, the given folder.
ProcessCommand plain_command(const std::filesystem::path& executable, const std::filesystem::path& working_dir,
                             const char* const* environment);

// Sets the owner's execute bit of a regular file, never through a link;
// the errno otherwise.
std::expected<void, int> make_owner_executable(const std::filesystem::path& program);

struct StartOptions {
    // The game is killed when the thread that started it ends, and so with
    // the daemon at the latest, and where it has no namespace it is noted for
    // the next daemon of the data directory to end whatever it left. A game
    // without its host has no one to talk to.
    bool ends_with_daemon = false;
    // The job lasts while anything it started runs, after its program ended.
    bool linger = false;
    // Both outputs go nowhere; nothing to take.
    bool null_output = false;
};

// The job's first process, beside this program's own.
std::filesystem::path game_init_program();

// Why a game could not start: the errno, and whether it was the job's
// first process, a part of this program, that could not run (missing,
// empty, not runnable), which no repair of the game brings back.
struct StartFailure {
    int code = 0;
    bool init_failed = false;
};

// How a game ended, as waitpid's status reads.
using WaitStatus = int;

class Process {
public:
    Process() = default;
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    ~Process();

    // The job's first process: the game's own parent, the leader of its
    // session and group.
    int pid() const { return pid_; }
    // Whether the job is a PID namespace of its own.
    bool contained() const { return contained_; }
    // The read ends of the game's standard output and error, handed over once.
    platform::UniqueFd take_output();
    platform::UniqueFd take_error();

    // Waits for the job's first process to say that the game runs, at most
    // `limit`, asking `stopped` between short waits; ends the job when it
    // does not (ETIMEDOUT, ECANCELED) or the game could not start. Nothing
    // once it runs.
    std::expected<void, StartFailure> await_start(std::chrono::milliseconds limit,
                                                  const std::function<bool()>& stopped = {});

    // Waits at most `limit` for the game to end, or until `wake` (a
    // descriptor, when given) reads ready: its status once it has ended,
    // none while it runs, the errno when it cannot be asked.
    std::expected<std::optional<WaitStatus>, int> poll(std::chrono::milliseconds limit, int wake = -1);
    // Reads ready once the job's first process has ended, for a wait that
    // watches it beside others; `poll` then tells how the game ended.
    int end_handle() const { return pidfd_.get(); }
    // When a game without a namespace is next due to be looked at, by a
    // poll: no wait beside it should last longer. None for a game in a
    // namespace of its own, whose end alone needs seeing.
    std::optional<std::chrono::steady_clock::time_point> next_look() const;
    // Ends the whole job at once and reaps it; nothing when it was reaped
    // already.
    void terminate();

private:
    friend std::expected<Process, StartFailure> begin_process(const ProcessCommand& command, StartOptions options);
    int pid_ = -1;
    platform::UniqueFd pidfd_;
    platform::UniqueFd out_;
    platform::UniqueFd err_;
    platform::UniqueFd report_;        // the game's wait status, once it ends
    platform::UniqueFd daemon_;        // closing it ends the job
    std::optional<WaitStatus> ended_;  // seen, not yet reaped
    bool reaped_ = true;
    bool contained_ = false;
    bool starting_ = false;  // the first process's word not read yet
    // Without a namespace, for a poll that finds the game running: when its
    // tree is next looked at, the process made last at the last look, and
    // when its first process is next checked for a stop or a tracer.
    std::chrono::steady_clock::time_point next_look_{};
    std::optional<pid_t> made_last_;
    std::chrono::steady_clock::time_point next_stop_check_{};
    // Held open for those polls: /proc/loadavg, and the first process's status.
    ProcFile loadavg_;
    ProcFile status_;
};

// Starts the command as a job, in a PID namespace of its own where the
// system allows one (tried at each start; each change between the two said
// once in the log), with null input and both outputs piped; every other
// descriptor stays behind, and the signal mask and dispositions are the
// defaults. The game is known as a game before its program runs. Returns
// without waiting for the job's first process to say that the game runs:
// `await_start` waits for that.
std::expected<Process, StartFailure> begin_process(const ProcessCommand& command, StartOptions options = {});
// Both, within the usual bound.
std::expected<Process, StartFailure> start_process(const ProcessCommand& command, StartOptions options = {});

}  // namespace vantor::game
