#pragma once

// What the rest of the daemon does to the library's state: start a game's
// install task, start or queue its launch, end a task, start automatic
// updates, undo a player's download and check the free space.

#include <boost/asio/awaitable.hpp>

#include <memory>
#include <optional>
#include <string>

#include "library/records.h"
#include "library/sessions.h"
#include "protocol/response.h"

namespace vantor::runtime {
template <typename T>
class Watch;
}

namespace vantor::library {

class Library;
struct LibraryState;
struct Record;
struct RunTime;
struct GameContents;
struct Installation;

// Queued, downloading or verifying: a record whose install is under way.
bool in_flight(Status status);

// Whether the key's task entry counts as running: started and not ended, or
// taken out of the map by a command that waits for it.
bool task_running(const LibraryState& state, const std::string& key);

// Queues the record and starts its install task; with the state lock held.
std::optional<Problem> queue_install_locked(Library& library, LibraryState& state, const std::string& key,
                                            const Session& session, bool repair);
std::optional<Problem> queue_install(Library& library, const std::string& key, const Session& session, bool repair);

// Starts the game, or has the running update of it start the game when it
// has ended well.
std::optional<Problem> request_launch(Library& library, const std::string& key, const Session& session);

// The end of an install or launch task: launch idle, a paused build back to
// complete, the outcome (but cancelled) as the problem; saved and published.
void finish_task(Library& library, const std::string& key, std::optional<Problem> outcome);

// The update of a complete game whose updates are automatic, when a newer
// release waits; for every game of the session's player.
boost::asio::awaitable<void> start_automatic_update(std::shared_ptr<Library> library, std::string key, Session session);
boost::asio::awaitable<void> start_automatic_updates(std::shared_ptr<Library> library, Session session);

// The player leaves a download: back to the installed build, or out of the
// record (unless the game holds his own data). True when no player is left.
bool cancel_for_player(Record& record, RunTime& run, const std::string& player);

// Removes every content file and install folder of the game (off the run
// time's thread), then takes the storage figures again.
boost::asio::awaitable<std::optional<Problem>> empty_game_content(std::shared_ptr<Library> library, std::string key);

// The room a volume keeps free beyond what a release needs.
inline constexpr std::uint64_t kSpaceMargin = 268'435'456;  // 256 MiB

// not_enough_space unless the volume keeps 256 MiB free beyond what the
// release still needs. `unpacked`: bytes of its unpack already written,
// which the free space has lost already.
std::optional<Problem> check_space(const GameContents& contents, const Installation& release, bool force,
                                   std::uint64_t unpacked = 0);

// The public game the player is playing, from the library snapshot.
std::optional<std::string> playing_game(const runtime::Watch<protocol::Response>& snapshots, const std::string& player);

}  // namespace vantor::library
