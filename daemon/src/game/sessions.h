#pragma once

// The sessions of the games this daemon started and that still run. Every
// game leads a session of its own, so a process of that session is the game
// or something it started: downloaded code, which reaches the platform only
// through its Player Host, never through the daemon's own socket.

#include <sys/types.h>

#include <optional>
#include <string_view>

namespace vantor::game {

// The session id in the text of /proc/<pid>/stat: the fourth field after the
// last ')'. None when the text does not read so.
std::optional<pid_t> session_from_stat(std::string_view stat);
std::optional<pid_t> session_of(pid_t pid);

// A started game's session, from its start until it is reaped.
void note_game_session(pid_t leader);
void forget_game_session(pid_t leader);
// Whether `pid` belongs to one of those sessions; false at once while no
// game runs.
bool in_game_session(pid_t pid);

}  // namespace vantor::game
