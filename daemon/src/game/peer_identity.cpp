#include "game/peer_identity.h"

#include "game/proc_stat.h"

namespace vantor::game {

std::optional<PeerIdentity> identity_of(int pidfd, pid_t pid) {
    PeerIdentity identity;
    identity.namespaces = platform::pid_namespaces_of(pidfd, pid);
    // A session whose leader lies outside our pid namespace reads as 0: known,
    // and no game's, since every game's leader is one of ours.
    if (const auto seen = proc_stat_of(pid); seen && seen->session >= 0) identity.session = seen->session;
    // What was read is the held process's only while it still runs.
    if (platform::process_ended(pidfd)) return std::nullopt;
    return identity;
}

}  // namespace vantor::game
