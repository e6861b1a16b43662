#pragma once

// A job: a started program together with everything it starts, ended as one.
// Where the system lets an unprivileged user make a user namespace, the job
// is a PID namespace of its own (with a /proc of its own where the system
// allows the mount), led by a small init of ours that the kernel ends with
// all of the namespace; no system call of the program leaves it.
// Elsewhere the init leads a session of its own and, as the reaper of every
// process it leaves orphaned, ends its descendants itself.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/unique_fd.h"

namespace vantor::platform {

// A PID namespace as its /proc link names it.
struct PidNamespace {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const PidNamespace&, const PidNamespace&) = default;
};

enum class Containment : std::uint8_t { pid_namespace, session };

// What the init finds: its mode and the program's command line as
// arguments, the program's environment as its own, and these descriptors.
namespace job_init {
// Written by the init: 4 bytes, 0 once the program runs or the errno of its
// start; then, when the program ends, its wait status in 4 more.
inline constexpr int kReport = 3;
// Read by the init: the end of the job once its other end closes.
inline constexpr int kDaemon = 4;
inline constexpr std::string_view kNamespaceMode = "pid-namespace";
inline constexpr std::string_view kSessionMode = "session";
// After either mode: the job lasts, after the program has ended and its
// status was written, until nothing it started is left.
inline constexpr std::string_view kLinger = "-linger";
// Instead of a job: keeps a program opened for the player as its reaper.
inline constexpr std::string_view kKeepMode = "keep";
}  // namespace job_init

struct JobSpec {
    const char* init = nullptr;   // the init program, absolute
    char* const* argv = nullptr;  // the program's, argv[0] its absolute path
    char* const* envp = nullptr;
    const char* working_dir = nullptr;
    int output = -1;  // becomes the program's standard output
    int error = -1;   // and its standard error; its input is null
    Containment containment = Containment::pid_namespace;
    // A PID namespace job ends when the thread that started it ends.
    bool ends_with_thread = false;
    // The job outlives its program while anything it started runs.
    bool linger = false;
};

struct StartedJob {
    pid_t pid = -1;  // the init's, in this process's namespace
    UniqueFd pidfd;
    UniqueFd report;  // the read end of kReport, after the start's word
    UniqueFd daemon;  // the write end of kDaemon: closing it ends the job
    std::optional<PidNamespace> pid_namespace;
};

struct JobFailure {
    int code = 0;  // the errno; ETIMEDOUT when the init never gave its word
    // The system refused the namespaces; nothing was started.
    bool containment_refused = false;
    // The init itself could not be run (missing, empty, not runnable).
    bool init_failed = false;
};

// How long an init may take to say that the program runs: an exec that
// hangs, or an init that is not ours, must not hold its starter.
inline constexpr std::chrono::milliseconds kStartLimit{5000};

// Starts the job and lets its init go, without waiting for its word.
// `known` is called once the init exists and before the program may run, so
// that the job is known before anything of it can act. The init is then
// running; `report` holds its word to come.
std::expected<StartedJob, JobFailure> begin_job(const JobSpec& spec,
                                                const std::function<void(const StartedJob&)>& known);

// Waits for the init's word, at most `limit`, asking `stopped` between
// short waits. On a failure the job is left to its owner to end.
std::expected<void, JobFailure> await_job_start(StartedJob& job, std::chrono::milliseconds limit,
                                                const std::function<bool()>& stopped = {});

// Both, the job killed and reaped when its start fails.
std::expected<StartedJob, JobFailure> start_job(const JobSpec& spec,
                                                const std::function<void(const StartedJob&)>& known,
                                                std::chrono::milliseconds limit = kStartLimit);

// A program that the daemon opens for the player, outside any job.
struct StartedProgram {
    pid_t pid = -1;
    UniqueFd pidfd;
};

// Starts `argv[0]` (absolute) with `envp` as the leader of a session of its
// own, its standard streams null, every signal at its default and the limit
// of descriptors this process was given; the errno when it could not run.
std::expected<StartedProgram, int> start_program(char* const* argv, char* const* envp);

// The PID namespace of the process `pidfd` refers to (its number `pid` in
// ours), then each parent up to ours, ours left out: empty for a process of
// our own namespace. None when it cannot be read while that process lives.
std::optional<std::vector<PidNamespace>> pid_namespaces_of(int pidfd, pid_t pid);

// Whether the process of `pidfd` has ended (or the descriptor is unusable).
bool process_ended(int pidfd);

// Sends `signal` to the process of `pidfd`, never to one that took its number.
bool signal_process(int pidfd, int signal);

// A pidfd of the process `pid`, or -1.
int open_pidfd(pid_t pid);

// The PID namespace of `pid`'s process as a pidfd of it reads, while it
// lives; none otherwise.
std::optional<PidNamespace> pid_namespace_of(int pidfd, pid_t pid);

// Whether the process of `pidfd` (number `pid` in ours) is of our own PID
// namespace, while it lives; none when that cannot be read.
std::optional<bool> in_own_pid_namespace(int pidfd, pid_t pid);

// This process's own PID namespace; none when it cannot be read.
std::optional<PidNamespace> own_pid_namespace();

// The parent of the PID namespace of `pid`'s process (as a pidfd of it
// reads, while it lives); none when it has ended or the parent lies beyond
// what this process may see.
std::optional<PidNamespace> parent_pid_namespace_of(int pidfd, pid_t pid);

// A pidfd of a connected socket's peer as it connected where the kernel
// keeps one, else of `pid` now; -1 when neither can be had.
int peer_pidfd(int socket, pid_t pid);

}  // namespace vantor::platform
