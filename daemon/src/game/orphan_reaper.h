#pragma once

// Where a game runs without a namespace of its own, the daemon is the reaper
// of what it leaves orphaned, and ends it at the game's end.

#include <sys/types.h>

namespace vantor::game {

// A program of the daemon's own that is no game's (a link opened for the
// player): what it leaves in its session is never ended as a game's.
void note_own_helper(pid_t session);

// The end of a game without a namespace whose first process `leader` has
// been killed: ends its session, everything below it, and what came to this
// process as the reaper of orphans that is not its own (a game's, whose
// first process was ended before them), over passes until none is left; and
// reaps what of it came here.
void end_game_remains(pid_t leader);
// Makes this process the reaper of its descendants' orphans, once: what a
// game without a namespace leaves then comes here rather than escaping.
void reap_orphans_here();

}  // namespace vantor::game
