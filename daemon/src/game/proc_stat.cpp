/*
 * Reads small text files of /proc and picks single facts out of their text: a process's state,
 * parent, session, start, users, tracer and children. Each reader takes the whole text first, and
 * the parsers then work on a string view without touching the system, so that one read can answer
 * several questions. A process that ends meanwhile shows up as none or an empty list, not as an
 * error. A shortage of descriptors or memory looks the same to the caller, so it is kept aside in
 * a flag per thread, to be asked for after the reads.
 */
#include "game/proc_stat.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/open_files.h"
#include "platform/unique_fd.h"

namespace vantor::game {

namespace {

// Stays set until it is asked for, through any number of later good reads. A caller who wants to
// judge one group of reads clears it with proc_read_ran_short before them and asks again after, on
// the same thread.
thread_local bool ran_short = false;

// Notes a failure for want of descriptors or memory, which says nothing of the process.
void note_failure(int code) {
    if (platform::descriptors_short(code)) ran_short = true;
}

// Every file read here but a children list is a few KiB.
constexpr std::size_t kMostSmall = 65536;
// A children list names at most every process number the kernel may give
// (its PID_MAX_LIMIT), each with a separator.
constexpr std::size_t kMostListed = std::size_t{4194304} * 8;

// The text of the open file `fd` from its start to its end, the read that
// gives nothing: the kernel gives a file of many records, a children list
// among them, at most a page per read, so a short read is no end. None
// past `most` bytes.
std::optional<std::string> read_from_start(int fd, std::size_t most) {
    std::string text;
    char buffer[4096];
    for (;;) {
        // The offset is the length gathered so far, so the descriptor's own position never moves.
        // A ProcFile can therefore be read again from the start with no seek.
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(text.size()));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            note_failure(errno);
            return std::nullopt;
        }
        if (got == 0) return text;
        text.append(buffer, static_cast<std::size_t>(got));
        // Checked after the append: a text of exactly `most` bytes passes, and at most one buffer
        // more than that is ever held.
        if (text.size() > most) return std::nullopt;
    }
}

std::optional<std::string> read_whole(const std::filesystem::path& path, std::size_t most) {
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) {
        note_failure(errno);
        return std::nullopt;
    }
    return read_from_start(fd.get(), most);
}

}  // namespace

bool proc_read_ran_short() { return std::exchange(ran_short, false); }

std::optional<std::string> read_proc_file(const std::filesystem::path& path) { return read_whole(path, kMostSmall); }

std::optional<std::string> read_proc_list(const std::filesystem::path& path) { return read_whole(path, kMostListed); }

// A file that does not open leaves the descriptor empty, and each later read gives none: the open
// is not tried again.
ProcFile::ProcFile(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)) {}

std::optional<std::string> ProcFile::read() const {
    if (!fd_) return std::nullopt;
    return read_from_start(fd_.get(), kMostSmall);
}

// The view returned points into `stat`, whose text must outlive it. In "42 (a) b) S 7 42 40" the
// last ')' is the one after b, so index 0 gives "S", 1 gives "7" and 3 gives "40".
std::optional<std::string_view> stat_field(std::string_view stat, int index) {
    // The command name may hold spaces and parentheses; the fields after it do not.
    const auto close = stat.rfind(')');
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view rest = stat.substr(close + 1);
    for (int field = 0;; ++field) {
        const auto start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos) return std::nullopt;
        rest = rest.substr(start);
        // The newline ends a field too: left on the last one, it would make number_of refuse the
        // number.
        const auto end = rest.find_first_of(" \n");
        if (field == index) return rest.substr(0, end);
        if (end == std::string_view::npos) return std::nullopt;
        rest = rest.substr(end);
    }
}

std::optional<pid_t> session_from_stat(std::string_view stat) {
    const auto field = stat_field(stat, 3);  // state, ppid, pgrp, session
    if (!field) return std::nullopt;
    const auto session = number_of<pid_t>(*field);
    // A session of 0, led from outside our PID namespace, counts as none here, while proc_stat_of
    // passes the 0 on.
    if (!session || *session <= 0) return std::nullopt;
    return session;
}

