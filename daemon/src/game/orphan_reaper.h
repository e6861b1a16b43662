#pragma once

// Where a game runs without a namespace of its own, its first process (our
// init) is the reaper of what the game leaves orphaned, and this process the
// reaper of what the init leaves: every process of such a game stays below
// the daemon. What the daemon starts for the player (a link) starts under a
// keeper of its own, its reaper, so that every orphan that comes here is a
// game's. A game's end then ends its first process's tree and what came
// here since it started; the record keeps the game's tree as last seen for
// the daemon started after a crash of this one.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "game/running_games.h"
#include "platform/unique_fd.h"

namespace vantor::game {

// Who one ending pass may end.
struct EndRule {
    // Every user id of the process is this one; below one of another user
    // nothing is ended.
    std::optional<uid_t> only_user;
    // Never these, nor what is below them.
    std::vector<pid_t> spared;
};

// One pass that ends processes and all below them: each is stopped as it is
// found (held by a pidfd, so that a signal never reaches a process that took
// its number), so that none forks away or loses its parent while the rest
// is looked for; `kill` then kills them all at once. Never this process.
class EndPass {
public:
    explicit EndPass(EndRule rule);
    EndPass(const EndPass&) = delete;
    EndPass& operator=(const EndPass&) = delete;
    // Kills what was stopped, if `kill` did not.
    ~EndPass();

    // Stops `pid` if it runs with `start` (any start when none) and, when
    // `parent` is given, is still its child; whether it was new.
    bool take(pid_t pid, std::optional<std::uint64_t> start, std::optional<pid_t> parent = std::nullopt);
    // Stops what is below everything taken, over passes until none is new;
    // whether any was.
    bool take_below();
    // Kills everything taken.
    void kill();
    // Whether everything taken has ended.
    bool all_ended() const;

private:
    struct Held {
        SeenProcess process;
        platform::UniqueFd pidfd;
    };
    EndRule rule_;
    std::vector<Held> held_;
};

// Keeps the tree of the game without a namespace whose first process is
// `leader` as last seen: what is below its first process now, and the
// orphans that came here since it started with what is below them.
void look_at_game(pid_t leader);

// The end of a game without a namespace whose first process is `leader`:
// ends what is below its first process and every orphan that came to this
// process and was born since the game started, with what is below it,
// never another game's first process nor a child this process started
// itself; and reaps what came here and ended.
void end_game_remains(pid_t leader);

// Makes this process the reaper of its descendants' orphans, once: what a
// game without a namespace leaves then comes here rather than escaping.
void reap_orphans_here();

// Runs `start` (which starts a child of this process and returns its pid,
// or fails) so that no game's end takes the child for an orphan, and keeps
// it as this process's own until `forget_own_child`.
std::optional<pid_t> start_own_child(const std::function<std::optional<pid_t>()>& start);
void forget_own_child(pid_t pid);

}  // namespace vantor::game
