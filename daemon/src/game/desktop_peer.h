#pragma once

// Who the daemon's own socket serves: the window and the tools of this
// daemon's own PID namespace, never a game's process nor what a game left.
//
// Asked for every connection, so its common case costs a few system calls:
// a peer of another namespace is refused, and one of ours is served at once
// while no game without a namespace runs, none has run (the daemon is then
// no reaper, so nothing a game left can be below it) and the record of a
// crashed daemon left no game's session. Otherwise the rest looks at /proc,
// which may block: the caller runs it off its loop. Refused too: a process
// of a session of a game that the record named.

#include <sys/types.h>

#include <cstdint>
#include <optional>

#include "platform/unique_fd.h"

namespace vantor::game {

// Why the socket refuses a process of this user.
enum class DesktopRefusal : std::uint8_t {
    another_pid_namespace,  // below, beside or above the daemon's
    game,                   // a running game's, or one started below the daemon
    unreadable,             // its namespace or its process cannot be read while it lives
    // No refusal yet: descriptors or memory ran short for the reads, which
    // are made again in a moment. Never served meanwhile.
    not_yet,
};

// What the first part of the check found: a refusal, a peer to serve (both
// empty), or a peer to look at further (`look` holds its pidfd).
struct DesktopPeerCheck {
    std::optional<DesktopRefusal> refused;
    platform::UniqueFd look;
};

// The first part, for the peer of `socket` (`pid` as it connected): its
// PID namespace through its pidfd, and whether anything else can apply. A
// peer served, by either part, is kept while it lives and not read again.
// Called by one thread, in the order in which the connections were
// accepted.
DesktopPeerCheck check_desktop_peer(int socket, pid_t pid);

// The rest, for a peer that the first part left to it (`pidfd` of `pid`):
// one read of its /proc stat for its session, and a walk up its parents
// while the daemon is a reaper. Blocking; any thread. A peer served keeps
// `pidfd`; one not yet told leaves it for the next look.
std::optional<DesktopRefusal> look_at_desktop_peer(platform::UniqueFd& pidfd, pid_t pid);

}  // namespace vantor::game