std::optional<std::uint64_t> start_time_from_stat(std::string_view stat) {
    // The state, index 0, is the third field of the whole line, so index 19 is the 22nd.
    const auto field = stat_field(stat, 19);
    if (!field) return std::nullopt;
    return number_of<std::uint64_t>(*field);
}

std::optional<std::string> stat_text_of(pid_t pid) { return read_proc_file("/proc/" + std::to_string(pid) + "/stat"); }

// All values come from one read, so they describe the same moment. State, parent and session must
// be there or the whole result is none; the start time and the thread count may be missing on
// their own.
std::optional<ProcStat> proc_stat_of(pid_t pid) {
    const auto stat = stat_text_of(pid);
    if (!stat || stat->size() > 4096) return std::nullopt;
    const auto state = stat_field(*stat, 0);
    const auto parent = stat_field(*stat, 1);
    const auto session = stat_field(*stat, 3);
    if (!state || !parent || !session) return std::nullopt;
    const auto parent_pid = number_of<pid_t>(*parent);
    const auto session_id = number_of<pid_t>(*session);
    if (!parent_pid || !session_id) return std::nullopt;
    // The 20th field of the line. A count that cannot be read becomes 0, which sends children_of
    // through every thread rather than the first alone.
    const auto threads = stat_field(*stat, 17);
    return ProcStat{.pid = pid,
                    .parent = *parent_pid,
                    .session = *session_id,
                    .zombie = *state == "Z" || *state == "X",
                    .stopped = *state == "T" || *state == "t",
                    .start_time = start_time_from_stat(*stat),
                    .threads = threads ? number_of<long>(*threads).value_or(0) : 0};
}

std::optional<pid_t> session_of(pid_t pid) {
    const auto stat = stat_text_of(pid);
    if (!stat || stat->size() > 4096) return std::nullopt;
    return session_from_stat(*stat);
}

bool stopped_or_traced(std::string_view status) {
    // "State:\tT (stopped)" or "t (tracing stop)".
    constexpr std::string_view kState = "\nState:";
    if (const auto at = status.find(kState); at != std::string_view::npos) {
        const auto state = status.find_first_not_of(" \t", at + kState.size());
        if (state != std::string_view::npos && (status[state] == 'T' || status[state] == 't')) return true;
    }
    // A traced process may well be running, with a state such as S, so the state alone does not
    // settle it. "TracerPid:\t812" gives true; "TracerPid:\t0", or no such line, gives false.
    const auto tracer = status_numbers(status, "TracerPid");
    return tracer.size() == 1 && tracer[0] != 0;
}

// The stat line settles a stopped process with one read; the status is read only for the rest, to
// find a tracer. A process that cannot be read counts as not stopped.
bool stopped_or_traced(pid_t pid) {
    if (const auto seen = proc_stat_of(pid); seen && seen->stopped) return true;
    const auto status = status_text_of(pid);
    return status && stopped_or_traced(*status);
}

std::optional<std::string> status_text_of(pid_t pid) {
    return read_proc_file("/proc/" + std::to_string(pid) + "/status");
}

std::vector<std::int64_t> status_numbers(std::string_view status, std::string_view name) {
    std::vector<std::int64_t> out;
    // The newline before the name ties the match to the start of a line, so the name cannot match
    // the tail of a longer one. The first line of the text is thus never found.
    const std::string key = "\n" + std::string(name) + ":";
    const auto at = status.find(key);
    if (at == std::string_view::npos) return out;
    std::string_view rest = status.substr(at + key.size());
    rest = rest.substr(0, rest.find('\n'));
    while (!rest.empty()) {
        const auto start = rest.find_first_not_of(" \t");
        if (start == std::string_view::npos) break;
        rest.remove_prefix(start);
        const auto end = rest.find_first_of(" \t");
        const auto number = number_of<std::int64_t>(rest.substr(0, end));
        // One bad word drops the numbers before it too, so a caller that checks the count never
        // takes part of a line for the whole.
        if (!number) return {};
        out.push_back(*number);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    }
    return out;
}

