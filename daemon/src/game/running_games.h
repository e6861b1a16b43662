#pragma once

// The games this daemon started and that still run. Each is a job (see
// platform/process_job.h): its PID namespace, or where the system has none
// for us its session, tells its processes, whatever they started, from every
// other: downloaded code, which reaches the platform only through its Player
// Host, never through the daemon's own socket.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "game/peer_identity.h"
#include "platform/process_job.h"

namespace vantor::game {

// A process of a game without a namespace, as the daemon last saw it.
struct SeenProcess {
    pid_t pid = 0;
    std::uint64_t start_time = 0;
    friend bool operator==(const SeenProcess&, const SeenProcess&) = default;
};

// A running game: the first process of its job, its start time, the job's
// PID namespace when it has one, and without one every other process of it
// that the daemon has seen and that still ran.
struct RunningGame {
    pid_t pid = 0;
    bool recorded = false;
    std::uint64_t start_time = 0;
    std::optional<platform::PidNamespace> pid_namespace;
    std::vector<SeenProcess> seen;
};

// A started game, from before its program runs until it is reaped: the
// first process of its job, the job's PID namespace when it has one, and
// whether the record keeps it (a game that should end with the daemon).
void note_game_session(pid_t leader, std::optional<platform::PidNamespace> pid_namespace, bool recorded = false);
void forget_game_session(pid_t leader);
// The games as they stand now.
std::vector<RunningGame> running_games();
// The processes of `leader`'s game seen last, and a new look at them;
// the record is written again when a recorded game's changed.
std::vector<SeenProcess> seen_of_game(pid_t leader);
void update_seen_of_game(pid_t leader, std::vector<SeenProcess> seen);

// Whether `identity` is of the game that `leader` leads.
bool of_game(const PeerIdentity& identity, pid_t leader);
// Whether `identity` is of any running game, or cannot be told from one:
// false at once while none runs.
bool of_any_game(const PeerIdentity& identity);
// Whether the peer of the connected socket `socket` (`pid` as it connected)
// is a process of a running game, or cannot be told from one while a game
// runs; false at once while none runs.
bool is_game_peer(int socket, pid_t pid);

}  // namespace vantor::game
