#include "game/session_record.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "game/orphan_reaper.h"
#include "game/proc_stat.h"
#include "game/process.h"
#include "game/running_games.h"
#include "game/stale_game_sockets.h"
#include "library/record_file.h"
#include "platform/unique_fd.h"

namespace vantor::game {

namespace fs = std::filesystem;

namespace {

// How a session that the record named is told from the player's own.
struct RefusedSession {
    // Its leader's start as the record names it, or its game's first
    // process's where it had no leader: a leader of another start leads a
    // later session that took the number once the game's had gone.
    std::uint64_t start = 0;
};

struct Record {
    std::mutex mutex;
    fs::path path;  // empty until the daemon keeps one
    std::unordered_map<pid_t, RefusedSession> sessions;
    // The earliest start of a game without a namespace in a record that was
    // cut: what it left may be anywhere past the cut.
    std::optional<std::uint64_t> cut_since;
};

// The start time of the process `pid` while it runs; 0 once it has ended.
std::uint64_t running_start_of(pid_t pid) {
    const auto stat = proc_stat_of(pid);
    if (!stat || stat->zombie || !stat->start_time) return 0;
    return *stat->start_time;
}

Record& kept_record() {
    static Record* const shared = new Record();
    return *shared;
}

// The record's text up to `limit` bytes, and whether more followed; none
// unless it opens at once as a regular file (a FIFO put in its place must
// not hold the start).
std::optional<std::pair<std::string, bool>> read_record(const fs::path& path, std::size_t limit) {
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd) return std::nullopt;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    std::string text(limit + 1, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    const bool more = got > limit;
    text.resize(std::min(got, limit));
    return std::pair{std::move(text), more};
}

std::string boot_id() {
    auto text = read_proc_file("/proc/sys/kernel/random/boot_id");
    if (!text) return "unknown";
    while (!text->empty() && (text->back() == '\n' || text->back() == ' ')) text->pop_back();
    return *text;
}

constexpr std::string_view kCutLine = "cut\n";

// "boot <id>" then one "<pid> <start time>" line per recorded game, then
// the processes seen of those without a namespace, and "cut" where they
// would not all fit in the bound: the reader then knows that what is past
// the cut may be anywhere. The games are read under the record's lock, so
// the last write holds the last change.
void write_record(const fs::path& record) {
    if (record.empty()) return;
    std::string text = "boot " + boot_id() + "\n";
    const auto games = running_games();
    for (const auto& game : games) {
        if (!game.recorded) continue;
        text += std::to_string(game.pid) + " " + std::to_string(game.start_time);
        if (game.pid_namespace)
            text += " " + std::to_string(game.pid_namespace->device) + " " + std::to_string(game.pid_namespace->inode);
        text += "\n";
    }
    bool cut = false;
    for (const auto& game : games) {
        if (!game.recorded) continue;
        for (const auto& seen : game.seen) {
            std::string line = std::to_string(seen.pid) + " " + std::to_string(seen.start_time) + " of " +
                               std::to_string(game.pid) + "\n";
            if (text.size() + line.size() + kCutLine.size() > kRecordBytes) {
                cut = true;
                break;
            }
            text += line;
        }
        if (cut) break;
    }
    if (cut) text += kCutLine;
    // A record that cannot be written costs only the clean-up after a crash.
    // Only a crash of this daemon needs it: a new boot voids its entries.
    (void)library::write_file_atomically(record, text, library::Durability::this_boot);
}

// This process and its ancestors: never ended by a record, nor anything
// below them.
std::vector<pid_t> own_lineage() {
    std::vector<pid_t> out{::getpid()};
    if (const auto self = proc_stat_of(::getpid()))
        walk_parents(*self, [&](const ProcStat& up) {
            out.push_back(up.pid);
            return true;
        });
    return out;
}

// Whether the process of `pidfd` (`pid` here) is still the first process of
// the PID namespace `recorded`, a namespace whose parent is this daemon's:
// pid 1 there and in no namespace below, and never one of this daemon's own.
bool first_of_namespace_below_us(int pidfd, pid_t pid, const std::string& status,
                                 const platform::PidNamespace& recorded) {
    const auto numbers = status_numbers(status, "NSpid");
    if (numbers.size() != 2 || numbers[0] != pid || numbers[1] != 1) return false;
    const auto ours = platform::own_pid_namespace();
    if (!ours || recorded == *ours) return false;
    if (platform::pid_namespace_of(pidfd, pid) != recorded) return false;
    if (platform::parent_pid_namespace_of(pidfd, pid) != ours) return false;
    return !platform::process_ended(pidfd);
}

// Whether the process `pid` is the game init that this daemon starts, in
// the mode `mode` (lingering or not): its command line, and its executable
// where it may be read. A container's init, a sandbox's or a browser's is
// none of ours, whatever else it shares with a job's.
bool is_our_init(pid_t pid, std::string_view mode) {
    const std::string init = game_init_program().string();
    if (init.empty()) return false;
    const auto line = read_proc_file("/proc/" + std::to_string(pid) + "/cmdline");
    if (!line) return false;
    const std::string head = init + std::string(1, '\0') + std::string(mode);
    if (!line->starts_with(head) || line->size() <= head.size()) return false;
    const std::string_view after = std::string_view(*line).substr(head.size());
    if (!after.starts_with('\0') && !after.starts_with(std::string(platform::job_init::kLinger) + '\0')) return false;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    // Ours may not read a process that may not be dumped; the rest still holds.
    if (ec) return ec == std::errc::permission_denied;
    // The kernel names the file itself, not a link to it; an update that
    // replaced the file leaves the old one named as deleted.
    static const std::string file = [&] {
        std::error_code unresolved;
        const fs::path resolved = fs::canonical(init, unresolved);
        return unresolved ? init : resolved.string();
    }();
    const std::string named = exe.string();
    return named == file || named == file + " (deleted)";
}

}  // namespace

void record_game_sessions() {
    auto& record = kept_record();
    std::lock_guard lock(record.mutex);
    write_record(record.path);
}

RecordEntries session_record_entries(std::string_view text, std::string_view boot) {
    RecordEntries out;
    const auto first = text.find('\n');
    // Numbers of another boot name other processes.
    if (text.substr(0, first) != "boot " + std::string(boot) || first == std::string_view::npos) return out;
    text.remove_prefix(first + 1);
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line == kCutLine.substr(0, kCutLine.size() - 1)) {
            out.cut = true;
            continue;
        }
        std::vector<std::string_view> fields;
        for (std::string_view rest = line; !rest.empty() && fields.size() < 5;) {
            const auto space = rest.find(' ');
            fields.push_back(rest.substr(0, space));
            rest.remove_prefix(space == std::string_view::npos ? rest.size() : space + 1);
        }
        if (fields.size() != 2 && fields.size() != 4) continue;
        const auto pid = number_of<pid_t>(fields[0]);
        const auto start = number_of<std::uint64_t>(fields[1]);
        if (!pid || !start || *pid <= 1) continue;
        RecordEntry read{*pid, *start, std::nullopt, std::nullopt};
        if (fields.size() == 4 && fields[2] == "of") {
            const auto game = number_of<pid_t>(fields[3]);
            if (!game || *game <= 1) continue;
            read.of_game = *game;
        } else if (fields.size() == 4) {
            const auto device = number_of<std::uint64_t>(fields[2]);
            const auto inode = number_of<std::uint64_t>(fields[3]);
            if (!device || !inode) continue;
            read.pid_namespace = platform::PidNamespace{*device, *inode};
        }
        out.entries.push_back(read);
    }
    return out;
}

