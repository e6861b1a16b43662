#include "game/orphan_reaper.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>

#include "diagnostics/log.h"
#include "game/proc_stat.h"
#include "game/running_games.h"
#include "platform/open_files.h"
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

namespace {

constexpr std::string_view kTarget = "vantor_desktop_daemon::game";

// How long a lack of descriptors or memory is let pass before a look is made again.
constexpr auto kShortageWait = std::chrono::milliseconds(10);

// A quarter of what this process may open: the rest stays for its
// connections and its other games while a game ends.
std::size_t most_pidfds() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 64;
    return std::max<std::size_t>(static_cast<std::size_t>(limit.rlim_cur / 4), 8);
}

}  // namespace

EndPass::EndPass(EndRule rule) : rule_(std::move(rule)), most_held_(most_pidfds()) {}

EndPass::~EndPass() { kill(); }

bool EndPass::take(pid_t pid, std::optional<std::uint64_t> start, std::optional<pid_t> parent) {
    if (pid <= 1 || pid == ::getpid() || std::ranges::find(rule_.spared, pid) != rule_.spared.end()) return false;
    for (;;) {
        if (holding_ >= most_held_) make_room();
        (void)proc_read_ran_short();
        platform::UniqueFd pidfd(platform::open_pidfd(pid));
        if (!pidfd) {
            if (!platform::descriptors_short(errno)) return false;
            wait_out_shortage();
            continue;
        }
        // Read once the process is held: what it says is the held one's while it runs.
        const auto stat = proc_stat_of(pid);
        std::optional<std::string> status;
        if (stat && rule_.only_user) status = status_text_of(pid);
        if ((!stat || (rule_.only_user && !status)) && proc_read_ran_short()) {
            pidfd.reset();
            wait_out_shortage();
            continue;
        }
        if (!stat || stat->zombie || !stat->start_time) return false;
        if (start && *stat->start_time != *start) return false;
        if (parent && stat->parent != *parent) return false;
        const SeenProcess process{pid, *stat->start_time};
        const auto known = by_pid_.find(pid);
        if (known != by_pid_.end() && held_[known->second].process == process) return false;
        if (rule_.only_user && (!status || !runs_only_as(*status, *rule_.only_user))) return false;
        if (platform::process_ended(pidfd.get()) || !platform::signal_process(pidfd.get(), SIGSTOP)) return false;
        if (known != by_pid_.end()) {
            // Its number names another now: the one taken before has ended.
            Held& before = held_[known->second];
            before.ended = true;
            if (before.pidfd) --holding_;
            before.pidfd.reset();
        }
        by_pid_[pid] = held_.size();
        held_.push_back(Held{process, std::move(pidfd)});
        ++holding_;
        return true;
    }
}

bool EndPass::hold(Held& held, bool stop) {
    if (held.ended) return false;
    if (held.pidfd) return true;
    for (;;) {
        if (holding_ >= most_held_) make_room();
        (void)proc_read_ran_short();
        platform::UniqueFd pidfd(platform::open_pidfd(held.process.pid));
        if (!pidfd) {
            if (!platform::descriptors_short(errno)) {
                held.ended = true;
                return false;
            }
            wait_out_shortage();
            continue;
        }
        const auto stat = proc_stat_of(held.process.pid);
        if (!stat && proc_read_ran_short()) {
            pidfd.reset();
            wait_out_shortage();
            continue;
        }
        // Its start proves it the one let go, which the pidfd now holds.
        if (!stat || stat->zombie || stat->start_time != held.process.start_time ||
            platform::process_ended(pidfd.get())) {
            held.ended = true;
            return false;
        }
        // Let go, a stopped process may have been sent on by one still running.
        if (stop && !stat->stopped) platform::signal_process(pidfd.get(), SIGSTOP);
        held.pidfd = std::move(pidfd);
        ++holding_;
        return true;
    }
}

void EndPass::make_room() {
    for (std::size_t i = 0; i < held_.size(); ++i) {
        if (keep_ == i || !held_[i].pidfd) continue;
        held_[i].pidfd.reset();
        --holding_;
    }
}

void EndPass::wait_out_shortage() {
    if (waits_++ == 0)
        diagnostics::warn(kTarget, "game_end_short_of_descriptors",
                          {diagnostics::field("taken", static_cast<std::uint64_t>(held_.size())),
                           diagnostics::field("held", static_cast<std::uint64_t>(holding_))});
    const bool kept = keep_ && held_[*keep_].pidfd;
    const bool ours = holding_ > (kept ? 1U : 0U);
    make_room();
    // What was let go may be enough; a shortage of others' passes.
    if (!ours) std::this_thread::sleep_for(kShortageWait);
}

