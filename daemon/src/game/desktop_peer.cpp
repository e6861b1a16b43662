#include "game/desktop_peer.h"

#include <unistd.h>

#include "game/proc_stat.h"
#include "game/running_games.h"
#include "platform/process_job.h"
#include "platform/unique_fd.h"

namespace vantor::game {

namespace {

// A chain of parents longer than any honest one is no reason to serve.
constexpr int kMostParents = 4096;

}  // namespace

bool descends_from_self(pid_t pid) {
    const pid_t self = ::getpid();
    for (int hop = 0; hop < kMostParents; ++hop) {
        if (pid <= 1) return false;
        // This process itself (its own tests' clients) is none of its games'.
        if (pid == self) return hop > 0;
        const auto seen = proc_stat_of(pid);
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

}  // namespace vantor::game
