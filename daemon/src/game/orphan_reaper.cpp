#include "game/orphan_reaper.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <unordered_set>

#include "game/proc_stat.h"
#include "game/running_games.h"
#include "platform/process_job.h"

namespace vantor::game {

namespace {

// A game's tree beyond this many processes is looked at no further: the
// record holds this many of one game.
constexpr std::size_t kMostLooked = 65536;

struct OwnChildren {
    std::mutex mutex;
    std::vector<pid_t> pids;
};

OwnChildren& own_children() {
    static OwnChildren* const shared = new OwnChildren();
    return *shared;
}

}  // namespace

EndPass::EndPass(EndRule rule) : rule_(std::move(rule)) {}

EndPass::~EndPass() { kill(); }

bool EndPass::take(pid_t pid, std::optional<std::uint64_t> start, std::optional<pid_t> parent) {
    if (pid <= 1 || pid == ::getpid() || std::ranges::find(rule_.spared, pid) != rule_.spared.end()) return false;
    platform::UniqueFd pidfd(platform::open_pidfd(pid));
    if (!pidfd) return false;
    // Read once the process is held: what it says is the held one's while it runs.
    const auto stat = proc_stat_of(pid);
    if (!stat || stat->zombie || !stat->start_time) return false;
    if (start && *stat->start_time != *start) return false;
    if (parent && stat->parent != *parent) return false;
    const SeenProcess process{pid, *stat->start_time};
    if (std::ranges::find(held_, process, &Held::process) != held_.end()) return false;
    if (rule_.only_user && !runs_only_as(pid, *rule_.only_user)) return false;
    if (platform::process_ended(pidfd.get()) || !platform::signal_process(pidfd.get(), SIGSTOP)) return false;
    held_.push_back(Held{process, std::move(pidfd)});
    return true;
}

bool EndPass::take_below() {
    bool any = false;
    for (int round = 0; round < 1000; ++round) {
        bool more = false;
        // Stopped, what is below them stays below them but for what they
        // reap (our init): listed again each round.
        for (std::size_t i = 0; i < held_.size(); ++i) {
            const pid_t pid = held_[i].process.pid;
            for (const pid_t child : children_of(pid))
                if (take(child, std::nullopt, pid)) more = true;
        }
        if (!more) break;
        any = true;
    }
    return any;
}

void EndPass::kill() {
    for (const auto& held : held_) platform::signal_process(held.pidfd.get(), SIGKILL);
}

bool EndPass::all_ended() const {
    return std::ranges::all_of(held_, [](const Held& held) { return platform::process_ended(held.pidfd.get()); });
}

void reap_orphans_here() {
    static std::once_flag once;
    std::call_once(once, [] { ::prctl(PR_SET_CHILD_SUBREAPER, 1); });
}

std::optional<pid_t> start_own_child(const std::function<std::optional<pid_t>()>& start) {
    auto& own = own_children();
    std::lock_guard lock(own.mutex);
    const auto pid = start();
    if (pid) own.pids.push_back(*pid);
    return pid;
}

void forget_own_child(pid_t pid) {
    auto& own = own_children();
    std::lock_guard lock(own.mutex);
    std::erase(own.pids, pid);
}

namespace {

// What a look or an end needs of the games, from one reading of them: the
// start of the game that `leader` leads (as noted at its start, else its
// first process's own while it has not been reaped), and the children of
// this process that are no orphans: other games' first processes and our
// own children (the caller holds their lock).
struct GameAround {
    std::optional<std::uint64_t> start;
    std::vector<pid_t> spared;
};

GameAround game_around(pid_t leader) {
    GameAround out{.start = std::nullopt, .spared = own_children().pids};
    for (const auto& game : running_games()) {
        if (game.pid != leader) {
            out.spared.push_back(game.pid);
        } else if (game.start_time != 0) {
            out.start = game.start_time;
        }
    }
    if (!out.start)
        if (const auto stat = proc_stat_of(leader)) out.start = stat->start_time;
    return out;
}

// The children of this process born at or after `start` that may be a
// game's orphans: neither a game's first process nor our own. `everywhere`:
// those of every thread, not only the orphans' (its first).
std::vector<ProcStat> orphans_since(std::uint64_t start, const std::vector<pid_t>& spared, bool everywhere) {
    std::vector<ProcStat> out;
    const pid_t self = ::getpid();
    for (const pid_t child : everywhere ? children_of(self) : children_of_first_thread(self)) {
        if (std::ranges::find(spared, child) != spared.end()) continue;
        const auto stat = proc_stat_of(child);
        if (stat && stat->parent == self && stat->start_time && *stat->start_time >= start) out.push_back(*stat);
    }
    return out;
}

}  // namespace

void look_at_game(pid_t leader) {
    std::vector<SeenProcess> now;
    std::unordered_set<pid_t> visited{leader};
    // Our init has one thread.
    std::vector<ProcStat> next{ProcStat{
        .pid = leader, .parent = 0, .session = 0, .zombie = false, .stopped = false, .start_time = {}, .threads = 1}};
    // What came here since the game started is the game's too, as far as
    // the next daemon is concerned.
    GameAround around;
    {
        std::lock_guard lock(own_children().mutex);
        around = game_around(leader);
    }
    if (around.start) {
        // A look needs only the orphans, which come to the first thread.
        for (const auto& orphan : orphans_since(*around.start, around.spared, false)) {
            if (orphan.pid == leader || orphan.zombie || !visited.insert(orphan.pid).second) continue;
            now.push_back(SeenProcess{orphan.pid, *orphan.start_time});
            next.push_back(orphan);
        }
    }
    while (!next.empty() && visited.size() < kMostLooked) {
        const ProcStat at = next.back();
        next.pop_back();
        for (const pid_t child : children_of(at)) {
            if (!visited.insert(child).second) continue;
            const auto stat = proc_stat_of(child);
            if (!stat || stat->parent != at.pid || stat->zombie || !stat->start_time) continue;
            now.push_back(SeenProcess{child, *stat->start_time});
            next.push_back(*stat);
        }
    }
    std::ranges::sort(now, {}, &SeenProcess::pid);
    update_seen_of_game(leader, std::move(now));
}

void end_game_remains(pid_t leader) {
    const pid_t self = ::getpid();
    // No child of our own starts meanwhile, to be taken for an orphan.
    std::lock_guard lock(own_children().mutex);
    const auto [start, spared] = game_around(leader);
    EndPass pass(EndRule{.only_user = std::nullopt, .spared = spared});
    for (int round = 0; round < 1000; ++round) {
        bool more = pass.take(leader, start);
        // Every orphan that comes here is a game's; one born since this game
        // started may be this one's (or, its first process gone too, of a
        // game that ends with it).
        if (start)
            for (const auto& orphan : orphans_since(*start, spared, true))
                if (orphan.pid != leader && pass.take(orphan.pid, orphan.start_time, self)) more = true;
        if (pass.take_below()) more = true;
        if (!more) break;
    }
    pass.kill();
    for (int round = 0; round < 10000; ++round) {
        bool reaped = false;
        // What came here and ended is reaped, whoever's it was; the first
        // processes of jobs and our own children are their owners' to reap.
        for (const pid_t child : children_of(self)) {
            if (child == leader || std::ranges::find(spared, child) != spared.end()) continue;
            const auto stat = proc_stat_of(child);
            if (stat && stat->zombie && ::waitpid(child, nullptr, WNOHANG) > 0) reaped = true;
        }
        if (pass.all_ended() && !reaped) return;
        ::usleep(1000);
    }
}

}  // namespace vantor::game
