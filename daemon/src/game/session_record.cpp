#include "game/session_record.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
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

struct Record {
    std::mutex mutex;
    fs::path path;  // empty until the daemon keeps one
    // The sessions of the games without a namespace that the record taken
    // over named, each with the start time of its leader as it ran then (0:
    // none ran). A leader of another start leads a later session that took
    // the number once the game's had gone: the player's own, never refused.
    std::unordered_map<pid_t, std::uint64_t> sessions;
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

// "boot <id>" then one "<pid> <start time>" line per recorded game, then
// the processes seen of those without a namespace: a record cut at its
// bound keeps every game's first process. The games are read under the
// record's lock, so the last write holds the last change.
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
    for (const auto& game : games) {
        if (!game.recorded) continue;
        for (const auto& seen : game.seen)
            text += std::to_string(seen.pid) + " " + std::to_string(seen.start_time) + " of " +
                    std::to_string(game.pid) + "\n";
    }
    // A record that cannot be written costs only the clean-up after a crash.
    // Only a crash of this daemon needs it: a new boot voids its entries.
    (void)library::write_file_atomically(record, text, library::Durability::this_boot);
}

// This process, its ancestors and their sessions: never ended by a record.
std::vector<pid_t> own_lineage() {
    std::vector<pid_t> out{::getpid(), ::getsid(0)};
    pid_t pid = ::getppid();
    for (int depth = 0; depth < 64 && pid > 0; ++depth) {
        out.push_back(pid);
        const auto stat = stat_text_of(pid);
        if (!stat) break;
        if (const auto session = session_from_stat(*stat)) out.push_back(*session);
        const auto parent = stat_field(*stat, 1);
        const auto next = parent ? number_of<pid_t>(*parent) : std::nullopt;
        if (!next || *next == pid) break;
        pid = *next;
    }
    return out;
}

// The numbers of a line "<name>:\t<n>\t<n>..." of /proc/<pid>/status.
std::vector<std::int64_t> status_numbers(std::string_view status, std::string_view name) {
    std::vector<std::int64_t> out;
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
        if (!number) return {};
        out.push_back(*number);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    }
    return out;
}

// Whether the process `pid` runs as this daemon's user, every id of it
// ours: a root daemon's record never names another user's.
bool runs_as_us(pid_t pid, const std::string& status) {
    const auto uids = status_numbers(status, "Uid");
    const auto own = static_cast<std::int64_t>(::geteuid());
    return uids.size() == 4 && std::ranges::all_of(uids, [&](std::int64_t uid) { return uid == own; }) && pid > 1;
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

// Whether the process `pid` is a job's first process of this program's,
// leading a session: the init started in its session mode.
bool is_session_init(pid_t pid) {
    const auto line = read_proc_file("/proc/" + std::to_string(pid) + "/cmdline");
    const std::string init = game_init_program().string();
    if (!line || init.empty()) return false;
    const std::string mode = init + std::string(1, '\0') + "session";
    return line->starts_with(mode) && line->size() > mode.size() &&
           ((*line)[mode.size()] == '\0' || (*line)[mode.size()] == '-');
}

}  // namespace

void record_game_sessions() {
    auto& record = kept_record();
    std::lock_guard lock(record.mutex);
    write_record(record.path);
}

void end_sessions(const std::vector<pid_t>& sessions) {
    if (sessions.empty()) return;
    std::error_code ec;
    for (fs::directory_iterator entry("/proc", ec), end; !ec && entry != end; entry.increment(ec)) {
        const auto pid = number_of<pid_t>(entry->path().filename().string());
        if (!pid || *pid <= 1 || *pid == ::getpid()) continue;
        // Held before the check: the kill reaches the process checked, never
        // one that took its number meanwhile.
        platform::UniqueFd pidfd(platform::open_pidfd(*pid));
        if (!pidfd) continue;
        const auto stat = stat_text_of(*pid);
        if (!stat) continue;
        const auto session = session_from_stat(*stat);
        if (session && std::ranges::find(sessions, *session) != sessions.end())
            platform::signal_process(pidfd.get(), SIGKILL);
    }
}

