#pragma once

// What tells a peer of the Player Host, or of the daemon's socket, that is
// a process of a game from any other: the PID namespaces it is in (a
// contained game's is its own) and its session (a game that the system
// would not contain leads one of its own).

#include <sys/types.h>

#include <optional>
#include <vector>

#include "platform/process_job.h"

namespace vantor::game {

struct PeerIdentity {
    std::optional<pid_t> session;  // 0: led from outside our pid namespace
    // Its namespace and each parent up to the daemon's, the daemon's left out.
    std::optional<std::vector<platform::PidNamespace>> namespaces;
};

// Both, read while the process of `pidfd` (number `pid`) lives; none once
// it has ended, as a process that connected and left.
std::optional<PeerIdentity> identity_of(int pidfd, pid_t pid);

}  // namespace vantor::game
