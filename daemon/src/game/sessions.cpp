#include "game/sessions.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "library/record_file.h"
#include "platform/unique_fd.h"

namespace vantor::game {

namespace fs = std::filesystem;

namespace {

struct Leader {
    pid_t pid = 0;
    bool recorded = false;
    std::uint64_t start_time = 0;
    std::optional<platform::PidNamespace> pid_namespace;
};

struct Registry {
    std::mutex mutex;
    std::vector<Leader> leaders;
    std::vector<pid_t> helpers;  // sessions of the daemon's own programs
    fs::path record;             // empty until the daemon keeps one
};

Registry& registry() {
    static Registry* const shared = new Registry();
    return *shared;
}

// The field `index` after the command name's closing ')' (0: the state).
std::optional<std::string_view> stat_field(std::string_view stat, int index) {
    // The command name may hold spaces and parentheses; the fields after it do not.
    const auto close = stat.rfind(')');
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view rest = stat.substr(close + 1);
    for (int field = 0;; ++field) {
        const auto start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos) return std::nullopt;
        rest = rest.substr(start);
        const auto end = rest.find_first_of(" \n");
        if (field == index) return rest.substr(0, end);
        if (end == std::string_view::npos) return std::nullopt;
        rest = rest.substr(end);
    }
}

template <typename Number>
std::optional<Number> number_of(std::string_view text) {
    Number value{};
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

// A small file of /proc; none when it cannot be read whole, as when its
// process ends meanwhile.
std::optional<std::string> read_small(const fs::path& path) {
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) return std::nullopt;
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) return text;
        text.append(buffer, static_cast<std::size_t>(got));
        if (text.size() > 65536) return std::nullopt;
    }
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

std::optional<std::string> stat_of(pid_t pid) { return read_small("/proc/" + std::to_string(pid) + "/stat"); }

std::string boot_id() {
    auto text = read_small("/proc/sys/kernel/random/boot_id");
    if (!text) return "unknown";
    while (!text->empty() && (text->back() == '\n' || text->back() == ' ')) text->pop_back();
    return *text;
}

// "boot <id>" then one "<pid> <start time>" line per recorded leader.
void write_record(const Registry& shared) {
    if (shared.record.empty()) return;
    std::string text = "boot " + boot_id() + "\n";
    for (const auto& leader : shared.leaders) {
        if (!leader.recorded) continue;
        text += std::to_string(leader.pid) + " " + std::to_string(leader.start_time);
        if (leader.pid_namespace)
            text +=
                " " + std::to_string(leader.pid_namespace->device) + " " + std::to_string(leader.pid_namespace->inode);
        text += "\n";
    }
    // A record that cannot be written costs only the clean-up after a crash.
    // Only a crash of this daemon needs it: a new boot voids its entries.
    (void)library::write_file_atomically(shared.record, text, library::Durability::this_boot);
}

// This process, its ancestors and their sessions: never ended by a record.
std::vector<pid_t> own_lineage() {
    std::vector<pid_t> out{::getpid(), ::getsid(0)};
    pid_t pid = ::getppid();
    for (int depth = 0; depth < 64 && pid > 0; ++depth) {
        out.push_back(pid);
        const auto stat = stat_of(pid);
        if (!stat) break;
        if (const auto session = session_from_stat(*stat)) out.push_back(*session);
        const auto parent = stat_field(*stat, 1);
        const auto next = parent ? number_of<pid_t>(*parent) : std::nullopt;
        if (!next || *next == pid) break;
        pid = *next;
    }
    return out;
}

// "vantor-game-<daemon pid>-<hex>" of a daemon that no longer runs.
bool stale_game_socket(const fs::path& path) {
    const std::string name = path.filename().string();
    constexpr std::string_view kPrefix = "vantor-game-";
    if (!name.starts_with(kPrefix)) return false;
    const std::string_view rest = std::string_view(name).substr(kPrefix.size());
    const auto dash = rest.find('-');
    if (dash == std::string_view::npos) return false;
    const auto pid = number_of<pid_t>(rest.substr(0, dash));
    if (!pid || *pid <= 0) return false;
    if (*pid == ::getpid()) return false;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) return false;
    // Only a process that is gone leaves its files to us: a running daemon
    // (of another data directory) keeps its games' files, and so does any
    // other live process that made such a socket, a test's among them.
    return !fs::exists("/proc/" + std::to_string(*pid));
}

}  // namespace

