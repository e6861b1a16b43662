/*
 * Changes a game's record under the library's state and saves the journal before anyone is told of
 * the change. Each action keeps copies of the record and its run data, edits both in place, and
 * puts the copies back if the save fails. An update then goes on to queue its install inside the
 * same with_state call, while an uninstall leaves it first and then empties the game's content.
 */
#include "library/record_actions.h"

#include <algorithm>
#include <limits>

#include "library/library.h"
#include "library/operations.h"

namespace vantor::library::manage {

namespace asio = boost::asio;

namespace {

using Result = std::optional<Problem>;

// Puts the record in front by giving it a priority one below the lowest in the journal: with
// priorities 0, -3 and 5 it gets -4. The scan includes the record itself, so repeating the action
// lowers it again.
Result prioritize(Library& library, LibraryState& state, const std::string& key) {
    auto found = state.journal.records.find(key);
    if (found == state.journal.records.end()) return Problem::invalid_release;
    std::int64_t lowest = std::numeric_limits<std::int64_t>::max();
    for (const auto& [k, record] : state.journal.records) lowest = std::min(lowest, record.priority);
    // At the smallest 64-bit value the subtraction would overflow, so the record shares that
    // priority instead.
    const std::int64_t priority = lowest == std::numeric_limits<std::int64_t>::min() ? lowest : lowest - 1;
    const Record old = found->second;
    const RunTime old_run = state.run_of(key);
    found->second.priority = priority;
    RunTime& run = state.run[key];
    // download_window holds only automatic updates to the schedule, so a prioritized one stops
    // waiting for the window.
    if (run.trigger == UpdateTrigger::automatic) run.trigger = UpdateTrigger::manual;
    if (auto problem = library.save_journal(state)) {
        found->second = old;
        run = old_run;
        return problem;
    }
    library.note_change(state);
    return std::nullopt;
}

}  // namespace

asio::awaitable<Result> apply_record_action(std::shared_ptr<Library> library, std::string key, DownloadAction action,
                                            UpdateTrigger trigger, Session session) {
    // Uninstall deletes files once the lock is left; the others end under it.
    bool uninstalled = false;
    Result result = library->with_state([&](LibraryState& state) -> Result {
        if (state.closing) return Problem::cancelled;
        // Handled ahead of the busy checks, so a game can be moved to the front while its task
        // runs or the storage is being moved.
        if (action == DownloadAction::prioritize) return prioritize(*library, state, key);
        if (state.moving_storage) return Problem::busy;
        if (task_running(state, key)) return Problem::busy;
        auto found = state.journal.records.find(key);
        if (found == state.journal.records.end()) return Problem::invalid_release;
        if (action != DownloadAction::update && action != DownloadAction::uninstall) return Problem::invalid_release;
        Record& record = found->second;
        // Copies, not references: the lines below overwrite the originals, and a failed save needs
        // the old values.
        const Record old = record;
        const RunTime old_run = state.run_of(key);
        RunTime& run = state.run[key];
        if (action == DownloadAction::update) {
            // Returning here is harmless to the record, since nothing in it has been changed yet.
            if (!record.available) return Problem::invalid_release;
            // The new build replaces every file: a repair under way ends here.
            record.receipt = record.available;
            record.repair = false;
            record.status = Status::paused;
            record.problem.reset();
            run.trigger = trigger;
        } else {
            // With installed and available cleared as well, a later update is refused until
            // available is set again.
            record.receipt.reset();
            record.installed.reset();
            record.available.reset();
            record.repair = false;
            record.status = Status::not_installed;
            record.problem.reset();
        }
        if (auto problem = library->save_journal(state)) {
            record = old;
            run = old_run;
            return problem;
        }
        library->note_change(state);
        // A problem from queueing becomes the result; the rollback above covers a failed save
        // only, so the update stays recorded.
        if (action == DownloadAction::update) return queue_install_locked(*library, state, key, session, false);
        uninstalled = true;
        return std::nullopt;
    });
    if (!uninstalled) co_return result;
    // By now the journal already says not_installed, so a failure while emptying the folder is
    // reported without bringing the record back.
    co_return co_await empty_game_content(library, key);
}

}  // namespace vantor::library::manage
