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

#include "game/proc_stat.h"
#include "platform/process_job.h"

namespace vantor::game {

// Writes the record of the games it keeps: once a recorded game's program
// has been let go, so that the write is no part of its start's wait.
void record_game_sessions();

// The record is read and written whole up to this bound, which holds the
// most processes a look keeps of a game; the writer marks a record it had
// to cut. A longer file is none of this daemon's writing.
inline constexpr std::size_t kRecordBytes = 4 * 1024 * 1024;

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
    bool cut = false;  // its writer left out what was past the bound
};
// The entries of a record's text ("boot <id>", then "<pid> <start time>"
// lines, with "<namespace device> <namespace inode>" after them for a
// namespace's first process, or "of <first process>" for another process
// of a game, and "cut" where its writer left out the rest) when it was
// written in the boot `boot`; none of another boot. Lines that do not read
// so are passed over.
RecordEntries session_record_entries(std::string_view text, std::string_view boot);

struct TakeOver {
    std::size_t ended = 0;    // games whose session was ended
    bool unreadable = false;  // no regular file within its bound
    bool cut = false;         // longer than the bound, or cut by its writer
};

// At start, before any game and with the data directory's lock held: ends
// what `record` proves was a game of this daemon's user, never this daemon
// nor an ancestor, nor what is below them. A line proves nothing by itself,
// since a game may have written it: a namespace's or a session's first
// process is ended only when it is the game init this daemon starts, runs
// as this daemon's user with the recorded start time and is still pid 1 of
// a namespace right below ours (which ends the namespace) or leads its
// session (with what is below it of our user); another process seen of a
// game only under a daemon that does not run as root, when it runs as our
// user with the recorded start, born after the game's first process as the
// record names it, with what is below it of our user. The sessions left of
// the games without a namespace are kept to be refused. Removes the game
// sockets' files in `runtime_dir` that no running daemon holds, and then
// keeps `record` for this daemon's own games. At most kRecordBytes are read.
TakeOver take_over_session_record(const std::filesystem::path& record, const std::filesystem::path& runtime_dir);

// Whether `peer` may be what is left of a game that the record taken over
// named without a namespace: in a session of it while the leader the record
// named still leads it, or, its leader gone, born after it; past a cut
// record, in any session that no process older than the game leads and
// born after it. What is left of a game is never served.
bool of_recorded_game_session(const ProcStat& peer);
// Whether any such session is kept: until then no peer needs its session read.
bool recorded_game_sessions_kept();

}  // namespace vantor::game
