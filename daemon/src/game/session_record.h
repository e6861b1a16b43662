#pragma once

// The record of the games that should end with the daemon, kept in the data
// directory (each first process's pid and start time, its PID namespace
// where it leads one, and the boot), so that the daemon started after a
// crash of this one ends what it left behind, even a game that cut its
// first process's ties to the crashed daemon: the kernel ends a namespace
// with its first process.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/process_job.h"

namespace vantor::game {

// Writes the record of the games it keeps: once a recorded game's program
// has been let go, so that the write is no part of its start's wait.
void record_game_sessions();

// Kills every process whose session is one of `sessions`, in one pass over
// /proc; never this process.
void end_sessions(const std::vector<pid_t>& sessions);

inline constexpr std::size_t kRecordEntries = 256;
inline constexpr std::size_t kRecordBytes = 64 * 1024;

// A record's entry: a recorded game's first process as it started, and its
// PID namespace when it leads one; or another process of a game without a
// namespace as the daemon last saw it, and the first process of its game.
struct RecordEntry {
    pid_t pid = 0;
    std::uint64_t start_time = 0;
    std::optional<platform::PidNamespace> pid_namespace;
    std::optional<pid_t> of_game;
    friend bool operator==(const RecordEntry&, const RecordEntry&) = default;
};
struct RecordEntries {
    std::vector<RecordEntry> entries;
    bool cut = false;  // lines past kRecordEntries were left unread
};
// The entries of a record's text ("boot <id>", then "<pid> <start time>"
// lines, with "<namespace device> <namespace inode>" after them for a
// namespace's first process, or "of <first process>" for another process
// of a game) when it was written in the boot `boot`; none of another boot.
// Lines that do not read so are passed over; at most kRecordEntries lines
// after the first are read.
RecordEntries session_record_entries(std::string_view text, std::string_view boot);

struct TakeOver {
    std::size_t ended = 0;    // games whose session was ended
    bool unreadable = false;  // no regular file within its bound
    bool cut = false;         // entries past the bound were left unread
};

// At start, before any game and with the data directory's lock held: ends
// what `record` proves was a job of this daemon's user, never this daemon,
// its session or an ancestor's: the session of every game whose first
// process still runs as the one it names (its pid, start time and boot) and
// is our init leading its session; every other process of such a game that
// still runs as last seen; and the first process of every recorded
// namespace that is still pid 1 of it, a namespace whose parent is ours,
// which ends the namespace. A game that cut its first process's other ties
// to a crashed daemon ends here. Removes the game sockets' files in
// `runtime_dir` that no running daemon holds, and then keeps `record` for
// this daemon's own games. At most kRecordEntries entries and kRecordBytes
// are read.
TakeOver take_over_session_record(const std::filesystem::path& record, const std::filesystem::path& runtime_dir);

// Whether `session` is the session of a game that the record taken over
// named without a namespace (its first process's, or a process seen of it
// that led one): what is left of it is never served. A set's look-up.
bool of_recorded_game_session(pid_t session);
// Whether any such session is kept: until then no peer needs its session read.
bool recorded_game_sessions_kept();

}  // namespace vantor::game
