#pragma once

// The sessions of the games this daemon started and that still run. Every
// game leads a session of its own, so a process of that session is the game
// or something it started: downloaded code, which reaches the platform only
// through its Player Host, never through the daemon's own socket.
//
// The hosted ones are also noted in a record of the data directory (each
// leader's pid and start time, and the boot), so that the daemon started
// after a crash of this one ends what it left behind.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace vantor::game {

// The session id in the text of /proc/<pid>/stat: the fourth field after the
// last ')'. None when the text does not read so.
std::optional<pid_t> session_from_stat(std::string_view stat);
std::optional<pid_t> session_of(pid_t pid);
// The sessions of a socket's peer processes, each read once and kept while
// its process lives: a game that opens a connection per request has its
// /proc entry read at its first. A held pidfd tells whether the process that
// was read still runs, so an answer never passes to a process that took a
// freed pid. The accept thread and the launch share it.
class PeerSessions {
public:
    static constexpr std::size_t kKept = 64;

    PeerSessions() = default;
    PeerSessions(const PeerSessions&) = delete;
    PeerSessions& operator=(const PeerSessions&) = delete;
    ~PeerSessions();

    // The session of `pid`, the peer of the connected socket `socket`; none
    // when it cannot be read or the process ended meanwhile.
    std::optional<pid_t> session_of(pid_t pid, int socket);
    std::size_t size() const;

private:
    struct Entry {
        pid_t pid = 0;
        int pidfd = -1;
        std::optional<pid_t> session;
    };
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;  // oldest first
};

// The start time (clock ticks after boot, the 22nd field) in that text.
std::optional<std::uint64_t> start_time_from_stat(std::string_view stat);

// A started game's session, from its start until it is reaped; `recorded`
// for a game that the record keeps.
void note_game_session(pid_t leader, bool recorded = false);
void forget_game_session(pid_t leader);
// Whether `pid` belongs to one of those sessions; false at once while no
// game runs.
bool in_game_session(pid_t pid);

// At start, before any game and with the data directory's lock held: ends
// every game of `record` that still runs as the process it names (or whose
// session still has members once its leader is gone), removes the game
// sockets' files in `runtime_dir` that no running daemon holds, and then
// keeps `record` for this daemon's own games. The number of games ended.
std::size_t take_over_session_record(const std::filesystem::path& record, const std::filesystem::path& runtime_dir);

}  // namespace vantor::game