TakeOver take_over_session_record(const fs::path& record, const fs::path& runtime_dir) {
    TakeOver outcome;
    std::unordered_map<pid_t, RefusedSession> sessions;
    std::optional<std::uint64_t> cut_since;
    const uid_t self_user = ::geteuid();
    if (auto read = read_record(record, kRecordBytes)) {
        auto [entries, cut] = session_record_entries(read->first, boot_id());
        outcome.cut = read->second || cut;
        const auto lineage = own_lineage();
        const auto own = [&](pid_t pid) { return std::ranges::find(lineage, pid) != lineage.end(); };
        // A line is proof of nothing: a game may have written it, naming any
        // process it can see. Our init, as it started, proves its game; any
        // other process is ended only where its writer could have ended it.
        EndPass pass(EndRule{.only_user = self_user, .spared = lineage});
        std::unordered_set<pid_t> games_ended;
        // The first processes of the games without a namespace, by pid.
        std::unordered_map<pid_t, std::uint64_t> firsts;
        for (const auto& entry : entries)
            if (!entry.of_game && !entry.pid_namespace) firsts.emplace(entry.pid, entry.start_time);
        // Cut by its writer, this daemon's: what is left of its games may
        // be past the cut. A longer file was written by another, who could
        // as well have left lines out.
        if (cut)
            for (const auto& [pid, start] : firsts) cut_since = std::min(cut_since.value_or(start), start);
        for (const auto& entry : entries) {
            if (own(entry.pid)) continue;
            const auto stat = proc_stat_of(entry.pid);
            const bool runs_as_recorded = stat && !stat->zombie && stat->start_time == entry.start_time;
            if (entry.pid_namespace) {
                if (!runs_as_recorded || !is_our_init(entry.pid, platform::job_init::kNamespaceMode)) continue;
                // Still the first process of the namespace recorded, which
                // ends with it and whose number is given to no other while
                // it runs: its end is the namespace's, whatever the game did
                // to its ties.
                platform::UniqueFd pidfd(platform::open_pidfd(entry.pid));
                const auto status = status_text_of(entry.pid);
                if (!pidfd || !status || !runs_only_as(*status, self_user) ||
                    !first_of_namespace_below_us(pidfd.get(), entry.pid, *status, *entry.pid_namespace))
                    continue;
                if (platform::signal_process(pidfd.get(), SIGKILL)) games_ended.insert(entry.pid);
                continue;
            }
            if (!entry.of_game) {
                if (!runs_as_recorded) {
                    // Gone: what is left of its session started after it.
                    if (!stat || stat->start_time == entry.start_time)
                        sessions.emplace(entry.pid, RefusedSession{entry.start_time});
                    continue;
                }
                // Running as recorded but no init of ours leading its
                // session: the player's, named by whoever wrote the line.
                if (stat->session != entry.pid || !is_our_init(entry.pid, platform::job_init::kSessionMode)) continue;
                sessions.emplace(entry.pid, RefusedSession{entry.start_time});
                if (pass.take(entry.pid, entry.start_time)) games_ended.insert(entry.pid);
                continue;
            }
            // Another process of a game as the crashed daemon last saw it:
            // born after the first process the record names, and the
            // daemon's user's, whatever it is now.
            const auto first = firsts.find(*entry.of_game);
            if (first == firsts.end() || entry.start_time < first->second || !runs_as_recorded) continue;
            if (!runs_only_as(entry.pid, self_user)) continue;
            // What leads its session now, or nothing: the session is left
            // of the game, as is what joins it later.
            if (stat->session > 0 && !own(stat->session)) {
                const bool leads = stat->session == entry.pid;
                sessions.emplace(stat->session, RefusedSession{leads ? entry.start_time : first->second});
            }
            // A root daemon's game may be root in its namespace and write
            // the record: under it such a line ends nothing.
            if (self_user == 0) continue;
            if (pass.take(entry.pid, entry.start_time)) games_ended.insert(*entry.of_game);
        }
        // What the games' processes started since the crashed daemon's last
        // look ends with them, wherever it went, as far as it runs as our
        // user.
        pass.take_below();
        pass.kill();
        outcome.ended = games_ended.size();
    } else {
        std::error_code ec;
        outcome.unreadable = fs::symlink_status(record, ec).type() != fs::file_type::not_found;
    }
    remove_stale_game_sockets(runtime_dir);
    auto& kept = kept_record();
    std::lock_guard lock(kept.mutex);
    kept.path = record;
    kept.sessions = std::move(sessions);
    kept.cut_since = cut_since;
    write_record(kept.path);
    return outcome;
}

bool of_recorded_game_session(const ProcStat& peer) {
    auto& kept = kept_record();
    std::lock_guard lock(kept.mutex);
    const auto found = kept.sessions.find(peer.session);
    if (found == kept.sessions.end() && !kept.cut_since) return false;
    const auto leader = running_start_of(peer.session);
    const auto born_after = [&](std::uint64_t since) { return peer.start_time && *peer.start_time >= since; };
    if (found != kept.sessions.end()) {
        // A number is not given again while a process keeps it as its
        // session; a leader of another start leads a session of later.
        if (leader != 0 && leader != found->second.start) {
            kept.sessions.erase(found);
        } else if (leader != 0 || born_after(found->second.start)) {
            return true;
        }
    }
    // Past a cut, what a game left may be in any session it led away.
    return kept.cut_since && born_after(*kept.cut_since) && (leader == 0 || leader >= *kept.cut_since);
}

bool recorded_game_sessions_kept() {
    auto& kept = kept_record();
    std::lock_guard lock(kept.mutex);
    return !kept.sessions.empty() || kept.cut_since;
}

}  // namespace vantor::game
