#pragma once

// The games this daemon started and that still run. Each is a job (see
// platform/process_job.h): its PID namespace, or where the system has none
// for us its session, tells its processes, whatever they started, from every
// other: downloaded code, which reaches the platform only through its Player
// Host, never through the daemon's own socket.
//
// Those that should end with the daemon are also noted in a record of the
// data directory (each first process's pid and start time, its PID namespace
// where it leads one, and the boot), so that the daemon started after a
// crash of this one ends what it left behind, even a game that cut its
// first process's ties to the crashed daemon: the kernel ends a namespace
// with its first process.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/process_job.h"

namespace vantor::game {

// The session id in the text of /proc/<pid>/stat: the fourth field after the
// last ')'. None when the text does not read so.
std::optional<pid_t> session_from_stat(std::string_view stat);
std::optional<pid_t> session_of(pid_t pid);
// Whether the process `pid` is stopped or traced (its /proc stat and status).
bool stopped_or_traced(pid_t pid);
// What tells a process of a game from any other: the PID namespaces it is
// in (a contained game's is its own) and its session (a game that the
// system would not contain leads one of its own).
struct PeerIdentity {
    std::optional<pid_t> session;  // 0: led from outside our pid namespace
    // Its namespace and each parent up to the daemon's, the daemon's left out.
    std::optional<std::vector<platform::PidNamespace>> namespaces;
};

// Both, read while the process of `pidfd` (number `pid`) lives; none once
// it has ended, as a process that connected and left.
std::optional<PeerIdentity> identity_of(int pidfd, pid_t pid);

// The identities of a socket's peer processes, each read once and kept while
// its process lives: a game that opens a connection per request has its
// identity read at its first. A held pidfd tells whether the process that
// was read still runs, so an answer never passes to a process that took a
// freed pid. The accept thread and the launch share it.
class PeerSessions {
public:
    static constexpr std::size_t kKept = 64;

    PeerSessions() = default;
    PeerSessions(const PeerSessions&) = delete;
    PeerSessions& operator=(const PeerSessions&) = delete;
    ~PeerSessions();

    // Whether `pid`, the peer of the connected socket `socket`, is a process
    // of the game whose job `leader` leads; false when it cannot be told.
    bool of_game(pid_t pid, int socket, pid_t leader);
    std::size_t size() const;

private:
    struct Entry {
        pid_t pid = 0;
        int pidfd = -1;
        PeerIdentity identity;
    };
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;  // oldest first
};

// The start time (clock ticks after boot, the 22nd field) in that text.
std::optional<std::uint64_t> start_time_from_stat(std::string_view stat);

// A started game, from before its program runs until it is reaped: the
// first process of its job, the job's PID namespace when it has one, and
// whether the record keeps it (a game that should end with the daemon).
void note_game_session(pid_t leader, std::optional<platform::PidNamespace> pid_namespace, bool recorded = false);
// Writes the record of the games it keeps: once a recorded game's program
// has been let go, so that the write is no part of its start's wait.
void record_game_sessions();
void forget_game_session(pid_t leader);
// Kills every process whose session is one of `sessions`, in one pass over
// /proc; never this process.
void end_sessions(const std::vector<pid_t>& sessions);
// Whether `identity` is of the game that `leader` leads.
bool of_game(const PeerIdentity& identity, pid_t leader);
// Whether the peer of the connected socket `socket` (`pid` as it connected)
// is a process of a running game, or cannot be told from one while a game
// runs; false at once while none runs.
bool is_game_peer(int socket, pid_t pid);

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

inline constexpr std::size_t kRecordEntries = 256;
inline constexpr std::size_t kRecordBytes = 64 * 1024;

// A record's entry: a recorded game's first process as it started, and its
// PID namespace when it leads one.
struct RecordEntry {
    pid_t pid = 0;
    std::uint64_t start_time = 0;
    std::optional<platform::PidNamespace> pid_namespace;
    friend bool operator==(const RecordEntry&, const RecordEntry&) = default;
};
struct RecordEntries {
    std::vector<RecordEntry> entries;
    bool cut = false;  // lines past kRecordEntries were left unread
};
// The entries of a record's text ("boot <id>", then "<pid> <start time>"
// lines, with "<namespace device> <namespace inode>" after them for a
// namespace's first process) when it was written in the boot `boot`; none
// of another boot.
// Lines that do not read so are passed over; at most kRecordEntries lines
// after the first are read.
RecordEntries session_record_entries(std::string_view text, std::string_view boot);

struct TakeOver {
    std::size_t ended = 0;    // games whose session was ended
    bool unreadable = false;  // no regular file within its bound
    bool cut = false;         // entries past the bound were left unread
};

// At start, before any game and with the data directory's lock held: ends
// the session of every game of `record` whose first process still runs as
// the process it names (its pid, start time and boot), never this daemon's
// session or an ancestor's, and kills the first process of every recorded
// namespace that still runs as recorded (in that namespace), which ends the
// namespace: a game that cut its first process's other ties to a crashed
// daemon ends here; removes the game sockets' files in `runtime_dir`
// that no running daemon holds, and then keeps `record` for this daemon's own
// games. At most kRecordEntries entries and kRecordBytes are read.

TakeOver take_over_session_record(const std::filesystem::path& record, const std::filesystem::path& runtime_dir);

}  // namespace vantor::game
