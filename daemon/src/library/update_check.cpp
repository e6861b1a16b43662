#include "library/update_check.h"

#include <string>
#include <vector>

#include "library/library.h"
#include "library/operations.h"

namespace vantor::library::manage {

namespace asio = boost::asio;

namespace {

// What one game's check did to the library.
struct Step {
    bool updated = false;
    std::optional<Problem> saved;  // the journal write's problem
};

// Records the offer as the game's available release, unless an install, an
// update or an uninstall changed the game while it was asked; saved and
// published either way. Under the state lock.
Step take_offer(Library& library, LibraryState& state, const std::string& key, const Installation& asked_for,
                const Offer& offer) {
    Step step;
    auto live = state.journal.records.find(key);
    if (live != state.journal.records.end() && live->second.installed && *live->second.installed == asked_for) {
        Installation offered = installation_of(offer);
        if (offered == asked_for) {
            live->second.available.reset();
        } else {
            live->second.available = std::move(offered);
            step.updated = true;
        }
    }
    // On a failed write the release stays in memory, unpublished: it is
    // only a hint, which the next publication shows.
    step.saved = library.save_journal(state);
    if (!step.saved) library.note_change(state);
    return step;
}

}  // namespace

asio::awaitable<void> check_updates_task(std::shared_ptr<Library> library, Session session) {
    const auto records = library->with_state([](LibraryState& state) { return state.journal.records; });
    const std::shared_ptr<SessionSource> sessions = library->sessions();
    std::optional<Problem> result;
    std::vector<std::string> updates;
    for (const auto& [key, record] : records) {
        if (!sessions) break;
        if (record.private_release_id || !record.players.contains(session.user_id) || !record.installed) continue;
        auto offer = co_await sessions->authorize(record.game_id, std::nullopt, session);
        if (!offer) {
            result = offer.error();
            if (offer.error() == Problem::sign_in_required) break;
            continue;
        }
        const bool current = co_await sessions->still_current(session);
        if (!current) {
            result = Problem::sign_in_required;
            break;
        }
        // Nothing runs between the session check and the change: a sign-out
        // cannot come in between.
        Step step = library->with_state(
            [&](LibraryState& state) { return take_offer(*library, state, key, *record.installed, *offer); });
        if (step.saved) {
            result = step.saved;
            break;
        }
        if (step.updated) updates.push_back(key);
    }
    for (const std::string& key : updates) co_await start_automatic_update(library, key, session);
    library->with_state([&](LibraryState& state) {
        state.checking_updates = false;
        // Another player's library keeps its own problem.
        if (state.player == session.user_id) state.management_problem = result;
        library->note_change(state);
    });
}

asio::awaitable<std::optional<Problem>> start_update_check(std::shared_ptr<Library> library) {
    std::optional<Session> session;
    if (library->sessions()) session = co_await library->sessions()->current_session();
    if (!session) co_return Problem::sign_in_required;
    Library::TaskSlot& slot = library->update_check_slot();
    // The running check stands; no second one starts.
    if (slot.running()) co_return std::nullopt;
    library->with_state([&](LibraryState& state) {
        state.checking_updates = true;
        state.management_problem.reset();
        library->note_change(state);
    });
    library->start_in_slot(slot, check_updates_task(library, std::move(*session)));
    co_return std::nullopt;
}

}  // namespace vantor::library::manage
