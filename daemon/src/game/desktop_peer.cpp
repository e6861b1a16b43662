#include "game/desktop_peer.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "game/proc_stat.h"
#include "game/running_games.h"
#include "game/session_record.h"
#include "platform/open_files.h"
#include "platform/process_job.h"

namespace vantor::game {

namespace {

// This process's start, read once.
const std::optional<std::uint64_t>& own_start_time() {
    static const std::optional<std::uint64_t> start = [] {
        const auto seen = proc_stat_of(::getpid());
        return seen ? seen->start_time : std::nullopt;
    }();
    return start;
}

// Whether this process is the reaper of its descendants' orphans, as it
// becomes once a game has run without a namespace: only then can what a
// game left be below it once the game's first process is gone.
bool reaps_orphans() {
    int reaper = 0;
    return ::prctl(PR_GET_CHILD_SUBREAPER, &reaper) != 0 || reaper != 0;
}

// Whether the process of `pidfd`, of another PID namespace than ours, is in
// a running game's: read only to say why it is refused.
bool in_a_games_namespace(int pidfd, pid_t pid) {
    const auto games = running_games();
    if (std::ranges::none_of(games, [](const RunningGame& game) { return game.pid_namespace.has_value(); }))
        return false;
    const auto namespaces = platform::pid_namespaces_of(pidfd, pid);
    return namespaces && std::ranges::any_of(games, [&](const RunningGame& game) {
               return game.pid_namespace && std::ranges::find(*namespaces, *game.pid_namespace) != namespaces->end();
           });
}

// The peers served, each kept with a pidfd while its process lives: the
// window opens a connection for every request, and its process is read at
// its first. What served it holds for as long as it lives: its namespace,
// its place outside this daemon's descendants and its session (a process
// joins a session only as it is born or by leading a new one) never change.
// A connection whose peer's number is kept names that very process: a
// number is taken again only once its process has ended, which the pidfd
// tells, and a connection made before that was accepted, and asked about
// here, before the one whose check kept the number.
class ServedPeers {
public:
    static constexpr std::size_t kKept = 16;

    bool has(pid_t pid) {
        std::lock_guard lock(mutex_);
        const auto found = std::ranges::find(entries_, pid, &Entry::pid);
        if (found == entries_.end()) return false;
        if (!platform::process_ended(found->pidfd.get())) return true;
        entries_.erase(found);
        return false;
    }
    void keep(pid_t pid, platform::UniqueFd pidfd) {
        std::lock_guard lock(mutex_);
        if (std::ranges::find(entries_, pid, &Entry::pid) != entries_.end()) return;
        if (entries_.size() >= kKept) {
            auto gone = std::ranges::find_if(
                entries_, [](const Entry& entry) { return platform::process_ended(entry.pidfd.get()); });
            entries_.erase(gone == entries_.end() ? entries_.begin() : gone);
        }
        entries_.push_back(Entry{pid, std::move(pidfd)});
    }

private:
    struct Entry {
        pid_t pid = 0;
        platform::UniqueFd pidfd;
    };
    std::mutex mutex_;
    std::vector<Entry> entries_;  // oldest first
};

ServedPeers& served_peers() {
    static ServedPeers* const peers = new ServedPeers();
    return *peers;
}

bool game_without_namespace_runs() {
    return std::ranges::any_of(running_games(), [](const RunningGame& game) { return !game.pid_namespace; });
}

// Whether `peer` descends from this process, through its parents as /proc
// names them now. A descendant, and every process between it and this one,
// started after this one did: the walk ends at the first that is older.
bool descends_from_self(const ProcStat& peer) {
    const pid_t self = ::getpid();
    const auto& born = own_start_time();
    const auto older = [&](const ProcStat& process) {
        return born && process.start_time && *process.start_time < *born;
    };
    if (older(peer)) return false;
    bool below = false;
    // A chain of parents longer than any honest one is no reason to serve.
    const bool walked = walk_parents(peer, [&](const ProcStat& up) {
        below = up.pid == self;
        return !below && !older(up);
    });
    return below || !walked;
}

}  // namespace

DesktopPeerCheck check_desktop_peer(int socket, pid_t pid) {
    // A peer whose number we cannot see lies in a namespace above or beside ours.
    if (pid <= 0) return {DesktopRefusal::another_pid_namespace, {}};
    if (served_peers().has(pid)) return {};
    // A descriptor that cannot be had now tells nothing of the peer.
    const auto unread = [] {
        return platform::descriptors_short(errno) ? DesktopRefusal::not_yet : DesktopRefusal::unreadable;
    };
    platform::UniqueFd pidfd(platform::peer_pidfd(socket, pid));
    if (!pidfd) return {unread(), {}};
    const auto ours = platform::in_own_pid_namespace(pidfd.get(), pid);
    if (!ours) return {unread(), {}};
    // Below, beside or above ours: no window or tool of this daemon's, and
    // every process of a game with a namespace.
    if (!*ours)
        return {in_a_games_namespace(pidfd.get(), pid) ? DesktopRefusal::game : DesktopRefusal::another_pid_namespace,
                {}};
    // Nothing but the namespace applies while no game without one runs, none
    // has run and the record left no game's session to refuse.
    if (game_without_namespace_runs() || reaps_orphans() || recorded_game_sessions_kept())
        return {std::nullopt, std::move(pidfd)};
    // What was read is the peer's only while it still runs.
    if (platform::process_ended(pidfd.get())) return {DesktopRefusal::unreadable, {}};
    served_peers().keep(pid, std::move(pidfd));
    return {};
}

std::optional<DesktopRefusal> look_at_desktop_peer(platform::UniqueFd& pidfd, pid_t pid) {
    (void)proc_read_ran_short();
    const auto seen = proc_stat_of(pid);
    if (!seen) return proc_read_ran_short() ? DesktopRefusal::not_yet : DesktopRefusal::unreadable;
    // This process itself (its own tests' clients) is none of its games'.
    if (pid != ::getpid()) {
        for (const auto& game : running_games())
            if (!game.pid_namespace && seen->session == game.pid) return DesktopRefusal::game;
        // What a game of a crashed daemon left in its session, or led away.
        if (of_recorded_game_session(*seen)) return DesktopRefusal::game;
        // What a game without a namespace left comes here as to its reaper.
        if (reaps_orphans() && descends_from_self(*seen)) return DesktopRefusal::game;
        // A walk cut short by a shortage proves nothing.
        if (proc_read_ran_short()) return DesktopRefusal::not_yet;
    }
    // The stat and the walk named the peer only while it still ran.
    if (platform::process_ended(pidfd.get())) return DesktopRefusal::unreadable;
    served_peers().keep(pid, std::move(pidfd));
    return std::nullopt;
}

}  // namespace vantor::game
