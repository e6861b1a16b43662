#pragma once

// Who the daemon's own socket serves: the window and the tools of this
// daemon's own PID namespace, never a game's process nor what a game left.

#include <sys/types.h>

namespace vantor::game {

// Whether the daemon's own socket refuses the peer of `socket` (`pid` as it
// connected): any process outside this daemon's PID namespace (a game's, or
// one of a namespace below or beside ours, whether or not a game runs), one
// started below this daemon (what a game without a namespace left, which
// comes to the daemon as its reaper), a running game's, and any whose
// namespace cannot be read while it lives.
bool refuses_desktop_peer(int socket, pid_t pid);

// Whether `pid` descends from this process (below it, not it), through its
// parents as /proc names them now.
bool descends_from_self(pid_t pid);

}  // namespace vantor::game
