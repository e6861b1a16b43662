#pragma once

// Where a game runs without a namespace of its own, the daemon is the reaper
// of what it leaves orphaned. It looks at the game's processes as it runs
// and keeps each as last seen, so that at the game's end, and after a crash
// of the daemon through the record, it ends what it proved the game's: never
// a process of unknown origin, as a program the player opened through the
// daemon (a link) whose orphans come here too.

#include <sys/types.h>

#include <vector>

#include "game/running_games.h"

namespace vantor::game {

// Looks at the game without a namespace whose first process is `leader`:
// its session, and what descends from its first process or from a process
// seen of it before, kept as last seen.
void look_at_game(pid_t leader);

// The end of a game without a namespace whose first process `leader` is
// ended: ends its session, everything below it, and every process seen of
// it that still runs as seen, with what is below them: each stopped as it
// is found, over passes until none is new, then all killed; and reaps what
// came to this process and ended.
void end_game_remains(pid_t leader);

// Ends each of `roots` that still runs as seen and everything below it:
// each is stopped as it is found, so that none forks away meanwhile, then
// all are killed. Never this process nor one of `spared`.
void end_with_descendants(const std::vector<SeenProcess>& roots, const std::vector<pid_t>& spared);

// Makes this process the reaper of its descendants' orphans, once: what a
// game without a namespace leaves then comes here rather than escaping.
void reap_orphans_here();

}  // namespace vantor::game
