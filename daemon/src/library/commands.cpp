/*
 * Turns the desktop's install and download commands into changes of the library's journal records.
 * The handlers at the end check a command and repack it as a request; run_install or
 * run_download_action then takes the command gate, finds the session and works on the record that
 * record_key names. Records, run times and tasks are shared state, touched inside with_state. An
 * empty result means the command went through, a Problem says why not. Pause and cancel take the
 * longest path: they stop the running task, wait for its end and settle the record afterwards.
 */
#include "library/commands.h"

#include <chrono>

#include "library/journal.h"
#include "library/library.h"
#include "library/operations.h"
#include "library/record_actions.h"
#include "library/record_checks.h"
#include "private_version/private_versions.h"
#include "text/identifiers.h"

namespace vantor::library {

namespace asio = boost::asio;

namespace {

using Result = std::optional<Problem>;

std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool moving_storage(Library& library) {
    return library.with_state([](LibraryState& state) { return state.moving_storage; });
}

// The signed-in session, when it is the named player's (if one is named).
asio::awaitable<std::expected<Session, Problem>> session_for(Library& library,
                                                             const std::optional<std::string>& player) {
    // No session service, no session and another player's session all get the same answer,
    // sign_in_required. When no player is named, whoever is signed in is accepted.
    if (!library.sessions()) co_return std::unexpected(Problem::sign_in_required);
    auto session = co_await library.sessions()->current_session();
    if (!session || (player && *player != session->user_id)) co_return std::unexpected(Problem::sign_in_required);
    co_return std::move(*session);
}

// The record for the request under the state lock: kept or made, with the
// session's player among its players; the journal saved when it changed.
Result admit_record(Library& library, LibraryState& state, const std::string& key, const InstallRequest& request,
                    const Session& session, const std::optional<Installation>& receipt) {
    // These checks share one lock with the change below, so a storage move or a task that began
    // while run_install was awaiting is still caught here.
    if (state.closing) return Problem::unsupported_computer;
    if (state.moving_storage) return Problem::busy;
    if (task_running(state, key)) return Problem::busy;
    auto found = state.journal.records.find(key);
    if (found != state.journal.records.end()) {
        RunTime& run = state.run[key];
        // The player now asks for the game himself, so work marked as an automatic update counts
        // as manual from here on.
        if (run.trigger == UpdateTrigger::automatic) run.trigger = UpdateTrigger::manual;
        Record& record = found->second;
        // For a game the player already has there is nothing to save; run_install still goes on to
        // queue it.
        if (record.players.contains(session.user_id)) return std::nullopt;
        record.players[session.user_id] = Personal{};
        // A failed save takes back just the added player: the record was there before and stays.
        if (auto problem = library.save_journal(state)) {
            record.players.erase(session.user_id);
            return problem;
        }
        library.note_change(state);
        return std::nullopt;
    }
    // A full library takes no new game until one leaves.
    if (state.journal.records.size() >= kJournalMaxRecords) return Problem::busy;
    Record record;
    record.game_id = request.game_id;
    record.title = request.title;
    record.artwork = request.artwork;
    record.private_release_id = request.private_release_id;
    record.private_version_label = request.private_version_label;
    record.receipt = receipt;
    // Enters as paused. Queueing is a separate step, which run_install takes through queue_install
    // once this returns no problem.
    record.status = Status::paused;
    // The time of adding is the queue's sort key: queue_pick prefers the smaller value, so a game
    // added at 1000 goes before one added at 2000.
    record.priority = now_ms();
    record.update_mode = UpdateMode::automatic;
    record.players[session.user_id] = Personal{};
    state.journal.records.emplace(key, std::move(record));
    // Memory must not hold a game the journal file lacks, so the new record leaves again when the
    // save fails.
    if (auto problem = library.save_journal(state)) {
        state.journal.records.erase(key);
        return problem;
    }
    return std::nullopt;
}

// Pause or cancel: the record changed and saved, the game's task stopped and
// awaited, then the record settled.
asio::awaitable<Result> pause_or_cancel(std::shared_ptr<Library> library, std::string key, std::string player,
                                        bool cancel) {
    // Kept across the wait below: a failed save does not end the command at once, because the task
    // still has to be stopped and awaited.
    Result save_problem;
    std::shared_ptr<const bool> taken;
    bool refused = library->with_state([&](LibraryState& state) {
        auto found = state.journal.records.find(key);
        // An unknown key and a complete game have nothing to pause; both are refused before
        // anything changes.
        if (found == state.journal.records.end() || found->second.status == Status::complete) return true;
        // Copies, not references: a cancel may erase the record, and a failed save needs the
        // record and its run time as they were.
        const Record old = found->second;
        const RunTime old_run = state.run_of(key);
        found->second.status = Status::paused;
        // When cancel_for_player answers true the whole record goes, and found is no longer valid
        // after that. Otherwise the record stays, paused, until the settling step.
        if (cancel && cancel_for_player(found->second, state.run[key], player)) state.journal.records.erase(found);
        if ((save_problem = library->save_journal(state))) {
            // insert_or_assign serves both cases, the record erased by the cancel and the record
            // merely changed.
            state.journal.records.insert_or_assign(key, old);
            state.run[key] = old_run;
        }
        library->note_change(state);
        // The task is told to stop even when the save failed. With its done flag taken out, the
        // entry no longer matches the task's own flag, so the task leaves it in the map and the
        // settling step below erases it.
        if (auto task = state.tasks.find(key); task != state.tasks.end()) {
            if (task->second.stop) task->second.stop->publish(true);
            // The entry stays without its handle: it counts as running.
            taken = std::exchange(task->second.done, nullptr);
        }
        return false;
    });
    if (refused) co_return Problem::invalid_release;

    // Its own end handling runs first; each end is a change of the library.
    auto changes = library->changes().subscribe();
    // Without a task the flag is null and the wait is over at once. Otherwise the task sets the
    // flag before it notes its change, so the wake finds it true. The state lock must be free
    // here, since the task needs it to finish.
    const bool ended = co_await changes.until([&] { return !taken || *taken; });
    (void)ended;

    bool clean = false;
    Result settled = library->with_state([&](LibraryState& state) -> Result {
        state.tasks.erase(key);
        // Looked up anew: the task may have rewritten the record during the wait, or it may be
        // gone.
        auto found = state.journal.records.find(key);
        if (save_problem) {
            if (found != state.journal.records.end()) {
                // The task's ending may have set another status meanwhile, so paused is set again
                // and the save failure is shown on the record. No second save is tried.
                found->second.status = Status::paused;
                found->second.problem = save_problem;
                state.run[key].bytes_per_second = 0;
                library->note_change(state);
            }
            return save_problem;
        }
        // A pause needs no more: paused was saved in the first step.
        if (!cancel) return std::nullopt;
        if (found != state.journal.records.end()) {
            Record& record = found->second;
            // A cancelled update falls back to the installed build and is complete again; a game
            // that was never installed becomes not_installed.
            record.status = record.installed ? Status::complete : Status::not_installed;
            record.problem.reset();
            if (auto problem = library->save_journal(state)) return problem;
            library->note_change(state);
        }
        // The contents may go only when no installed build needs them: the record is gone, or it
        // remains without one.
        clean = found == state.journal.records.end() || !found->second.installed;
        return std::nullopt;
    });
    // Emptying the folder is awaited, so it comes after the state lock is released and after the
    // wait for the task.
    if (settled || !clean) co_return settled;
    co_return co_await empty_game_content(library, key);
}

}  // namespace

asio::awaitable<Result> run_install(std::shared_ptr<Library> library, InstallRequest request) {
    // Asked before the gate, so a storage move refuses the command without a wait in line;
    // admit_record asks again under the lock.
    if (moving_storage(*library)) co_return Problem::busy;
    // Held until the coroutine returns, awaits included, so installs and download actions of one
    // library run one after the other.
    auto gate = co_await library->command_gate().lock();
    if (auto problem = validate_entry_fields(request.game_id, request.title, request.artwork)) co_return problem;
    auto session = co_await session_for(*library, request.player);
    if (!session) co_return session.error();

    // Stays empty for a public game, whose release is first asked for by the install task.
    std::optional<Installation> receipt;
    if (request.private_release_id) {
        auto offer = co_await library->sessions()->authorize(request.game_id, request.private_release_id, *session);
        if (!offer) co_return offer.error();
        receipt = installation_of(*offer);
    }
    // Download actions build their key from the same two ids, which is how they find the record
    // made here.
    const std::string key = record_key(request.game_id, request.private_release_id);

    // Nothing is awaited between this check and the record's change below:
    // the session cannot end in between.
    if (const auto awaited = co_await library->sessions()->still_current(*session); !awaited)
        co_return Problem::sign_in_required;
    auto admitted = library->with_state(
        [&](LibraryState& state) { return admit_record(*library, state, key, request, *session, receipt); });
    if (admitted) co_return admitted;
    co_return queue_install(*library, key, *session, false);
}

asio::awaitable<Result> run_download_action(std::shared_ptr<Library> library, DownloadRequest request) {
    if (moving_storage(*library)) co_return Problem::busy;
    auto gate = co_await library->command_gate().lock();
    auto session = co_await session_for(*library, request.player);
    if (!session) co_return session.error();
    const std::string key = record_key(request.game_id, request.private_release_id);
    // A record without the session's player among its players is answered like an unknown one.
    const bool players_game = library->with_state([&](LibraryState& state) {
        auto found = state.journal.records.find(key);
        return found != state.journal.records.end() && found->second.players.contains(session->user_id);
    });
    if (!players_game) co_return Problem::invalid_release;

    switch (request.action) {
    case DownloadAction::resume:
    case DownloadAction::retry:
    case DownloadAction::repair:
        co_return library->with_state([&](LibraryState& state) {
            // Resume, retry and repair share this path and differ just in the repair flag. The
            // trigger and the queueing change under one lock.
            RunTime& run = state.run[key];
            if (run.trigger == UpdateTrigger::automatic) run.trigger = UpdateTrigger::manual;
            return queue_install_locked(*library, state, key, *session, request.action == DownloadAction::repair);
        });
    case DownloadAction::play: co_return request_launch(*library, key, *session);
    case DownloadAction::stop:
        // Stop is for a launch in progress with a task to signal; in other cases it succeeds and
        // does nothing. It does not wait for the task, unlike pause and cancel.
        library->with_state([&](LibraryState& state) {
            auto task = state.tasks.find(key);
            if (state.run_of(key).launch != LaunchPhase::idle && task != state.tasks.end() && task->second.stop) {
                task->second.stop->publish(true);
            }
        });
        co_return std::nullopt;
    case DownloadAction::update:
    case DownloadAction::uninstall:
    case DownloadAction::prioritize:
        co_return co_await manage::apply_record_action(library, key, request.action, UpdateTrigger::manual, *session);
    case DownloadAction::pause:
    case DownloadAction::cancel:
        co_return co_await pause_or_cancel(library, key, session->user_id, request.action == DownloadAction::cancel);
    }
    // Reached only by an action value outside the cases above.
    co_return Problem::invalid_release;
}

asio::awaitable<Result> handle_install(std::shared_ptr<Library> library, protocol::command::Install command) {
    // A local, not a temporary: g++ 12 destroys a temporary passed to a
    // coroutine twice.
    InstallRequest request{.game_id = std::move(command.game_id),
                           .title = std::move(command.title),
                           .artwork = std::move(command.artwork),
                           .private_release_id = std::nullopt,
                           .private_version_label = std::nullopt,
                           .player = std::nullopt};
    co_return co_await run_install(library, std::move(request));
}

asio::awaitable<Result> handle_private_install(std::shared_ptr<Library> library,
                                               protocol::command::PrivateInstall command) {
    // Refers into command, which lives in this coroutine's frame. Moving player_id out further
    // down leaves the version's own fields intact.
    const private_version::Version& version = command.version;
    if (private_version::check_private_version(version)) co_return Problem::invalid_release;
    // This build is the client for Windows.
    auto target = std::find_if(version.targets.begin(), version.targets.end(),
                               [](const private_version::Target& t) { return t.platform == "windows"; });
    // A version with targets for other platforms only ends here, before any session is asked for.
    if (target == version.targets.end()) co_return Problem::architecture_unavailable;
    InstallRequest request{.game_id = version.game_id,
                           .title = version.game_name,
                           .artwork = std::nullopt,
                           .private_release_id = version.release_id,
                           .private_version_label = target->version,
                           .player = std::move(command.player_id)};
    co_return co_await run_install(library, std::move(request));
}

asio::awaitable<Result> handle_download(std::shared_ptr<Library> library, protocol::command::Download command) {
    // Neither a release nor a player is named, so the action goes to the public game of whoever is
    // signed in.
    DownloadRequest request{.game_id = std::move(command.game_id),
                            .private_release_id = std::nullopt,
                            .player = std::nullopt,
                            .action = command.action};
    co_return co_await run_download_action(library, std::move(request));
}

asio::awaitable<Result> handle_private_download(std::shared_ptr<Library> library,
                                                protocol::command::PrivateDownload command) {
    // Both ids become part of the record's key, so their form is checked first. The update action
    // is not accepted for a private release.
    if (!text::is_simple_id(command.game_id) || !text::is_simple_id(command.release_id) ||
        command.action == DownloadAction::update) {
        co_return Problem::invalid_release;
    }
    DownloadRequest request{.game_id = std::move(command.game_id),
                            .private_release_id = std::move(command.release_id),
                            .player = std::move(command.player_id),
                            .action = command.action};
    co_return co_await run_download_action(library, std::move(request));
}

}  // namespace vantor::library
