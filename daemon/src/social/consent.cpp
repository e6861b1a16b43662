/*
 * Asks the player, on a game's behalf, for permissions not yet granted, and reads or sets a game's
 * microphone permission. consent_task races the game's end against a deadline and
 * run_consent_loop, which claims the single prompt slot, reads the permission record, shows the
 * prompt in the snapshot and waits. decide_consent runs separately: it sends the player's choice
 * and wakes the waiting loop through answer_prompt. The two sides meet in the slot, guarded by
 * consent_lock, and match on request_id, because the slot may change hands during an await.
 */
#include "social/consent.h"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <utility>

#include "clock/session_clock.h"
#include "consent/game_permissions.h"
#include "library/records.h"
#include "library/sandbox_permissions.h"
#include "provider/idempotency_key.h"
#include "runtime/either.h"
#include "social/keys.h"
#include "social/service.h"

namespace vantor::social::consent {

namespace asio = boost::asio;
using host::ConsentOutcome;
using Result = std::expected<Reply, Problem>;
using vantor::consent::permission_key;
using vantor::consent::read_microphone_state;

namespace {

// The gate has no signal of its own; a closed one is seen within this.
constexpr std::chrono::milliseconds kGatePoll{100};

// The expiry is the clock's last time point, so in practice only cancellation ends the wait;
// redirect_error delivers that as a code, not an exception.
asio::awaitable<void> forever() {
    asio::steady_timer timer(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
    boost::system::error_code ec;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
}

// Finishes only on a true value. Without a receiver it never does.
asio::awaitable<void> until_stopped(std::optional<runtime::Watch<bool>::Receiver> stop) {
    // g++ 12 miscompiles co_return of an awaited void.
    while (stop && !stop->peek()) {
        const bool changed = co_await stop->changed();
        if (!changed) break;
    }
    // changed() can return false while the value is still false. That is not a stop, so the wait
    // goes on and the gate is left to end the race.
    if (!stop || !stop->peek()) co_await forever();
}

// The gate is tested before the first sleep, so one already closed finishes at once.
asio::awaitable<void> until_closed(host::SessionGate gate) {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    boost::system::error_code ec;
    while (!gate.is_closed()) {
        timer.expires_after(kGatePoll);
        co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }
}

bool belongs_to_player(const Snapshot& s, std::string_view player) {
    return s.availability == Availability::available && s.player_id == player;
}

// Shows the undecided permissions, not all the requested ones. The problem is empty for a first
// prompt and conflict for one refreshed after a stale revision.
ConsentPresentation presentation_of(const PendingConsent& pending, std::optional<Problem> problem) {
    return ConsentPresentation{.request_id = pending.request_id,
                               .game_id = pending.identity.game_id,
                               .game_name = pending.game_name,
                               .permissions = pending.undecided,
                               .problem = problem,
                               .microphone = pending.microphone_only};
}

// Withdraws the prompt however the request ends.
struct PromptGuard {
    // Shared ownership keeps Social alive until the destructor has used it.
    std::shared_ptr<Social> social;
    std::string request_id;
    PromptGuard(std::shared_ptr<Social> s, std::string id) : social(std::move(s)), request_id(std::move(id)) {}
    PromptGuard(const PromptGuard&) = delete;
    PromptGuard& operator=(const PromptGuard&) = delete;
    // clear_prompt compares ids, so this does nothing to a later request that has taken the slot.
    ~PromptGuard() { clear_prompt(*social, request_id); }
};

// Returns presented when nothing is left to ask or the player's decision was stored, dismissed
// when the player closed the prompt, and unavailable when the question could not be put or
// settled.
asio::awaitable<ConsentOutcome> run_consent_loop(std::shared_ptr<Social> social, std::string player_id,
                                                 ConsentRequest request) {
    auto& core = social->core();
    if (social->open_streams() == 0) co_return ConsentOutcome::unavailable;
    // True only for the microphone alone; a request for it together with another permission
    // follows the ordinary rules.
    const bool microphone_only =
        request.permissions.size() == 1 && request.permissions.front() == library::kMicrophonePermission;
    std::optional<SocialHandle> handle;
    {
        // The session check and the clone happen under one lock, so the handle belongs to the
        // session that was checked. The lock is released before the network call.
        auto guard = co_await core.state_lock.lock();
        const auto& session = core.state.session;
        if (!session || session->player_id != player_id) co_return ConsentOutcome::unavailable;
        // A restricted session still lets a game ask for the microphone.
        if (session->ended && !microphone_only) co_return ConsentOutcome::unavailable;
        handle = SocialHandle::clone(*social, *session);
    }
    // The microphone-only case skips this too, since a restricted session need not have an
    // available snapshot.
    if (!microphone_only && !belongs_to_player(social->snapshot(), player_id)) co_return ConsentOutcome::unavailable;
    const auto path = permission_key(request.identity.game_id);
    if (!path) co_return ConsentOutcome::unavailable;

    const std::string request_id = new_uuid_key();
    auto waiter = std::make_unique<OneAnswer<ConsentOutcome>>(std::nullopt);
    // Subscribed before the waiter moves into the slot, so an answer cannot be published ahead of
    // its listener.
    auto answer = waiter->subscribe();
    {
        std::lock_guard slot(core.prompts.consent_lock);
        // There is one slot and no queue: a second request is turned away while the first is
        // pending.
        if (core.prompts.consent) co_return ConsentOutcome::unavailable;
        core.prompts.consent = PendingConsent{.player_id = player_id,
                                              .request_id = request_id,
                                              .identity = request.identity,
                                              .game_name = request.game_name,
                                              .requested = request.permissions,
                                              .waiter = std::move(waiter),
                                              .microphone_only = microphone_only};
    }
    // From here on each way out, an exception or the destruction of a suspended frame included,
    // gives the slot back.
    PromptGuard withdraw(social, request_id);

    auto record =
        co_await wire::send_with_identity(handle->caller, "GET", *path, std::nullopt, request.identity, std::nullopt);
    if (!record) {
        // An age restriction concerns the whole session, so it ends that and not just this
        // request.
        if (record.error() == Problem::age_restricted) co_await end_session(*handle, Availability::age_restricted);
        co_return ConsentOutcome::unavailable;
    }
    const auto read = library::read_sandbox_permissions(*record, request.identity.game_id, request.identity.build_id,
                                                        request.permissions);
    if (!read || read->declared.empty()) co_return ConsentOutcome::unavailable;
    // Nothing left to ask: if the game wants only the microphone and already has it, the answer is
    // presented and no prompt appears.
    if (read->not_granted.empty()) co_return ConsentOutcome::presented;

    std::optional<ConsentPresentation> shown;
    {
        std::lock_guard slot(core.prompts.consent_lock);
        auto& pending = core.prompts.consent;
        // The lock was free during the read, so the slot may have been emptied or taken by another
        // request.
        if (!pending || pending->request_id != request_id) co_return ConsentOutcome::unavailable;
        // Until this list is filled decide_consent answers not_found, so no decision can go out
        // without its names and revision.
        pending->undecided = read->not_granted;
        pending->revision = read->revision;
        shown = presentation_of(*pending, std::nullopt);
    }
    {
        // Not when the player signed out or changed while the record was read.
        auto locked = co_await current_state(*handle);
        if (!locked) co_return ConsentOutcome::unavailable;
        modify_snapshot(*social, [&](Snapshot& s) { s.consent = std::move(shown); });
    }
    while (!answer.peek()) {
        // answer_prompt destroys the waiter soon after publishing, so changed() may report the end
        // while an answer is there; the second peek picks it up.
        if (!co_await answer.changed() && !answer.peek()) co_return ConsentOutcome::unavailable;
    }
    co_return *answer.peek();
}

// Empty means the deadline won. The deadline covers the record read as well: of 30 seconds, a 2
// second read leaves the player 28.
asio::awaitable<std::optional<ConsentOutcome>> within(std::shared_ptr<Social> social, std::string player_id,
                                                      ConsentRequest request, std::chrono::milliseconds deadline) {
    auto raced = co_await runtime::either(run_consent_loop(social, std::move(player_id), std::move(request)),
                                          social->core().setup.clock->sleep(deadline));
    if (raced.index() != 0) co_return std::nullopt;
    co_return std::get<0>(raced);
}

std::string_view state_text(bool granted) { return granted ? "granted" : "denied"; }

// All names get the same state. One name "a" denied at revision 7 gives
// {"decisions":[{"permission":"a","state":"denied"}],"expectedRevision":7}. The revision comes
// ready-made because one caller holds it unsigned and the other signed.
json::Value decisions_body(const std::vector<std::string>& names, std::string_view state, json::Value revision) {
    json::Array decisions;
    for (const auto& name : names) {
        json::Object one;
        one.push_back({"permission", json::Value(name)});
        one.push_back({"state", json::Value(std::string(state))});
        decisions.push_back(json::Value(std::move(one)));
    }
    json::Object body;
    body.push_back({"decisions", json::Value(std::move(decisions))});
    body.push_back({"expectedRevision", std::move(revision)});
    return json::Value(std::move(body));
}

// Empty when there is no library or the game is not installed for this player.
std::optional<wire::GameIdentity> identity_for(const SocialHandle& handle, std::string_view game_id) {
    const auto& library = handle.social->core().setup.library;
    if (!library) return std::nullopt;
    return installed_game_identity(library->peek(), handle.player_id, game_id);
}

// The prompt after a conflict, from the record read again.
asio::awaitable<Result> refresh_after_conflict(const SocialHandle& handle, const std::string& request_id,
                                               const std::string& path, const wire::GameIdentity& identity,
                                               const std::vector<std::string>& requested) {
    auto& social = *handle.social;
    auto record = co_await wire::send_with_identity(handle.caller, "GET", path, std::nullopt, identity, std::nullopt);
    std::optional<library::SandboxPermissions> read;
    if (record) read = library::read_sandbox_permissions(*record, identity.game_id, identity.build_id, requested);
    // Meaningful only when read is empty: either the request's own error, or invalid_response for
    // a record that could not be understood.
    const Problem failed = !record ? record.error() : Problem::invalid_response;
    if (!read) {
        // A transient failure keeps the prompt up so the player can try again; a lasting one
        // releases the game with unavailable.
        if (is_transient(failed)) {
            set_prompt_problem(social, request_id, failed);
        } else {
            answer_prompt(social, request_id, ConsentOutcome::unavailable);
        }
        co_return std::unexpected(failed);
    }
    // The missing permissions were granted elsewhere in the meantime, so the request counts as
    // done.
    if (read->not_granted.empty()) {
        answer_prompt(social, request_id, ConsentOutcome::presented);
        co_return Reply{reply::Done{}};
    }
    std::optional<ConsentPresentation> shown;
    {
        auto& core = social.core();
        std::lock_guard slot(core.prompts.consent_lock);
        auto& pending = core.prompts.consent;
        if (!pending || pending->request_id != request_id) co_return std::unexpected(Problem::not_found);
        pending->undecided = read->not_granted;
        // The next decision must expect the new revision. If the prompt was built at 7 and the
        // record now says 8, repeating the 7 would conflict again.
        pending->revision = read->revision;
        shown = presentation_of(*pending, Problem::conflict);
    }
    modify_snapshot(social, [&](Snapshot& s) { s.consent = std::move(shown); });
    // The decision was not stored, so its caller gets conflict while the game keeps waiting on the
    // refreshed prompt.
    co_return std::unexpected(Problem::conflict);
}

}  // namespace

// Whichever comes first ends it, the stop signal or the closed gate.
asio::awaitable<void> until_game_ends(GameSession game) {
    co_await runtime::either(until_stopped(std::move(game.stop)), until_closed(game.gate));
}

asio::awaitable<ConsentOutcome> consent_task(std::shared_ptr<Social> social, std::string player_id,
                                             ConsentRequest request, std::chrono::milliseconds deadline,
                                             GameSession game) {
    auto raced = co_await runtime::either(until_game_ends(std::move(game)),
                                          within(social, std::move(player_id), std::move(request), deadline));
    // Index 0 is the game's end, reported as unavailable. Otherwise an empty result is the
    // deadline, which counts as dismissed.
    if (raced.index() != 1) co_return ConsentOutcome::unavailable;
    co_return std::get<1>(raced).value_or(ConsentOutcome::dismissed);
}

void answer_prompt(Social& social, const std::string& request_id, ConsentOutcome outcome) {
    std::optional<PendingConsent> taken;
    {
        auto& prompts = social.core().prompts;
        std::lock_guard slot(prompts.consent_lock);
        // Taking the entry out under the lock lets only one caller answer a request. Publishing
        // waits until the lock is free, so nothing woken by it can meet a held lock.
        if (prompts.consent && prompts.consent->request_id == request_id) taken = std::exchange(prompts.consent, {});
    }
    // A game that stopped waiting is no one to tell.
    if (taken) taken->waiter->publish(outcome);
    // Runs even when nothing was taken, to remove a prompt still shown under this id.
    clear_prompt(social, request_id);
}

// Ends whichever request is pending, without an id to match. An empty slot leaves the snapshot
// untouched.
void cancel_pending_prompt(Social& social) {
    std::optional<PendingConsent> taken;
    {
        auto& prompts = social.core().prompts;
        std::lock_guard slot(prompts.consent_lock);
        taken = std::exchange(prompts.consent, {});
    }
    if (!taken) return;
    taken->waiter->publish(ConsentOutcome::unavailable);
    clear_prompt(social, taken->request_id);
}

// Changes only what is shown. The slot and its waiter stay, so the same request can still be
// decided.
void set_prompt_problem(Social& social, const std::string& request_id, Problem problem) {
    const auto& shown = social.snapshot().consent;
    if (!shown || shown->request_id != request_id) return;
    modify_snapshot(social, [&](Snapshot& s) { s.consent->problem = problem; });
}

// Slot and snapshot are matched separately, since either may already have moved on to another
// request. Resetting the slot destroys the waiter without publishing an outcome.
void clear_prompt(Social& social, const std::string& request_id) {
    {
        auto& prompts = social.core().prompts;
        std::lock_guard slot(prompts.consent_lock);
        if (prompts.consent && prompts.consent->request_id == request_id) prompts.consent.reset();
    }
    const auto& shown = social.snapshot().consent;
    if (!shown || shown->request_id != request_id) return;
    modify_snapshot(social, [](Snapshot& s) { s.consent.reset(); });
}

std::optional<wire::GameIdentity> installed_game_identity(const protocol::Response& library, std::string_view player_id,
                                                          std::string_view game_id) {
    const auto* snapshot = std::get_if<protocol::response::Library>(&library);
    // The library may still hold another player's items, which must not lend this player an
    // identity.
    if (!snapshot || snapshot->library.player_id != player_id) return std::nullopt;
    for (const auto& item : snapshot->library.items) {
        // Private releases are passed over, so one listed ahead of the ordinary entry for the same
        // game does not hide it.
        if (item.private_release_id || item.game_id != game_id) continue;
        // The first ordinary entry settles the matter; later items are not searched for an
        // installed one.
        if (!item.installed || !item.installed_build) return std::nullopt;
        return wire::GameIdentity{.game_id = item.game_id,
                                  .build_id = item.installed_build->build_id,
                                  .release_id = item.installed_build->release_id,
                                  .platform = item.installed_build->platform};
    }
    return std::nullopt;
}

// Copies what it needs out of the slot under the lock, because the slot may be emptied or
// refreshed during the awaits that follow.
asio::awaitable<Result> decide_consent(const SocialHandle& handle, const action::DecideConsent& action) {
    auto& social = *handle.social;
    wire::GameIdentity identity;
    std::uint64_t revision = 0;
    std::vector<std::string> undecided, requested;
    {
        auto& prompts = social.core().prompts;
        std::lock_guard slot(prompts.consent_lock);
        const auto& pending = prompts.consent;
        if (!pending || pending->player_id != handle.player_id || pending->request_id != action.request_id ||
            pending->undecided.empty())
            co_return std::unexpected(Problem::not_found);
        identity = pending->identity;
        revision = pending->revision;
        for (const auto& copy : pending->undecided) undecided.push_back(copy.id);
        requested = pending->requested;
    }
    // Dismissing sends nothing to the platform, so the permissions remain undecided.
    if (action.decision == ConsentDecision::dismiss) {
        answer_prompt(social, action.request_id, ConsentOutcome::dismissed);
        co_return Reply{reply::Done{}};
    }
    const auto state = state_text(action.decision == ConsentDecision::allow);
    const auto path = permission_key(identity.game_id);
    if (!path) co_return std::unexpected(path.error());
    // Allowing game "g" at revision 7 gives "consent g granted 7". Retrying that decision yields
    // the same label, while a different choice or a refreshed revision yields another.
    const std::string label = "consent " + identity.game_id + " " + std::string(state) + " " + std::to_string(revision);
    auto key = co_await mutation_key(handle, label);
    if (!key) co_return std::unexpected(key.error());
    auto body = decisions_body(undecided, state, json::Value::from_u64(revision));
    auto sent = co_await wire::send_with_identity(handle.caller, "PUT", *path, std::move(body), identity, *key);
    if (sent) {
        co_await forget_mutation_key(handle, label, std::nullopt);
        // Allow and deny both end as presented: the game learns that the question was settled, not
        // how.
        answer_prompt(social, action.request_id, ConsentOutcome::presented);
        co_return Reply{reply::Done{}};
    }
    const Problem problem = sent.error();
    // Returns before the key is forgotten, because the change may have arrived although its answer
    // did not. The prompt stays up for a retry.
    if (is_transient(problem)) {
        set_prompt_problem(social, action.request_id, problem);
        co_return std::unexpected(problem);
    }
    co_await forget_mutation_key(handle, label, problem);
    if (problem == Problem::conflict)
        co_return co_await refresh_after_conflict(handle, action.request_id, *path, identity, requested);
    // Asking again would not help with the remaining problems, so the game is released.
    answer_prompt(social, action.request_id, ConsentOutcome::unavailable);
    co_return std::unexpected(problem);
}

asio::awaitable<Result> game_microphone(const SocialHandle& handle, const action::GameMicrophone& action) {
    const auto path = permission_key(action.game_id);
    if (!path) co_return std::unexpected(path.error());
    const auto identity = identity_for(handle, action.game_id);
    // A game that is not installed is no error here; the reply simply has no microphone, as when
    // the record yields no microphone state.
    if (!identity) co_return Reply{reply::GameMicrophone{}};
    auto record = co_await wire::send_with_identity(handle.caller, "GET", *path, std::nullopt, *identity, std::nullopt);
    if (!record) co_return std::unexpected(record.error());
    auto read = read_microphone_state(*record, identity->game_id, identity->build_id);
    if (!read) co_return std::unexpected(read.error());
    if (!*read) co_return Reply{reply::GameMicrophone{}};
    reply::GameMicrophone shown;
    shown.microphone =
        GameMicrophone{.state = (*read)->state, .revision = static_cast<std::int64_t>((*read)->revision)};
    co_return Reply{std::move(shown)};
}

asio::awaitable<Result> set_game_microphone(const SocialHandle& handle, const action::SetGameMicrophone& action) {
    const auto path = permission_key(action.game_id);
    if (!path) co_return std::unexpected(path.error());
    const auto identity = identity_for(handle, action.game_id);
    // Unlike the read, a change needs an installed build to name, so a missing one is an error.
    if (!identity) co_return std::unexpected(Problem::not_found);
    // Switched off is withdrawn, not refused: the game may ask again.
    const std::string state = action.on ? "granted" : "revoked";
    // The expected revision is part of the label, so switching on at revision 3 and again at
    // revision 5 count as two changes.
    const std::string label =
        "microphone " + action.game_id + " " + state + " " + std::to_string(action.expected_revision);
    auto key = co_await mutation_key(handle, label);
    if (!key) co_return std::unexpected(key.error());
    const std::vector<std::string> names{std::string(library::kMicrophonePermission)};
    auto body = decisions_body(names, state, json::Value::from_i64(action.expected_revision));
    auto sent = co_await wire::send_with_identity(handle.caller, "PUT", *path, std::move(body), *identity, *key);
    std::optional<Problem> outcome;
    if (!sent) outcome = sent.error();
    // Called on success and failure alike; an empty outcome stands for success.
    co_await forget_mutation_key(handle, label, outcome);
    if (outcome) co_return std::unexpected(*outcome);
    const action::GameMicrophone read{.game_id = action.game_id};
    // Reads the record again so the reply carries its current state and revision. A problem from
    // this read does not mean the change was refused.
    co_return co_await game_microphone(handle, read);
}

// An empty optional means the action belongs to someone else; a failed consent action is a filled
// optional holding its Problem.
asio::awaitable<std::optional<Result>> dispatch(const SocialHandle& handle, const Action& action) {
    if (const auto* a = std::get_if<action::DecideConsent>(&action)) co_return co_await decide_consent(handle, *a);
    if (const auto* a = std::get_if<action::GameMicrophone>(&action)) co_return co_await game_microphone(handle, *a);
    if (const auto* a = std::get_if<action::SetGameMicrophone>(&action))
        co_return co_await set_game_microphone(handle, *a);
    co_return std::nullopt;
}

}  // namespace vantor::social::consent
