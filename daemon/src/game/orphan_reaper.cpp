#include "game/orphan_reaper.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "game/proc_stat.h"
#include "game/running_games.h"
#include "platform/process_job.h"
#include "platform/unique_fd.h"

namespace vantor::game {

namespace fs = std::filesystem;

namespace {

// A chain of parents longer than any honest one proves nothing.
constexpr int kMostParents = 4096;

std::vector<ProcStat> every_process(pid_t self) {
    std::vector<ProcStat> all;
    std::error_code ec;
    for (fs::directory_iterator entry("/proc", ec), end; !ec && entry != end; entry.increment(ec)) {
        const auto pid = number_of<pid_t>(entry->path().filename().string());
        if (!pid || *pid <= 1 || *pid == self) continue;
        if (auto seen = proc_stat_of(*pid)) all.push_back(*seen);
    }
    return all;
}

// The processes of `all` that are the game's: its session, and what
// descends from its first process or from one seen of it before (still the
// process seen: its start time).
std::vector<const ProcStat*> of_the_game(const std::vector<ProcStat>& all, pid_t leader,
                                         const std::vector<SeenProcess>& seen) {
    std::unordered_map<pid_t, const ProcStat*> by_pid;
    for (const auto& process : all) by_pid.emplace(process.pid, &process);
    const auto seen_before = [&](const ProcStat& process) {
        return std::ranges::any_of(seen, [&](const SeenProcess& known) {
            return known.pid == process.pid && process.start_time == known.start_time;
        });
    };
    std::unordered_map<pid_t, bool> known;
    const auto is_game = [&](const ProcStat& process) {
        std::vector<pid_t> path;
        const ProcStat* at = &process;
        bool answer = false;
        for (int hop = 0; hop < kMostParents && at; ++hop) {
            if (const auto found = known.find(at->pid); found != known.end()) {
                answer = found->second;
                break;
            }
            path.push_back(at->pid);
            if (at->pid == leader || at->session == leader || seen_before(*at)) {
                answer = true;
                break;
            }
            const auto parent = by_pid.find(at->parent);
            at = parent == by_pid.end() ? nullptr : parent->second;
        }
        for (const pid_t pid : path) known[pid] = answer;
        return answer;
    };
    std::vector<const ProcStat*> out;
    for (const auto& process : all)
        if (is_game(process)) out.push_back(&process);
    return out;
}

}  // namespace

void reap_orphans_here() {
    static std::once_flag once;
    std::call_once(once, [] { ::prctl(PR_SET_CHILD_SUBREAPER, 1); });
}

void look_at_game(pid_t leader) {
    const auto all = every_process(::getpid());
    std::vector<SeenProcess> now;
    for (const ProcStat* process : of_the_game(all, leader, seen_of_game(leader))) {
        if (process->pid == leader || process->zombie || !process->start_time) continue;
        now.push_back(SeenProcess{process->pid, *process->start_time});
    }
    std::ranges::sort(now, {}, &SeenProcess::pid);
    update_seen_of_game(leader, std::move(now));
}

void end_with_descendants(const std::vector<SeenProcess>& roots, const std::vector<pid_t>& spared) {
    if (roots.empty()) return;
    const pid_t self = ::getpid();
    std::vector<SeenProcess> found;
    std::vector<platform::UniqueFd> held;
    const auto spare = [&](pid_t pid) { return std::ranges::find(spared, pid) != spared.end(); };
    const auto have = [&](pid_t pid, std::optional<std::uint64_t> start) {
        return start && std::ranges::any_of(found, [&](const SeenProcess& known) {
                   return known.pid == pid && known.start_time == *start;
               });
    };
    const auto take = [&](const ProcStat& process) {
        if (process.zombie || !process.start_time || spare(process.pid) || have(process.pid, process.start_time))
            return false;
        platform::UniqueFd pidfd(platform::open_pidfd(process.pid));
        if (!pidfd) return false;
        // Checked again through the pidfd: still the process that was seen.
        const auto again = proc_stat_of(process.pid);
        if (!again || again->start_time != process.start_time) return false;
        platform::signal_process(pidfd.get(), SIGSTOP);
        found.push_back(SeenProcess{process.pid, *process.start_time});
        held.push_back(std::move(pidfd));
        return true;
    };
    for (int round = 0; round < 1000; ++round) {
        const auto all = every_process(self);
        bool more = false;
        for (const auto& process : all) {
            const bool root = std::ranges::any_of(roots, [&](const SeenProcess& known) {
                return known.pid == process.pid && process.start_time == known.start_time;
            });
            if (root && take(process)) more = true;
        }
        // Below what was found; its parents are stopped, so they stay its parents.
        for (const auto& process : all) {
            const auto parent = std::ranges::find(all, process.parent, &ProcStat::pid);
            if (parent != all.end() && have(parent->pid, parent->start_time) && take(process)) more = true;
        }
        if (!more) break;
    }
    for (const auto& pidfd : held) platform::signal_process(pidfd.get(), SIGKILL);
}

void end_game_remains(pid_t leader) {
    const pid_t self = ::getpid();
    std::vector<pid_t> leaders;
    for (const auto& game : running_games()) leaders.push_back(game.pid);
    auto seen = seen_of_game(leader);
    // Each is stopped as found, so that none forks past the search or loses
    // its parent to a kill while what is below it is still being looked for.
    std::vector<platform::UniqueFd> held;
    std::vector<SeenProcess> stopped;
    for (int round = 0; round < 1000; ++round) {
        bool more = false;
        for (const ProcStat* process : of_the_game(every_process(self), leader, seen)) {
            if (process->zombie || !process->start_time) continue;
            const SeenProcess found{process->pid, *process->start_time};
            if (std::ranges::find(stopped, found) != stopped.end()) continue;
            platform::UniqueFd pidfd(platform::open_pidfd(process->pid));
            if (!pidfd) continue;
            // Checked again through the pidfd: still the process that was seen.
            const auto again = proc_stat_of(process->pid);
            if (!again || again->start_time != process->start_time) continue;
            platform::signal_process(pidfd.get(), SIGSTOP);
            held.push_back(std::move(pidfd));
            stopped.push_back(found);
            seen.push_back(found);
            more = true;
        }
        if (!more) break;
    }
    for (const auto& pidfd : held) platform::signal_process(pidfd.get(), SIGKILL);
    for (int round = 0; round < 10000; ++round) {
        bool reaped = false;
        // What came here and ended is reaped, whoever's it was; the first
        // processes of jobs are their owners' to reap.
        for (const auto& process : every_process(self)) {
            if (!process.zombie || process.parent != self || process.pid == leader) continue;
            if (std::ranges::find(leaders, process.pid) != leaders.end()) continue;
            if (::waitpid(process.pid, nullptr, WNOHANG) > 0) reaped = true;
        }
        const bool running = std::ranges::any_of(
            held, [](const platform::UniqueFd& pidfd) { return !platform::process_ended(pidfd.get()); });
        if (!running && !reaped) return;
        ::usleep(1000);
    }
}

}  // namespace vantor::game