RecordEntries session_record_entries(std::string_view text, std::string_view boot) {
    RecordEntries out;
    const auto first = text.find('\n');
    // Numbers of another boot name other processes.
    if (text.substr(0, first) != "boot " + std::string(boot) || first == std::string_view::npos) return out;
    text.remove_prefix(first + 1);
    std::size_t lines = 0;
    while (!text.empty()) {
        if (++lines > kRecordEntries) {
            out.cut = true;
            break;
        }
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        std::vector<std::string_view> fields;
        for (std::string_view rest = line; !rest.empty();) {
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
    std::vector<pid_t> proven;
    std::vector<pid_t> games_of_seen;
    std::vector<SeenProcess> roots;
    std::unordered_set<pid_t> sessions;
    std::size_t namespaces = 0;
    if (auto read = read_record(record, kRecordBytes)) {
        auto [entries, cut] = session_record_entries(read->first, boot_id());
        outcome.cut = read->second || cut;
        const auto lineage = own_lineage();
        const auto own = [&](pid_t pid) { return std::ranges::find(lineage, pid) != lineage.end(); };
        // A game's other processes are born after its first one.
        const auto born_in_game = [&](const RecordEntry& seen) {
            return std::ranges::any_of(entries, [&](const RecordEntry& first) {
                return !first.of_game && !first.pid_namespace && first.pid == *seen.of_game &&
                       first.start_time <= seen.start_time;
            });
        };
        for (const auto& entry : entries) {
            // What is left of a game without a namespace is never served,
            // whether or not its first process still runs.
            if (!entry.pid_namespace) {
                const pid_t session = entry.of_game.value_or(entry.pid);
                if (!own(session)) sessions.insert(session);
            }
            if (own(entry.pid)) continue;
            platform::UniqueFd pidfd(platform::open_pidfd(entry.pid));
            if (!pidfd) continue;
            const auto stat = stat_text_of(entry.pid);
            if (!stat || start_time_from_stat(*stat) != entry.start_time) continue;
            // A line is proof only of a job of ours: a game may have written
            // it, naming any process it can see.
            const auto status = read_proc_file("/proc/" + std::to_string(entry.pid) + "/status");
            if (!status || !runs_as_us(entry.pid, *status)) continue;
            if (entry.pid_namespace) {
                // Still the first process of the namespace recorded: its end
                // is the namespace's, whatever the game did to its ties.
                if (!first_of_namespace_below_us(pidfd.get(), entry.pid, *status, *entry.pid_namespace)) continue;
                if (platform::signal_process(pidfd.get(), SIGKILL)) ++namespaces;
                continue;
            }
            if (entry.of_game) {
                if (!born_in_game(entry)) continue;
                // A process of the game as the crashed daemon last saw it,
                // wherever it went since, and the session it may lead now.
                const auto session = session_from_stat(*stat);
                if (session && !own(*session)) sessions.insert(*session);
                if (session && own(*session)) continue;
                if (platform::process_ended(pidfd.get())) continue;
                roots.push_back(SeenProcess{entry.pid, entry.start_time});
                if (std::ranges::find(games_of_seen, *entry.of_game) == games_of_seen.end())
                    games_of_seen.push_back(*entry.of_game);
                continue;
            }
            // Only a first process that still runs as the one recorded, is
            // our init and still leads its session, proves what the session is.
            if (session_from_stat(*stat) != entry.pid || !is_session_init(entry.pid)) continue;
            if (platform::process_ended(pidfd.get())) continue;
            if (std::ranges::find(proven, entry.pid) == proven.end()) {
                proven.push_back(entry.pid);
                roots.push_back(SeenProcess{entry.pid, entry.start_time});
            }
        }
        // What the game's processes started since the crashed daemon's last
        // look ends with them, wherever it went.
        end_with_descendants(roots, lineage);
    } else {
        std::error_code ec;
        outcome.unreadable = fs::symlink_status(record, ec).type() != fs::file_type::not_found;
    }
    end_sessions(proven);
    std::erase_if(games_of_seen, [&](pid_t game) { return std::ranges::find(proven, game) != proven.end(); });
    outcome.ended = proven.size() + games_of_seen.size() + namespaces;
    remove_stale_game_sockets(runtime_dir);
    // Read after the ends above: a leader killed there counts as gone.
    std::unordered_map<pid_t, std::uint64_t> leaders;
    for (const pid_t session : sessions) leaders.emplace(session, running_start_of(session));
    auto& kept = kept_record();
    std::lock_guard lock(kept.mutex);
    kept.path = record;
    kept.sessions = std::move(leaders);
    write_record(kept.path);
    return outcome;
}

bool of_recorded_game_session(pid_t session) {
    auto& kept = kept_record();
    std::lock_guard lock(kept.mutex);
    const auto found = kept.sessions.find(session);
    if (found == kept.sessions.end()) return false;
    // A number is not given again while a process keeps it as its session;
    // a leader that runs now but did not then, or another one, leads a
    // session of later and is none of the game's.
    const auto leader = running_start_of(session);
    if (leader != 0 && leader != found->second) {
        kept.sessions.erase(found);
        return false;
    }
    return true;
}

bool recorded_game_sessions_kept() {
    auto& kept = kept_record();
    std::lock_guard lock(kept.mutex);
    return !kept.sessions.empty();
}

}  // namespace vantor::game
