#pragma once

// What /proc says of a process: its stat line and status, read and parsed in
// one place for every rule that needs a process's state, parent, session,
// start, users or children.

#include <sys/types.h>

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unique_fd.h"

namespace vantor::game {

// A decimal number that fills `text` exactly; none otherwise.
template <typename Number>
std::optional<Number> number_of(std::string_view text) {
    Number value{};
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

// A small file of /proc, to its end; none when it cannot be read whole, as
// when its process ends meanwhile, or holds more than 64 KiB.
std::optional<std::string> read_proc_file(const std::filesystem::path& path);
// The same for a list as long as the machine's processes, such as a
// thread's children.
std::optional<std::string> read_proc_list(const std::filesystem::path& path);

// Whether a read of /proc on this thread failed for want of descriptors or
// memory since the last call, which it clears: what such a read gave (none,
// or a list cut short) says nothing of the process.
bool proc_read_ran_short();

// The field `index` after the command name's closing ')' (0: the state).
std::optional<std::string_view> stat_field(std::string_view stat, int index);

// The session id in the text of /proc/<pid>/stat: the fourth field after the
// last ')'. None when the text does not read so.
std::optional<pid_t> session_from_stat(std::string_view stat);
// The start time (clock ticks after boot, the 22nd field) in that text.
std::optional<std::uint64_t> start_time_from_stat(std::string_view stat);

// A process as one read of its stat saw it.
struct ProcStat {
    pid_t pid = 0;
    pid_t parent = 0;
    pid_t session = 0;  // 0: led from outside our pid namespace
    bool zombie = false;
    bool stopped = false;  // stopped or traced
    std::optional<std::uint64_t> start_time;
    long threads = 0;  // 0: not read
};

// The text of /proc/<pid>/stat, and what it says; none once it has gone.
std::optional<std::string> stat_text_of(pid_t pid);
std::optional<ProcStat> proc_stat_of(pid_t pid);

std::optional<pid_t> session_of(pid_t pid);
// Whether the process `pid` is stopped or traced (its /proc stat and status).
bool stopped_or_traced(pid_t pid);

// The text of /proc/<pid>/status; none once it has gone.
std::optional<std::string> status_text_of(pid_t pid);
// The numbers of a line "<name>:\t<n>\t<n>..." of that text; empty when
// there is no such line or one of them is no number.
std::vector<std::int64_t> status_numbers(std::string_view status, std::string_view name);
// Whether every user id of the process `pid` (real, effective, saved and
// file system) is `uid`.
bool runs_only_as(pid_t pid, uid_t uid);
// The same, from the process's status text.
bool runs_only_as(std::string_view status, uid_t uid);

// The children of the process `pid`, of each of its threads, as the kernel
// lists them now (the living and the ended not yet reaped); empty once it
// has gone. Where the kernel keeps no such list, a pass over /proc.
std::vector<pid_t> children_of(pid_t pid);
// The children of the process `pid` that its first thread started, and the
// orphans that came to it as their reaper: the kernel hands them to its
// first thread while that runs.
std::vector<pid_t> children_of_first_thread(pid_t pid);
// The children of `process` as `children_of` lists them, in one read where
// it has one thread.
std::vector<pid_t> children_of(const ProcStat& process);

// A file of /proc held open and read again from its start at each read,
// which the kernel writes anew: no path is looked up again. Once its
// process has ended, reads fail.
class ProcFile {
public:
    ProcFile() = default;
    explicit ProcFile(const std::filesystem::path& path);
    // The whole file now; none when it cannot be read.
    std::optional<std::string> read() const;

private:
    platform::UniqueFd fd_;
};

// The number of the process made last in this process's PID namespace, from
// the text of /proc/loadavg (its last field): while it stays, no process
// was made.
std::optional<pid_t> last_pid_made(std::string_view loadavg);
// Whether the status text of a process says that it is stopped or traced.
bool stopped_or_traced(std::string_view status);

// A chain of parents longer than any honest one proves nothing.
inline constexpr int kMostParents = 4096;

// Calls `visit` with each parent of `process` in turn, nearest first, up to
// the system's first process, until it returns false: at most kMostParents,
// and never past a parent that cannot be read. Whether the walk reached its
// end (the first process, or `visit` said enough) within that bound.
template <typename Visit>
bool walk_parents(const ProcStat& process, Visit&& visit) {
    pid_t at = process.parent;
    for (int hop = 0; hop < kMostParents; ++hop) {
        if (at <= 0) return true;
        const auto up = proc_stat_of(at);
        if (!up) return true;
        if (!visit(*up)) return true;
        if (up->parent == at) return true;
        at = up->parent;
    }
    return false;
}

}  // namespace vantor::game
