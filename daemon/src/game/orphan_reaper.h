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
#include <unordered_map>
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
// found (through a pidfd, so that a signal never reaches a process that took
// its number), so that none forks away or loses its parent while the rest
// is looked for; `kill` then kills them all. Never this process.
//
// A pass holds a pidfd of at most a quarter of the descriptors the process
// may open: past that it lets those it holds go, stopped, and opens one
// again where it needs it, proving by its start that it is the same. A
// lack of descriptors or memory (however it comes) is waited out, every
// look it spoilt made again: nothing is left out for it.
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
    bool all_ended();
    // Called when a look of the caller's own failed for want of descriptors
    // or memory: lets go of what the pass holds and waits a moment, so that
    // the look can be made again.
    void wait_out_shortage();

private:
    struct Held {
        SeenProcess process;
        // None while let go: the process is stopped and known by its start.
        platform::UniqueFd pidfd;
        bool killed = false;
        bool ended = false;
    };
    // Holds `held` again, stopping it again when `stop` and it was let go
    // on; false once it has ended or its number names another.
    bool hold(Held& held, bool stop);
    // Makes room for one more pidfd, letting go of all but `keep_`'s.
    void make_room();

    EndRule rule_;
    std::vector<Held> held_;
    std::unordered_map<pid_t, std::size_t> by_pid_;
    std::size_t holding_ = 0;
    std::size_t most_held_ = 0;
    // The one whose children are being taken, never let go meanwhile.
    std::optional<std::size_t> keep_;
    // Shortages waited out; the first is said.
    std::uint64_t waits_ = 0;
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