bool runs_only_as(pid_t pid, uid_t uid) {
    const auto status = status_text_of(pid);
    return status && runs_only_as(*status, uid);
}

bool runs_only_as(std::string_view status, uid_t uid) {
    const auto uids = status_numbers(status, "Uid");
    // The count matters: all_of is true for an empty list, so a status without a Uid line would
    // otherwise pass for any user.
    return uids.size() == 4 &&
           std::ranges::all_of(uids, [&](std::int64_t id) { return id == static_cast<std::int64_t>(uid); });
}

namespace {

// Whether this kernel lists a thread's children in /proc.
bool children_listed() {
    // Asked once and kept for the life of the daemon. An error counts as not listed, which leads
    // to the pass over /proc.
    static const bool listed = [] {
        const std::string self = std::to_string(::getpid());
        std::error_code ec;
        return std::filesystem::exists("/proc/" + self + "/task/" + self + "/children", ec);
    }();
    return listed;
}

// Appends to `out`, so the lists of several threads can gather in one vector. Unlike
// status_numbers, it skips a word that is no positive number and keeps the others.
void add_numbers(std::string_view text, std::vector<pid_t>& out) {
    while (!text.empty()) {
        const auto start = text.find_first_not_of(" \n");
        if (start == std::string_view::npos) return;
        text.remove_prefix(start);
        const auto end = text.find_first_of(" \n");
        if (const auto pid = number_of<pid_t>(text.substr(0, end)); pid && *pid > 0) out.push_back(*pid);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end);
    }
}

}  // namespace

std::optional<pid_t> last_pid_made(std::string_view loadavg) {
    std::string_view line(loadavg);
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.remove_suffix(1);
    // For "0.20 0.18 0.12 1/80 11206\n" the trimmed line ends in 11206, the text after its last
    // space. With the newline still there, number_of would give none.
    const auto space = line.rfind(' ');
    return number_of<pid_t>(space == std::string_view::npos ? line : line.substr(space + 1));
}

std::vector<pid_t> children_of_first_thread(pid_t pid) {
    if (!children_listed()) return children_of(pid);
    std::vector<pid_t> out;
    // The first thread's id is the process id, so the same number names both folders. A failed
    // read gives an empty list, just as a process without children does.
    const std::string id = std::to_string(pid);
    if (const auto listed = read_proc_list("/proc/" + id + "/task/" + id + "/children")) add_numbers(*listed, out);
    return out;
}

std::vector<pid_t> children_of(const ProcStat& process) {
    // A thread that starts meanwhile has no children yet.
    return process.threads == 1 ? children_of_first_thread(process.pid) : children_of(process.pid);
}

std::vector<pid_t> children_of(pid_t pid) {
    std::vector<pid_t> out;
    std::error_code ec;
    if (!children_listed()) {
        for (std::filesystem::directory_iterator entry("/proc", ec), end; !ec && entry != end; entry.increment(ec)) {
            // Names such as "self" or "meminfo" are no numbers and are passed over.
            const auto other = number_of<pid_t>(entry->path().filename().string());
            if (!other) continue;
            if (const auto seen = proc_stat_of(*other); seen && seen->parent == pid) out.push_back(*other);
        }
        // A pass that broke off still returns the children found until then; where the cause was a
        // shortage, the flag is what tells such a list from a full one.
        note_failure(ec.value());
        return out;
    }
    const std::string task = "/proc/" + std::to_string(pid) + "/task";
    // increment with an error code is used because ++ would throw, and a process may end during
    // the walk.
    for (std::filesystem::directory_iterator entry(task, ec), end; !ec && entry != end; entry.increment(ec)) {
        if (const auto listed = read_proc_list(entry->path() / "children")) add_numbers(*listed, out);
    }
    note_failure(ec.value());
    return out;
}

}  // namespace vantor::game
