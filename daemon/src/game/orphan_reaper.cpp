#include "game/orphan_reaper.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

struct Helpers {
    std::mutex mutex;
    std::vector<pid_t> sessions;  // of the daemon's own programs
};

Helpers& helpers() {
    static Helpers* const shared = new Helpers();
    return *shared;
}

// A chain of parents longer than any honest one is no reason to serve.
constexpr int kMostParents = 4096;

}  // namespace

void note_own_helper(pid_t session) {
    auto& shared = helpers();
    std::lock_guard lock(shared.mutex);
    shared.sessions.push_back(session);
    // Sessions of helpers that have ended leave no one to keep.
    std::erase_if(shared.sessions, [](pid_t helper) { return ::kill(helper, 0) != 0 && errno == ESRCH; });
}

void reap_orphans_here() {
    static std::once_flag once;
    std::call_once(once, [] { ::prctl(PR_SET_CHILD_SUBREAPER, 1); });
}

void end_game_remains(pid_t leader) {
    const pid_t self = ::getpid();
    std::vector<pid_t> others;
    for (const auto& game : running_games())
        if (game.pid != leader) others.push_back(game.pid);
    std::vector<pid_t> own;
    {
        auto& shared = helpers();
        std::lock_guard lock(shared.mutex);
        own = shared.sessions;
    }
    for (int round = 0; round < 10000; ++round) {
        std::vector<ProcStat> all;
        std::error_code ec;
        for (fs::directory_iterator entry("/proc", ec), end; !ec && entry != end; entry.increment(ec)) {
            const auto pid = number_of<pid_t>(entry->path().filename().string());
            if (!pid || *pid <= 1 || *pid == self) continue;
            if (auto seen = proc_stat_of(*pid)) all.push_back(*seen);
        }
        std::unordered_map<pid_t, pid_t> parents;
        for (const auto& seen : all) parents.emplace(seen.pid, seen.parent);
        const auto parent_of = [&](pid_t pid) -> std::optional<pid_t> {
            const auto found = parents.find(pid);
            return found == parents.end() ? std::nullopt : std::optional<pid_t>(found->second);
        };
        // The child of this process that `seen` comes from, if it comes from one.
        const auto top_of = [&](const ProcStat& seen) -> std::optional<pid_t> {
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
                                std::ranges::find(own, seen.session) == own.end();
            if (!game && !orphan) continue;
            if (seen.zombie) continue;
            platform::UniqueFd pidfd(platform::open_pidfd(seen.pid));
            if (!pidfd) continue;
            // Checked again through the pidfd: still the process that was seen.
            const auto again = proc_stat_of(seen.pid);
            if (!again || again->parent != seen.parent || again->session != seen.session) continue;
            if (platform::signal_process(pidfd.get(), SIGKILL)) acted = true;
        }
        if (!acted) return;
        ::usleep(1000);
    }
}

}  // namespace vantor::game
