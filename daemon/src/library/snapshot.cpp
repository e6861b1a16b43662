/*
 * Turns the locked library state into the item list and flags that clients see, without changing
 * that state. The builder walks the record map with one cursor, and each step skips records the
 * player has no entry in, fills one item and leaves the cursor behind it. Journal fields supply
 * what lasts, while the run-time entry supplies progress, speed and launch phase. Sizes and update
 * marks come from small helpers that compare or measure the recorded releases.
 */
#include "library/snapshot.h"

#include "library/policy.h"
#include "library/state.h"

namespace vantor::library {

std::uint64_t release_size(const std::optional<Installation>& release) {
    if (!release) return 0;
    if (const auto* receipt = std::get_if<Receipt>(&release->form)) {
        const auto& products = receipt->runtime.template_.products;
        // Only the first product counts, and a receipt without products is measured by its client
        // alone: an archive of 900 bytes and a client of 100 give 1000, no product gives 100.
        std::uint64_t archive = products.empty() ? 0 : products.front().archive_size_bytes;
        return archive + receipt->client_size;
    }
    if (const auto* download = std::get_if<Download>(&release->form)) return download->size_bytes;
    // The last form is taken without a test, so a further form added to the variant would throw
    // here until it gets its own branch.
    return std::get<ProgramRelease>(release->form).client_size;
}

namespace {
// A store download names no build of its own.
std::optional<InstalledBuild> installed_build(const std::optional<Installation>& installed) {
    if (!installed) return std::nullopt;
    if (const auto* receipt = std::get_if<Receipt>(&installed->form))
        return InstalledBuild{receipt->build_id, receipt->release_id, receipt->platform};
    if (const auto* program = std::get_if<ProgramRelease>(&installed->form))
        return InstalledBuild{program->build_id, program->release_id, program->platform};
    return std::nullopt;
}
}  // namespace

bool update_available(const Record& record) {
    // A game not installed yet still counts as having an update once a release is available.
    if (!record.installed) return record.available.has_value();
    if (!record.available) return false;
    return !(*record.installed == *record.available);
}

std::optional<Item> next_snapshot_item(const LibraryState& state, const std::optional<std::string>& player,
                                       std::uint16_t minute_of_day, RecordCursor& cursor) {
    if (!player) {
        cursor = state.journal.records.end();
        return std::nullopt;
    }
    for (; cursor != state.journal.records.end(); ++cursor) {
        const auto& [key, record] = *cursor;
        auto personal = record.players.find(*player);
        if (personal == record.players.end()) continue;
        const RunTime& run = state.run_of(key);
        Item item;
        item.game_id = record.game_id;
        item.private_release_id = record.private_release_id;
        item.private_version_label = record.private_version_label;
        item.title = record.title;
        item.artwork = record.artwork;
        item.status = record.status;
        item.total = release_size(record.receipt);
        // Run-time counts start at zero with the daemon, so a complete record shows its total
        // instead. In an unfinished repair with a total of 1000, a count of 1000 becomes 999; the
        // test for a total above 0 keeps the unsigned subtraction from wrapping.
        item.received = record.status == Status::complete ? item.total : run.received;
        // A repair has replaced nothing until it is done: its whole archive
        // shows one byte short, as the next start counts it.
        if (record.status != Status::complete && record.repair && item.total > 0 && item.received >= item.total)
            item.received = item.total - 1;
        item.installed_size = release_size(record.installed);
        item.launch = run.launch;
        if (record.status == Status::queued || record.status == Status::downloading) {
            item.waiting = policy::download_window(state, key, minute_of_day);
        }
        // A download held back by its window shows no speed, even if the run-time entry still has
        // an old figure.
        item.bytes_per_second = item.waiting ? 0 : run.bytes_per_second;
        item.problem = record.problem;
        // Details go out only beside the problem they explain, so a leftover crash or program list
        // stays hidden.
        if (record.problem == Problem::launch_failed) item.crash = run.crash;
        if (record.problem == Problem::not_enough_space) item.space = record.space;
        if (record.problem == Problem::choose_program) item.programs = run.programs;
        item.installed = record.installed.has_value();
        item.update_available = update_available(record);
        item.update_mode = record.update_mode;
        item.last_played = personal->second.last_played;
        item.play_seconds = personal->second.play_seconds;
        item.favorite = personal->second.favorite;
        item.collections = personal->second.collections;
        item.priority = record.priority;
        item.installed_build = installed_build(record.installed);
        // The return skips the loop's own increment; without this step the builder would get the
        // same record forever.
        ++cursor;
        return item;
    }
    return std::nullopt;
}

Snapshot build_snapshot(const Snapshot& previous, const LibraryState& state, std::uint16_t minute_of_day) {
    Snapshot next;
    next.revision = previous.revision + 1;
    next.target = previous.target;
    RecordCursor cursor = state.journal.records.begin();
    while (auto item = next_snapshot_item(state, state.player, minute_of_day, cursor)) {
        next.items.push_back(std::move(*item));
    }
    next.updates = state.journal.updates;
    next.storage = state.storage;
    next.player_id = state.player;
    next.preferences = state.journal.preferences;
    next.checking_updates = state.checking_updates;
    next.moving_storage = state.moving_storage;
    next.management_problem = state.management_problem;
    return next;
}

}  // namespace vantor::library
