#include "game/sessions.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <mutex>
#include <sstream>
#include <string>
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
};

struct Registry {
    std::mutex mutex;
    std::vector<Leader> leaders;
    fs::path record;  // empty until the daemon keeps one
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

// A small file of /proc or the data directory; none when it cannot be read
// whole, as when its process ends meanwhile.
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
        if (leader.recorded) text += std::to_string(leader.pid) + " " + std::to_string(leader.start_time) + "\n";
    }
    // A record that cannot be written costs only the clean-up after a crash.
    (void)library::write_file_atomically(shared.record, text);
}

// Every process whose session is `session`.
std::vector<pid_t> members_of(pid_t session) {
    std::vector<pid_t> out;
    std::error_code ec;
    for (fs::directory_iterator entry("/proc", ec), end; !ec && entry != end; entry.increment(ec)) {
        const auto pid = number_of<pid_t>(entry->path().filename().string());
        if (!pid || *pid <= 0) continue;
        const auto stat = stat_of(*pid);
        if (!stat) continue;
        if (session_from_stat(*stat) == session) out.push_back(*pid);
    }
    return out;
}

// Ends the session that `leader` led, when it is still the one recorded: a
// live leader must have the recorded start time; once the leader is gone its
// number cannot be taken again while members of its session live.
bool end_left_session(pid_t leader, std::uint64_t start_time) {
    if (leader <= 1 || leader == ::getpid()) return false;
    if (const auto stat = stat_of(leader)) {
        if (start_time_from_stat(*stat) != start_time) return false;
    }
    const auto members = members_of(leader);
    for (const pid_t member : members) ::kill(member, SIGKILL);
    return !members.empty();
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

namespace {

#ifndef SO_PEERPIDFD
#define SO_PEERPIDFD 77
#endif

// Whether the process of `pidfd` has ended.
bool ended(int pidfd) {
    pollfd watched{pidfd, POLLIN, 0};
    int polled;
    do {
        polled = ::poll(&watched, 1, 0);
    } while (polled < 0 && errno == EINTR);
    return polled != 0;
}

// A pidfd of the socket's peer as it connected, else of `pid` now.
int peer_pidfd(pid_t pid, int socket) {
    int pidfd = -1;
    socklen_t size = sizeof pidfd;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERPIDFD, &pidfd, &size) == 0 && pidfd >= 0) return pidfd;
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

}  // namespace

PeerSessions::~PeerSessions() {
    for (const auto& entry : entries_) ::close(entry.pidfd);
}

std::size_t PeerSessions::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

std::optional<pid_t> PeerSessions::session_of(pid_t pid, int socket) {
    std::lock_guard lock(mutex_);
    if (auto found = std::ranges::find(entries_, pid, &Entry::pid); found != entries_.end()) {
        if (!ended(found->pidfd)) return found->session;
        ::close(found->pidfd);
        entries_.erase(found);
    }
    const int pidfd = peer_pidfd(pid, socket);
    if (pidfd < 0) return std::nullopt;
    const auto session = game::session_of(pid);
    // What was read is the held process's only while it still runs.
    if (ended(pidfd)) {
        ::close(pidfd);
        return std::nullopt;
    }
    if (entries_.size() >= kKept) {
        auto gone = std::ranges::find_if(entries_, [](const Entry& entry) { return ended(entry.pidfd); });
        if (gone == entries_.end()) gone = entries_.begin();
        ::close(gone->pidfd);
        entries_.erase(gone);
    }
    entries_.push_back(Entry{pid, pidfd, session});
    return session;
}

void note_game_session(pid_t leader, bool recorded) {
    Leader entry{.pid = leader, .recorded = recorded};
    if (recorded) {
        const auto stat = stat_of(leader);
        entry.start_time = stat ? start_time_from_stat(*stat).value_or(0) : 0;
    }
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    shared.leaders.push_back(entry);
    if (recorded) write_record(shared);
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

bool in_game_session(pid_t pid) {
    auto& shared = registry();
    {
        std::lock_guard lock(shared.mutex);
        if (shared.leaders.empty()) return false;
    }
    // Read outside the lock; a game that ends meanwhile only makes the answer
    // stricter than it needs to be.
    const auto session = session_of(pid);
    if (!session) return false;
    std::lock_guard lock(shared.mutex);
    return std::ranges::find(shared.leaders, *session, &Leader::pid) != shared.leaders.end();
}

std::size_t take_over_session_record(const fs::path& record, const fs::path& runtime_dir) {
    std::size_t ended = 0;
    if (auto text = read_small(record)) {
        std::istringstream lines(*text);
        std::string line;
        // Numbers of another boot name other processes.
        if (std::getline(lines, line) && line == "boot " + boot_id()) {
            while (std::getline(lines, line)) {
                const auto space = line.find(' ');
                if (space == std::string::npos) continue;
                const auto pid = number_of<pid_t>(std::string_view(line).substr(0, space));
                const auto start = number_of<std::uint64_t>(std::string_view(line).substr(space + 1));
                if (pid && start && end_left_session(*pid, *start)) ++ended;
            }
        }
    }
    std::error_code ec;
    for (fs::directory_iterator entry(runtime_dir, ec), end; !ec && entry != end; entry.increment(ec)) {
        if (stale_game_socket(entry->path())) ::unlink(entry->path().c_str());
    }
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    shared.record = record;
    write_record(shared);
    return ended;
}

}  // namespace vantor::game
