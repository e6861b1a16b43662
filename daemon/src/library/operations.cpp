/*
 * Queues installs and launches, ends their tasks and starts automatic updates.
 * queue_install_locked and request_launch refuse while the library closes or its storage moves,
 * then change the state and spawn a task under one hold of the state lock; finish_task is the
 * other end, which sets the launch phase back to idle and saves. The automatic updates decide
 * under the lock but act after it is released, through apply_record_action. The remaining
 * functions undo a download, empty a contents folder, check free space and read the published
 * snapshot.
 */
#include "library/operations.h"

#include <algorithm>
#include <vector>

#include "acquisition/contents.h"
#include "library/game_contents.h"
#include "library/library.h"
#include "library/record_actions.h"
#include "library/tasks.h"
#include "runtime/blocking.h"

namespace vantor::library {

namespace asio = boost::asio;

bool in_flight(Status status) {
    return status == Status::queued || status == Status::downloading || status == Status::verifying;
}

// An entry whose `done` is null counts as running. A finished task's entry may stay in the map:
// once `*done` is true it no longer blocks the key.
bool task_running(const LibraryState& state, const std::string& key) {
    auto task = state.tasks.find(key);
    return task != state.tasks.end() && (!task->second.done || !*task->second.done);
}

std::optional<Problem> queue_install_locked(Library& library, LibraryState& state, const std::string& key,
                                            const Session& session, bool repair) {
    if (state.closing) return Problem::cancelled;
    if (state.moving_storage) return Problem::busy;
    if (task_running(state, key)) return Problem::busy;
    auto found = state.journal.records.find(key);
    if (found == state.journal.records.end()) return Problem::invalid_release;
    Record& record = found->second;
    // Taken before anything changes: a failed save leaves it exactly so.
    const Record old = record;
    // Copied before state.run[key] below hands out a reference that is written to.
    const RunTime old_run = state.run_of(key);
    // A repair cut short goes on as one, however it is started again.
    repair = repair || record.repair;
    if (repair) {
        // A repair needs an installed build to restore; without one it is refused before the
        // record changes.
        if (!record.installed) return Problem::busy;
        record.receipt = record.installed;
        record.repair = true;
    } else if (record.status == Status::complete) {
        // A plain install of a complete record is a success with nothing started. An update must
        // therefore take the record out of complete before it comes here.
        return std::nullopt;
    }
    RunTime& run = state.run[key];
    record.status = Status::queued;
    record.problem.reset();
    record.space.reset();
    run.received = 0;
    run.bytes_per_second = 0;
    // Saved before the task is spawned: on failure both copies go back, no task exists and no
    // change is announced.
    if (auto problem = library.save_journal(state)) {
        record = old;
        run = old_run;
        return problem;
    }
    state.player = session.user_id;
    library.note_change(state);
    spawn_install_task(library, state, key, session, repair);
    return std::nullopt;
}

std::optional<Problem> queue_install(Library& library, const std::string& key, const Session& session, bool repair) {
    return library.with_state(
        [&](LibraryState& state) { return queue_install_locked(library, state, key, session, repair); });
}

std::optional<Problem> request_launch(Library& library, const std::string& key, const Session& session) {
    return library.with_state([&](LibraryState& state) -> std::optional<Problem> {
        if (state.closing) return Problem::cancelled;
        if (state.moving_storage) return Problem::busy;
        const bool running = task_running(state, key);
        auto found = state.journal.records.find(key);
        // This holds even while a task runs, so a first install, which has no installed build yet,
        // cannot have a launch queued behind it.
        if (found == state.journal.records.end() || !found->second.installed) return Problem::invalid_release;
        Record& record = found->second;
        RunTime& run = state.run[key];
        if (!running) {
            // Nothing is saved here; the cleared problem reaches the disk with a later save, such
            // as the one in finish_task.
            run.launch = LaunchPhase::starting;
            record.problem.reset();
            run.crash.reset();
            state.player = session.user_id;
            library.note_change(state);
            spawn_launch_task(library, state, key, session);
            return std::nullopt;
        }
        // The game's install or update runs: it starts the game when done.
        if (run.launch != LaunchPhase::idle || !in_flight(record.status)) return Problem::busy;
        // No task is spawned: the phase is the mark that a launch is wanted. A second request then
        // finds the phase no longer idle and gets busy.
        run.launch = LaunchPhase::updating;
        record.problem.reset();
        library.note_change(state);
        return std::nullopt;
    });
}

void finish_task(Library& library, const std::string& key, std::optional<Problem> outcome) {
    library.with_state([&](LibraryState& state) {
        // The record may be gone by the time its task ends; the save and the notice still follow.
        auto found = state.journal.records.find(key);
        if (found != state.journal.records.end()) {
            Record& record = found->second;
            state.run[key].launch = LaunchPhase::idle;
            // A repair under way is complete only once it has replaced the files.
            if (record.status == Status::paused && record.installed && !record.repair) {
                // The unfinished release is dropped in favor of the installed one, so a paused
                // update reads as complete again. A paused first install has no installed build
                // and stays paused.
                record.receipt = record.installed;
                record.status = Status::complete;
            }
            // No outcome also differs from cancelled, so a task that ended well clears an older
            // problem, while a cancelled one leaves the problem as it was.
            if (outcome != Problem::cancelled) record.problem = outcome;
        }
        // The state in memory stands either way; the next save carries it.
        (void)library.save_journal(state);
        library.note_change(state);
    });
}

asio::awaitable<void> start_automatic_update(std::shared_ptr<Library> library, std::string key, Session session) {
    const bool due = library->with_state([&](LibraryState& state) {
        if (state.journal.preferences.pause_updates) return false;
        auto found = state.journal.records.find(key);
        if (found == state.journal.records.end()) return false;
        const Record& record = found->second;
        // A game on release A with B available is due; with A available it is not. A paused record
        // is not due either, whatever is available.
        return record.status == Status::complete && state.run_of(key).launch == LaunchPhase::idle &&
               record.update_mode == UpdateMode::automatic && record.available &&
               (!record.installed || *record.available != *record.installed);
    });
    if (!due) co_return;
    // Its problem, if any, is the record's to show.
    (void)co_await manage::apply_record_action(library, key, DownloadAction::update, UpdateTrigger::automatic, session);
}

asio::awaitable<void> start_automatic_updates(std::shared_ptr<Library> library, Session session) {
    // The keys are copied out because the loop below suspends, and the map may change meanwhile.
    // Each key is looked up again in its turn, and one whose record has gone is passed over.
    auto keys = library->with_state([&](LibraryState& state) {
        std::vector<std::string> found;
        for (const auto& [key, record] : state.journal.records) {
            if (record.players.contains(session.user_id)) found.push_back(key);
        }
        return found;
    });
    for (const std::string& key : keys) co_await start_automatic_update(library, key, session);
}

// Works on memory alone: saving, and erasing the record when the result is true, are left to the
// caller. With an installed build the player stays in the record and the result is false.
bool cancel_for_player(Record& record, RunTime& run, const std::string& player) {
    run.trigger.reset();
    record.problem.reset();
    record.repair = false;
    if (record.installed) {
        record.receipt = record.installed;
        record.status = Status::complete;
        return false;
    }
    // An entry that differs from a default Personal is kept, so the result is then false. With two
    // players who both have default entries, the first to leave gives false and the second true.
    if (auto personal = record.players.find(player);
        personal != record.players.end() && personal->second == Personal{}) {
        record.players.erase(personal);
    }
    record.receipt.reset();
    record.status = Status::not_installed;
    return record.players.empty();
}

asio::awaitable<std::optional<Problem>> empty_game_content(std::shared_ptr<Library> library, std::string key) {
    // Named: g++ 12 destroys a lambda temporary of a co_await twice.
    auto work = [root = library->current_root(), key, volumes = library->volumes()]() -> std::optional<Problem> {
        auto contents = open_game_content(root, key, volumes);
        if (!contents) return contents.error();
        if (auto cleaned = acquisition::clean_content_dir(*contents, {}); !cleaned) return cleaned.error();
        return std::nullopt;
    };
    // The recount is skipped when the emptying fails.
    if (auto problem = co_await runtime::run_blocking(std::move(work))) co_return problem;
    co_return co_await library->reconcile_storage();
}

std::optional<Problem> check_space(const GameContents& contents, const Installation& release, bool force,
                                   std::uint64_t unpacked) {
    auto needed = acquisition::bytes_needed(contents, release, force);
    if (!needed) return needed.error();
    *needed -= std::min(*needed, unpacked);
    // The subtraction above stops at zero instead of wrapping: 100 needed with 300 unpacked leaves
    // 0. Nothing left to write passes without asking the volume, even a full one.
    if (*needed == 0) return std::nullopt;
    auto space = contents.volumes->space_of(contents.path);
    if (!space) return space.error();
    // With 1000 bytes needed and 300 unpacked, 700 remain, so 268,436,156 free bytes are just
    // enough and one fewer is not.
    if (space->free_bytes < saturating_add(*needed, kSpaceMargin)) return Problem::not_enough_space;
    return std::nullopt;
}

std::optional<std::string> playing_game(const runtime::Watch<protocol::Response>& snapshots,
                                        const std::string& player) {
    const auto* library = std::get_if<protocol::response::Library>(&snapshots.current());
    // A snapshot of another kind, or one taken for another player, counts as no game.
    if (!library || library->library.player_id != player) return std::nullopt;
    for (const Item& item : library->library.items) {
        // Private releases are passed over, and a game that is still starting or updating does not
        // count as played. The first match wins.
        if (!item.private_release_id && item.launch == LaunchPhase::running) return item.game_id;
    }
    return std::nullopt;
}

}  // namespace vantor::library