std::optional<pid_t> session_from_stat(std::string_view stat) {
    const auto field = stat_field(stat, 3);  // state, ppid, pgrp, session
    if (!field) return std::nullopt;
    const auto session = number_of<pid_t>(*field);
    if (!session || *session <= 0) return std::nullopt;
    return session;
}

std::optional<std::uint64_t> start_time_from_stat(std::string_view stat) {
    const auto field = stat_field(stat, 19);
    if (!field) return std::nullopt;
    return number_of<std::uint64_t>(*field);
}

std::optional<pid_t> session_of(pid_t pid) {
    const auto stat = stat_of(pid);
    if (!stat || stat->size() > 4096) return std::nullopt;
    return session_from_stat(*stat);
}

bool stopped_or_traced(pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    if (const auto stat = stat_of(pid)) {
        const auto state = stat_field(*stat, 0);
        if (state == "T" || state == "t") return true;
    }
    const auto status = read_small(proc + "/status");
    if (!status) return false;
    constexpr std::string_view kTracer = "\nTracerPid:";
    const auto at = status->find(kTracer);
    if (at == std::string::npos) return false;
    const auto number = status->find_first_not_of(" \t", at + kTracer.size());
    return number != std::string::npos && (*status)[number] != '0';
}

std::optional<PeerIdentity> identity_of(int pidfd, pid_t pid) {
    PeerIdentity identity;
    identity.namespaces = platform::pid_namespaces_of(pidfd, pid);
    // A session whose leader lies outside our pid namespace reads as 0: known,
    // and no game's, since every game's leader is one of ours.
    if (const auto stat = stat_of(pid); stat && stat->size() <= 4096) {
        const auto field = stat_field(*stat, 3);
        const auto session = field ? number_of<pid_t>(*field) : std::nullopt;
        if (session && *session >= 0) identity.session = session;
    }
    // What was read is the held process's only while it still runs.
    if (platform::process_ended(pidfd)) return std::nullopt;
    return identity;
}

PeerSessions::~PeerSessions() {
    for (const auto& entry : entries_) ::close(entry.pidfd);
}

std::size_t PeerSessions::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

bool PeerSessions::of_game(pid_t pid, int socket, pid_t leader) {
    std::lock_guard lock(mutex_);
    if (auto found = std::ranges::find(entries_, pid, &Entry::pid); found != entries_.end()) {
        if (!platform::process_ended(found->pidfd)) return game::of_game(found->identity, leader);
        ::close(found->pidfd);
        entries_.erase(found);
    }
    const int pidfd = platform::peer_pidfd(socket, pid);
    if (pidfd < 0) return false;
    auto identity = identity_of(pidfd, pid);
    if (!identity) {
        ::close(pidfd);
        return false;
    }
    if (entries_.size() >= kKept) {
        auto gone =
            std::ranges::find_if(entries_, [](const Entry& entry) { return platform::process_ended(entry.pidfd); });
        if (gone == entries_.end()) gone = entries_.begin();
        ::close(gone->pidfd);
        entries_.erase(gone);
    }
    entries_.push_back(Entry{pid, pidfd, *identity});
    return game::of_game(*identity, leader);
}

namespace {

// Whether `identity` is of the game `leader`; none when it cannot be told.
std::optional<bool> identity_of_game(const PeerIdentity& identity, const Leader& leader) {
    if (leader.pid_namespace) {
        if (!identity.namespaces) return std::nullopt;
        return std::ranges::find(*identity.namespaces, *leader.pid_namespace) != identity.namespaces->end();
    }
    if (!identity.session) return std::nullopt;
    return *identity.session == leader.pid;
}

}  // namespace

void note_game_session(pid_t leader, std::optional<platform::PidNamespace> pid_namespace, bool recorded) {
    Leader entry{.pid = leader, .recorded = recorded, .pid_namespace = pid_namespace};
    if (entry.recorded) {
        const auto stat = stat_of(leader);
        entry.start_time = stat ? start_time_from_stat(*stat).value_or(0) : 0;
    }
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    shared.leaders.push_back(entry);
}

void record_game_sessions() {
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    write_record(shared);
}

