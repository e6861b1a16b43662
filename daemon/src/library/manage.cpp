#include "library/manage.h"

#include <algorithm>

#include "acquisition/contents.h"
#include "library/collection_names.h"
#include "library/game_contents.h"
#include "library/library.h"
#include "library/operations.h"
#include "library/record_checks.h"
#include "library/storage_move.h"
#include "library/update_check.h"
#include "runtime/blocking.h"

namespace vantor::library::manage {

namespace asio = boost::asio;

namespace {

using Result = std::optional<Problem>;

// The public game's record and the signed-in player's part of it.
struct Found {
    Record* record = nullptr;
    Personal* personal = nullptr;
};
Found find_players_game(LibraryState& state, const std::string& game_id, const std::string& player) {
    auto record = state.journal.records.find(record_key(game_id));
    if (record == state.journal.records.end()) return {};
    auto personal = record->second.players.find(player);
    if (personal == record->second.players.end()) return {};
    return {&record->second, &personal->second};
}

// Saves the changed state and publishes it; on a failed save `undo` puts
// the old values back and nothing is published.
template <typename Undo>
Result commit(Library& library, LibraryState& state, Undo undo) {
    if (auto problem = library.save_journal(state)) {
        undo();
        return problem;
    }
    library.note_change(state);
    return std::nullopt;
}

// `resumed` tells whether updates were paused and no longer are.
Result set_preferences(Library& library, const Preferences& preferences, bool& resumed) {
    if (auto problem = check_preferences(preferences)) return problem;
    return library.with_state([&](LibraryState& state) {
        const Preferences old = state.journal.preferences;
        state.journal.preferences = preferences;
        auto result = commit(library, state, [&] { state.journal.preferences = old; });
        resumed = !result && old.pause_updates && !preferences.pause_updates;
        return result;
    });
}

// A waiting automatic update starts now for the signed-in session, if any.
asio::awaitable<void> start_waiting_updates(std::shared_ptr<Library> library, std::optional<std::string> key) {
    if (!library->sessions()) co_return;
    auto session = co_await library->sessions()->current_session();
    if (!session) co_return;
    if (key) {
        co_await start_automatic_update(library, *key, *session);
    } else {
        co_await start_automatic_updates(library, *session);
    }
}

Result organize(Library& library, const std::string& player, const management::Organize& action) {
    if (auto problem = validate_collections(action.collections)) return problem;
    auto names = normalize_collections(action.collections);
    return library.with_state([&](LibraryState& state) -> Result {
        Found found = find_players_game(state, action.game_id, player);
        if (!found.record) return Problem::invalid_release;
        const Record old = *found.record;
        found.personal->favorite = action.favorite;
        found.personal->collections = std::move(names);
        return commit(library, state, [&] { *found.record = old; });
    });
}

Result set_update_mode(Library& library, const std::string& player, const management::SetUpdateMode& action,
                       bool& changed) {
    return library.with_state([&](LibraryState& state) -> Result {
        Found found = find_players_game(state, action.game_id, player);
        if (!found.record) return Problem::invalid_release;
        if (found.record->update_mode == action.mode) return std::nullopt;
        const UpdateMode old = found.record->update_mode;
        found.record->update_mode = action.mode;
        auto result = commit(library, state, [&] { found.record->update_mode = old; });
        changed = !result;
        return result;
    });
}

Result choose_program(Library& library, const std::string& player, const management::ChooseProgram& action) {
    return library.with_state([&](LibraryState& state) -> Result {
        Found found = find_players_game(state, action.game_id, player);
        if (!found.record) return Problem::invalid_release;
        const std::string key = record_key(action.game_id);
        RunTime& run = state.run[key];
        if (std::find(run.programs.begin(), run.programs.end(), action.program) == run.programs.end()) {
            return Problem::invalid_release;
        }
        const Record old = *found.record;
        const std::vector<std::string> old_programs = run.programs;
        found.record->program = action.program;
        run.programs.clear();
        if (found.record->problem == Problem::choose_program) found.record->problem.reset();
        return commit(library, state, [&] {
            *found.record = old;
            state.run[key].programs = old_programs;
        });
    });
}

// Every game's folder keeps its installed release and receipt; the legacy
// store keeps the receipts of legacy records.
Result clean_folders(const StorageSnapshot& snapshot, const std::filesystem::path& default_root,
                     const std::shared_ptr<const Volumes>& volumes) {
    std::vector<std::optional<Installation>> legacy;
    for (const auto& [key, record] : snapshot.records) {
        auto contents = open_game_content(snapshot.root, key, volumes);
        if (!contents) return contents.error();
        const std::optional<Installation> kept[] = {record.installed, record.receipt};
        if (auto cleaned = acquisition::clean_content_dir(*contents, kept); !cleaned) return cleaned.error();
        if (record.legacy) legacy.push_back(record.receipt);
    }
    auto store = open_content_dir(default_root, volumes);
    if (!store) return store.error();
    if (auto cleaned = acquisition::clean_content_dir(*store, legacy); !cleaned) return cleaned.error();
    return std::nullopt;
}

asio::awaitable<Result> clear_cache(std::shared_ptr<Library> library) {
    auto snapshot = storage_snapshot(*library);
    if (!snapshot) co_return snapshot.error();
    auto shared = std::make_shared<StorageSnapshot>(std::move(*snapshot));
    // Deleting a large cache takes a while: off the run time's thread.
    // Named: g++ 12 destroys a lambda temporary of a co_await twice.
    auto work = [shared, root = library->default_root(), volumes = library->volumes()] {
        return clean_folders(*shared, root, volumes);
    };
    auto cleaned = co_await runtime::run_blocking(std::move(work));
    if (cleaned) co_return cleaned;
    co_return co_await library->reconcile_storage();
}

asio::awaitable<Result> refresh_storage(std::shared_ptr<Library> library) {
    Result result = co_await library->reconcile_storage();
    library->with_state([&](LibraryState& state) {
        state.management_problem = result;
        library->note_change(state);
    });
    co_return result;
}

// The action itself, with the command gate held.
asio::awaitable<Result> carry_out(std::shared_ptr<Library> library, const Management& action) {
    if (const auto* preferences = std::get_if<management::Preferences>(&action)) {
        bool resumed = false;
        auto result = set_preferences(*library, preferences->preferences, resumed);
        if (resumed) co_await start_waiting_updates(library, std::nullopt);
        co_return result;
    }
    if (std::holds_alternative<management::RefreshStorage>(action)) co_return co_await refresh_storage(library);
    if (std::holds_alternative<management::ClearCache>(action)) co_return co_await clear_cache(library);
    if (std::holds_alternative<management::CheckUpdates>(action)) co_return co_await start_update_check(library);
    auto player = co_await library->signed_in_player();
    if (!player) co_return Problem::sign_in_required;
    if (const auto* organize_action = std::get_if<management::Organize>(&action)) {
        co_return organize(*library, *player, *organize_action);
    }
    if (const auto* mode = std::get_if<management::SetUpdateMode>(&action)) {
        bool changed = false;
        auto result = set_update_mode(*library, *player, *mode, changed);
        if (changed) co_await start_waiting_updates(library, record_key(mode->game_id));
        co_return result;
    }
    if (const auto* program = std::get_if<management::ChooseProgram>(&action)) {
        co_return choose_program(*library, *player, *program);
    }
    const auto& move = std::get<management::MoveLibrary>(action);
    co_return co_await start_storage_move(library, move.directory);
}

}  // namespace

std::vector<std::string> normalize_collections(std::vector<std::string> names) {
    names = trim_collection_names(std::move(names));
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

bool has_live_task(const LibraryState& state) {
    return std::any_of(state.tasks.begin(), state.tasks.end(),
                       [](const auto& entry) { return !entry.second.done || !*entry.second.done; });
}

std::expected<StorageSnapshot, Problem> storage_snapshot(Library& library) {
    const std::filesystem::path root = library.current_root();
    return library.with_state([&](LibraryState& state) -> std::expected<StorageSnapshot, Problem> {
        if (state.closing || has_live_task(state)) return std::unexpected(Problem::busy);
        return StorageSnapshot{root, state.journal.records};
    });
}

asio::awaitable<Result> handle_management(std::shared_ptr<Library> library, Management action) {
    if (library->with_state([](LibraryState& state) { return state.moving_storage; })) co_return Problem::busy;
    auto gate = co_await library->command_gate().lock();
    if (library->with_state([](LibraryState& state) { return state.closing; })) co_return Problem::cancelled;
    co_return co_await carry_out(library, action);
}

}  // namespace vantor::library::manage