bool EndPass::take_below() {
    bool any = false;
    for (int round = 0; round < 1000; ++round) {
        bool more = false;
        // Stopped, what is below them stays below them but for what they
        // reap (our init): listed again each round.
        for (std::size_t i = 0; i < held_.size(); ++i) {
            if (!hold(held_[i], true)) continue;
            const pid_t pid = held_[i].process.pid;
            keep_ = i;
            std::vector<pid_t> children;
            for (;;) {
                (void)proc_read_ran_short();
                children = children_of(pid);
                if (!proc_read_ran_short()) break;
                wait_out_shortage();
            }
            for (const pid_t child : children)
                if (take(child, std::nullopt, pid)) more = true;
            keep_.reset();
        }
        if (!more) break;
        any = true;
    }
    return any;
}

void EndPass::kill() {
    for (auto& held : held_) {
        if (held.killed || !hold(held, false)) continue;
        platform::signal_process(held.pidfd.get(), SIGKILL);
        held.killed = true;
    }
}

bool EndPass::all_ended() {
    bool all = true;
    for (auto& held : held_) {
        if (held.ended) continue;
        if (held.pidfd) {
            if (platform::process_ended(held.pidfd.get())) {
                held.ended = true;
                held.pidfd.reset();
                --holding_;
            } else {
                all = false;
            }
            continue;
        }
        // Let go: told by a pidfd opened again, while its start names it.
        (void)proc_read_ran_short();
        platform::UniqueFd pidfd(platform::open_pidfd(held.process.pid));
        const int code = errno;
        const auto stat = pidfd ? proc_stat_of(held.process.pid) : std::nullopt;
        if (pidfd ? !stat && proc_read_ran_short() : platform::descriptors_short(code)) {
            all = false;
        } else if (!pidfd || !stat || stat->start_time != held.process.start_time ||
                   platform::process_ended(pidfd.get())) {
            held.ended = true;
        } else {
            all = false;
        }
    }
    return all;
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
    (void)proc_read_ran_short();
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
    // A look that descriptors ran short for saw less than there is: the
    // last one stands.
    if (proc_read_ran_short()) return;
    std::ranges::sort(now, {}, &SeenProcess::pid);
    update_seen_of_game(leader, std::move(now));
}

void end_game_remains(pid_t leader) {
    const pid_t self = ::getpid();
    // No child of our own starts meanwhile, to be taken for an orphan.
    std::lock_guard lock(own_children().mutex);
    GameAround around;
    for (;;) {
        (void)proc_read_ran_short();
        around = game_around(leader);
        if (!proc_read_ran_short()) break;
        std::this_thread::sleep_for(kShortageWait);
    }
    const auto& [start, spared] = around;
    EndPass pass(EndRule{.only_user = std::nullopt, .spared = spared});
    for (int round = 0; round < 1000; ++round) {
        bool more = pass.take(leader, start);
        // Every orphan that comes here is a game's; one born since this game
        // started may be this one's (or, its first process gone too, of a
        // game that ends with it).
        if (start) {
            std::vector<ProcStat> orphans;
            for (;;) {
                (void)proc_read_ran_short();
                orphans = orphans_since(*start, spared, true);
                if (!proc_read_ran_short()) break;
                pass.wait_out_shortage();
            }
            for (const auto& orphan : orphans)
                if (orphan.pid != leader && pass.take(orphan.pid, orphan.start_time, self)) more = true;
        }
        if (pass.take_below()) more = true;
        if (!more) break;
    }
    pass.kill();
    for (int round = 0; round < 10000; ++round) {
        bool reaped = false;
        // What came here and ended is reaped, whoever's it was; the first
        // processes of jobs and our own children are their owners' to reap.
        (void)proc_read_ran_short();
        for (const pid_t child : children_of(self)) {
            if (child == leader || std::ranges::find(spared, child) != spared.end()) continue;
            const auto stat = proc_stat_of(child);
            if (stat && stat->zombie && ::waitpid(child, nullptr, WNOHANG) > 0) reaped = true;
        }
        const bool seen_all = !proc_read_ran_short();
        if (pass.all_ended() && !reaped && seen_all) return;
        ::usleep(1000);
    }
}

}  // namespace vantor::game