void forget_game_session(pid_t leader) {
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    auto found = std::ranges::find(shared.leaders, leader, &Leader::pid);
    if (found == shared.leaders.end()) return;
    const bool recorded = found->recorded;
    shared.leaders.erase(found);
    if (recorded) write_record(shared);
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
        const auto stat = stat_of(*pid);
        if (!stat) continue;
        const auto session = session_from_stat(*stat);
        if (session && std::ranges::find(sessions, *session) != sessions.end())
            platform::signal_process(pidfd.get(), SIGKILL);
    }
}

bool of_game(const PeerIdentity& identity, pid_t leader) {
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    auto found = std::ranges::find(shared.leaders, leader, &Leader::pid);
    return found != shared.leaders.end() && identity_of_game(identity, *found).value_or(false);
}

namespace {

// Whether `identity` is of any running game, or cannot be told from one:
// false at once while none runs.
bool of_any_game(const PeerIdentity& identity) {
    auto& shared = registry();
    std::vector<Leader> leaders;
    {
        std::lock_guard lock(shared.mutex);
        if (shared.leaders.empty()) return false;
        leaders = shared.leaders;
    }
    // Checked outside the lock; a game that ends meanwhile only makes the
    // answer stricter than it needs to be.
    return std::ranges::any_of(leaders,
                               [&](const Leader& leader) { return identity_of_game(identity, leader).value_or(true); });
}

}  // namespace

