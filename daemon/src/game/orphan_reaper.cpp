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

EndPass::~EndPass() {
    kill();
    for (const int pidfd : held_) ::close(pidfd);
}

bool EndPass::take(pid_t pid, std::optional<std::uint64_t> start, std::optional<pid_t> parent) {
    if (pid <= 1 || pid == ::getpid() || std::ranges::find(rule_.spared, pid) != rule_.spared.end()) return false;
    const int pidfd = platform::open_pidfd(pid);
    if (pidfd < 0) return false;
    // Read once the process is held: what it says is the held one's while it runs.
    const auto stat = proc_stat_of(pid);
    const bool taken = [&] {
        if (!stat || stat->zombie || !stat->start_time) return false;
        if (start && *stat->start_time != *start) return false;
        if (parent && stat->parent != *parent) return false;
        if (std::ranges::find(found_, SeenProcess{pid, *stat->start_time}) != found_.end()) return false;
        if (rule_.only_user && !runs_only_as(pid, *rule_.only_user)) return false;
        if (platform::process_ended(pidfd)) return false;
        return platform::signal_process(pidfd, SIGSTOP);
    }();
    if (!taken) {
        ::close(pidfd);
        return false;
    }
    found_.push_back(SeenProcess{pid, *stat->start_time});
    held_.push_back(pidfd);
    return true;
}

bool EndPass::take_below() {
    bool any = false;
    for (int round = 0; round < 1000; ++round) {
        bool more = false;
        // Stopped, what is below them stays below them but for what they
        // reap (our init): listed again each round.
        for (std::size_t i = 0; i < found_.size(); ++i) {
            const pid_t pid = found_[i].pid;
            for (const pid_t child : children_of(pid))
                if (take(child, std::nullopt, pid)) more = true;
        }
        if (!more) break;
        any = true;
    }
    return any;
}

void EndPass::kill() {
    for (const int pidfd : held_) platform::signal_process(pidfd, SIGKILL);
}

bool EndPass::all_ended() const {
    return std::ranges::all_of(held_, [](int pidfd) { return platform::process_ended(pidfd); });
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

// The start of the game that `leader` leads, as noted at its start; its
// first process's own while it has not been reaped otherwise.
std::optional<std::uint64_t> start_of_game(pid_t leader) {
    for (const auto& game : running_games())
        if (game.pid == leader && game.start_time != 0) return game.start_time;
    const auto stat = proc_stat_of(leader);
    return stat ? stat->start_time : std::nullopt;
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

// Other games' first processes and our own children.
std::vector<pid_t> not_orphans(pid_t leader) {
    std::vector<pid_t> spared = own_children().pids;
    for (const auto& game : running_games()) spared.push_back(game.pid);
    std::erase(spared, leader);
    return spared;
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
    if (const auto start = start_of_game(leader)) {
        std::vector<pid_t> spared;
        {
            std::lock_guard lock(own_children().mutex);
            spared = not_orphans(leader);
        }
        // A look needs only the orphans, which come to the first thread.
        for (const auto& orphan : orphans_since(*start, spared, false)) {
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
    const auto start = start_of_game(leader);
    auto& own = own_children();
    // No child of our own starts meanwhile, to be taken for an orphan.
    std::lock_guard lock(own.mutex);
    const std::vector<pid_t> spared = not_orphans(leader);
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