bool is_game_peer(int socket, pid_t pid) {
    {
        auto& shared = registry();
        std::lock_guard lock(shared.mutex);
        if (shared.leaders.empty()) return false;
    }
    // What cannot be read is refused.
    platform::UniqueFd pidfd(platform::peer_pidfd(socket, pid));
    if (!pidfd) return true;
    const auto identity = identity_of(pidfd.get(), pid);
    return !identity || of_any_game(*identity);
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
        RecordEntry read{*pid, *start, std::nullopt};
        if (fields.size() == 4) {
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
    std::size_t namespaces = 0;
    if (auto read = read_record(record, kRecordBytes)) {
        auto [entries, cut] = session_record_entries(read->first, boot_id());
        outcome.cut = read->second || cut;
        const auto lineage = own_lineage();
        for (const auto& entry : entries) {
            if (std::ranges::find(lineage, entry.pid) != lineage.end()) continue;
            platform::UniqueFd pidfd(platform::open_pidfd(entry.pid));
            if (!pidfd) continue;
            const auto stat = stat_of(entry.pid);
            if (!stat || start_time_from_stat(*stat) != entry.start_time) continue;
            if (entry.pid_namespace) {
                // Still the first process of the namespace recorded: its end
                // is the namespace's, whatever the game did to its ties.
                if (platform::pid_namespace_of(pidfd.get(), entry.pid) != entry.pid_namespace) continue;
                if (platform::signal_process(pidfd.get(), SIGKILL)) ++namespaces;
                continue;
            }
            // Only a first process that still runs as the one recorded, and
            // still leads its session, proves what the session is.
            if (session_from_stat(*stat) != entry.pid || platform::process_ended(pidfd.get())) continue;
            if (std::ranges::find(proven, entry.pid) == proven.end()) proven.push_back(entry.pid);
        }
    } else {
        std::error_code ec;
        outcome.unreadable = fs::symlink_status(record, ec).type() != fs::file_type::not_found;
    }
    end_sessions(proven);
    outcome.ended = proven.size() + namespaces;
    std::error_code ec;
    for (fs::directory_iterator entry(runtime_dir, ec), end; !ec && entry != end; entry.increment(ec)) {
        if (stale_game_socket(entry->path())) ::unlink(entry->path().c_str());
    }
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    shared.record = record;
    write_record(shared);
    return outcome;
}

namespace {

// A process as one pass over /proc saw it.
struct Seen {
    pid_t pid = 0;
    pid_t parent = 0;
    pid_t session = 0;
    bool zombie = false;
};

std::optional<Seen> seen_of(pid_t pid) {
    const auto stat = stat_of(pid);
    if (!stat) return std::nullopt;
    const auto state = stat_field(*stat, 0);
    const auto parent = stat_field(*stat, 1);
    const auto session = stat_field(*stat, 3);
    if (!state || !parent || !session) return std::nullopt;
    const auto parent_pid = number_of<pid_t>(*parent);
    const auto session_id = number_of<pid_t>(*session);
    if (!parent_pid || !session_id) return std::nullopt;
    return Seen{pid, *parent_pid, *session_id, *state == "Z" || *state == "X"};
}

// A chain of parents longer than any honest one is no reason to serve.
constexpr int kMostParents = 4096;

}  // namespace

bool descends_from_self(pid_t pid) {
    const pid_t self = ::getpid();
    for (int hop = 0; hop < kMostParents; ++hop) {
        if (pid <= 1) return false;
        // This process itself (its own tests' clients) is none of its games'.
        if (pid == self) return hop > 0;
        const auto seen = seen_of(pid);
        if (!seen) return false;
        pid = seen->parent;
    }
    return true;
}

bool refuses_desktop_peer(int socket, pid_t pid) {
    if (pid <= 0) return true;
    platform::UniqueFd pidfd(platform::peer_pidfd(socket, pid));
    if (!pidfd) return true;
    // Read once, and only while the peer still runs (none otherwise).
    const auto identity = identity_of(pidfd.get(), pid);
    // Below, beside or above ours: no window or tool of this daemon's.
    if (!identity || !identity->namespaces || !identity->namespaces->empty()) return true;
    if (descends_from_self(pid) || of_any_game(*identity)) return true;
    // The walk up its parents named the peer only while it still ran.
    return platform::process_ended(pidfd.get());
}

void note_own_helper(pid_t session) {
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    shared.helpers.push_back(session);
    // Sessions of helpers that have ended leave no one to keep.
    std::erase_if(shared.helpers, [](pid_t helper) { return ::kill(helper, 0) != 0 && errno == ESRCH; });
}

void reap_orphans_here() {
    static std::once_flag once;
    std::call_once(once, [] { ::prctl(PR_SET_CHILD_SUBREAPER, 1); });
}

void end_game_remains(pid_t leader) {
    const pid_t self = ::getpid();
    std::vector<pid_t> others;
    std::vector<pid_t> helpers;
    {
        auto& shared = registry();
        std::lock_guard lock(shared.mutex);
        for (const auto& entry : shared.leaders)
            if (entry.pid != leader) others.push_back(entry.pid);
        helpers = shared.helpers;
    }
    for (int round = 0; round < 10000; ++round) {
        std::vector<Seen> all;
        std::error_code ec;
        for (fs::directory_iterator entry("/proc", ec), end; !ec && entry != end; entry.increment(ec)) {
            const auto pid = number_of<pid_t>(entry->path().filename().string());
            if (!pid || *pid <= 1 || *pid == self) continue;
            if (auto seen = seen_of(*pid)) all.push_back(*seen);
        }
        std::unordered_map<pid_t, pid_t> parents;
        for (const auto& seen : all) parents.emplace(seen.pid, seen.parent);
        const auto parent_of = [&](pid_t pid) -> std::optional<pid_t> {
            const auto found = parents.find(pid);
            return found == parents.end() ? std::nullopt : std::optional<pid_t>(found->second);
        };
        // The child of this process that `seen` comes from, if it comes from one.
        const auto top_of = [&](const Seen& seen) -> std::optional<pid_t> {
            pid_t at = seen.pid;
            for (int hop = 0; hop < kMostParents; ++hop) {
                const auto parent = parent_of(at);
                if (!parent) return std::nullopt;
                if (*parent == self) return at;
                at = *parent;
            }
            return std::nullopt;
        };
        bool acted = false;
        for (const auto& seen : all) {
            // What came here and ended is reaped, a helper's orphan too; the
            // first processes of jobs are their owners' to reap.
            if (seen.zombie && seen.parent == self && seen.pid != leader &&
                std::ranges::find(others, seen.pid) == others.end()) {
                if (::waitpid(seen.pid, nullptr, WNOHANG) > 0) acted = true;
                continue;
            }
            const auto top = top_of(seen);
            const bool game = seen.session == leader || top == leader;
            // Below this process and none of its own: an orphan that came
            // here once the first process of its game was gone.
            const bool orphan = top && *top != leader && std::ranges::find(others, *top) == others.end() &&
                                std::ranges::find(helpers, seen.session) == helpers.end();
            if (!game && !orphan) continue;
            if (seen.zombie) continue;
            platform::UniqueFd pidfd(platform::open_pidfd(seen.pid));
            if (!pidfd) continue;
            // Checked again through the pidfd: still the process that was seen.
            const auto again = seen_of(seen.pid);
            if (!again || again->parent != seen.parent || again->session != seen.session) continue;
            if (platform::signal_process(pidfd.get(), SIGKILL)) acted = true;
        }
        if (!acted) return;
        ::usleep(1000);
    }
}

}  // namespace vantor::game
