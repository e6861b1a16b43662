/*
 * Keeps one social session running for the signed-in player. An account watcher resets the old
 * session and starts a new one whenever the player changes; the session's task then runs the home
 * fetch, refresh timer, presence, messages and realtime side by side until one ends or it is
 * aborted. Commands are checked against the session under the state lock, which is released before
 * the modules' dispatchers run. Work that outlives the lock carries a SocialHandle, whose
 * generation number shows later whether its session is still the current one. Results reach
 * readers through the snapshot.
 */
#include "social/social.h"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

#include "auth/auth.h"
#include "auth/sign_in_config.h"
#include "clock/session_clock.h"
#include "environment/endpoints.h"
#include "game_page/game_page.h"
#include "json/value.h"
#include "library/library.h"
#include "provider/idempotency_key.h"
#include "runtime/either.h"
#include "social/consent.h"
#include "social/friends.h"
#include "social/inbox.h"
#include "social/keys.h"
#include "social/messages.h"
#include "social/outbox.h"
#include "social/parties.h"
#include "social/presence.h"
#include "social/realtime.h"
#include "social/rivals.h"
#include "social/service.h"
#include "social/sheets.h"

namespace vantor::social {

namespace asio = boost::asio;

namespace {

std::optional<std::string> signed_in_player(const protocol::Response& response) {
    const auto* account = std::get_if<protocol::response::Account>(&response);
    // Any other response, status or a missing player reads as nobody signed in, which makes
    // follow_account drop the session.
    if (!account || account->account.status != auth::AccountStatus::signed_in || !account->account.player)
        return std::nullopt;
    return account->account.player->user_id;
}

// Everything of a player's data goes; what stays is said by the caller.
void clear_player_data(Snapshot& s) {
    s.friends.clear();
    s.incoming_requests.clear();
    s.outgoing_requests.clear();
    s.blocked.clear();
    s.incoming_invitations.clear();
    s.outgoing_invitations.clear();
    s.conversations.clear();
    s.outbox.clear();
    s.presence_settings.reset();
    s.party.reset();
    s.presentation.reset();
    s.consent.reset();
    s.navigation.reset();
    // restore_outgoing_messages sets its own problem after this call, so a problem from loading
    // the outbox survives only in that order.
    s.problem.reset();
    s.messages_revision = 0;
    s.party_chat_revision = 0;
    s.inbox_revision = 0;
    s.messages_unread = 0;
    s.inbox_unread = 0;
    s.live = false;
}

asio::awaitable<void> wait_served(std::shared_ptr<RefreshRecord> refresh, std::uint64_t number) {
    auto outcomes = refresh->outcomes.subscribe();
    // A later outcome also serves earlier requests: a waiter for 3 is released by an outcome of
    // generation 5. The value is marked as seen before waiting, so an outcome published in between
    // still wakes the loop.
    while (outcomes.borrow_and_update().generation < number) {
        if (const auto awaited = co_await outcomes.changed(); !awaited) co_return;
    }
}

asio::awaitable<bool> was_cancelled() {
    // The cancellation state belongs to the whole chain of awaiting coroutines, so this sees an
    // abort aimed at the caller's task.
    const asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
    co_return state.cancelled() != asio::cancellation_type::none;
}

// Sleeps first, so its first request comes a full interval after the session starts. The handle is
// a reference into run_social_task's frame, which outlives this loop.
asio::awaitable<void> refresh_timer(const SocialHandle& handle) {
    auto& core = handle.social->core();
    for (;;) {
        co_await core.setup.clock->sleep(core.setup.timings.refresh_interval);
        // The clock's sleep ends quietly when the task is aborted.
        if (const auto awaited = co_await was_cancelled(); awaited) co_return;
        bump_generation(*handle.refresh);
    }
}

// Follows the account: a new player gets a new session, nobody gets the
// signed-out snapshot.
asio::awaitable<void> follow_account(std::weak_ptr<Social> weak) {
    // The receiver is copied out so that waiting for the account needs no Social; a strong pointer
    // held across that wait would keep the Social alive for good.
    std::optional<runtime::Watch<protocol::Response>::Receiver> account;
    if (auto social = weak.lock()) account = social->core().setup.account;
    if (!account) co_return;
    for (;;) {
        const auto player = signed_in_player(account->borrow_and_update());
        {
            // Declared before the guard, so the lock is released while the core that holds it
            // still exists. Both are gone before the wait at the end of the loop.
            auto social = weak.lock();
            if (!social) co_return;
            auto& core = social->core();
            auto guard = co_await core.state_lock.lock();
            auto& state = core.state;
            const auto current = state.session ? std::optional(state.session->player_id) : std::nullopt;
            // An account update that leaves the player the same keeps the session: "a" to "a" does
            // nothing, "a" to "b" resets and starts anew, "a" to nobody ends signed out. Once
            // stop() has set closed, no new session begins.
            if (!state.closed && current != player) {
                // Must come before the restore, because it clears the outbox and the other
                // per-player state that the restore fills.
                reset(state);
                consent::cancel_pending_prompt(*social);
                if (player) {
                    restore_outgoing_messages(*social, state, *player);
                } else {
                    modify_snapshot(*social, [](Snapshot& s) {
                        clear_player_data(s);
                        s.player_id.reset();
                        s.availability = Availability::signed_out;
                    });
                }
            }
        }
        if (const auto awaited = co_await account->changed(); !awaited) co_return;
    }
}

// Starts a task and returns the signal that aborts it. The completion handler holds the signal
// too, so the slot stays valid until the task is over even if the caller drops its pointer. An
// exception from the task is not passed on; done becomes true either way, and stop_session reads
// it before it emits.
std::shared_ptr<asio::cancellation_signal> spawn(const asio::any_io_executor& executor, asio::awaitable<void> task,
                                                 std::shared_ptr<bool> done = nullptr) {
    auto abort = std::make_shared<asio::cancellation_signal>();
    if (!done) done = std::make_shared<bool>(false);
    asio::co_spawn(executor, std::move(task),
                   asio::bind_cancellation_slot(abort->slot(), [abort, done](std::exception_ptr) { *done = true; }));
    return abort;
}

#if defined(VANTOR_PLATFORM_OVERRIDE)
// Test builds: the stand-in's endpoints file may ask for every social wait
// scaled down ("social_time_scale", above 0 and at most 1), so that tests of
// back-offs and intervals run in seconds.
SocialTimings test_timings() {
    SocialTimings timings;
    const char* path = std::getenv("VANTOR_PLATFORM_ENDPOINTS");
    if (!path || !*path) return timings;
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto value = json::parse_tree(text.str());
    const json::Value* scale =
        value && value->kind() == json::Kind::object ? value->find("social_time_scale") : nullptr;
    if (!scale || scale->kind() != json::Kind::number) return timings;
    const double factor = std::strtod(scale->as_number().text.c_str(), nullptr);
    // The negated range also turns away NaN. A factor of 0, below 0 or 1.5 leaves the timings
    // unscaled.
    if (!(factor > 0 && factor <= 1)) return timings;
    for (auto* wait :
         {&timings.presence_interval, &timings.refresh_interval, &timings.realtime_ping_interval,
          &timings.realtime_renewal_cap, &timings.refresh_wait, &timings.refresh_spacing, &timings.send_retry_first,
          &timings.send_retry_cap, &timings.send_retry_window, &timings.reply_wait, &timings.realtime_io_limit,
          &timings.realtime_resync_wait, &timings.realtime_backoff_unit}) {
        *wait =
            std::max(std::chrono::milliseconds(1),
                     std::chrono::milliseconds(static_cast<std::int64_t>(static_cast<double>(wait->count()) * factor)));
    }
    return timings;
}
std::string realtime_ca_bundle() {
    if (auto endpoints = environment::override_endpoints()) return endpoints->ca_bundle;
    return {};
}
#else
SocialTimings test_timings() { return {}; }
std::string realtime_ca_bundle() { return {}; }
#endif

}  // namespace

Social::Social(SocialSetup setup)
    : snapshots_(protocol::response::Social{.social =
                                                [] {
                                                    Snapshot first;
                                                    first.revision = 1;
                                                    return first;
                                                }()}),
      core_(std::make_unique<Core>(std::move(setup))) {}

// With an empty setup there is no account to follow, so no session starts and handle_command
// answers sign_in_required.
Social::Social() : Social(SocialSetup{}) {}

Social::~Social() {
    // A running session task owns a shared pointer to this object through its handle, so what can
    // still be waiting here is follow_account, which holds only a weak one. The supervisor is null
    // when no account was given.
    if (core_->supervisor) core_->supervisor->emit(asio::cancellation_type::terminal);
}

const Snapshot& Social::snapshot() const { return std::get<protocol::response::Social>(snapshots_.current()).social; }

std::shared_ptr<Social> Social::create_with(SocialSetup setup) {
    // The watcher is spawned here and not in the constructor because it needs a weak pointer,
    // which exists only once a shared pointer owns the object.
    auto social = std::make_shared<Social>(std::move(setup));
    if (social->core_->setup.account)
        social->core_->supervisor = spawn(social->core_->setup.executor, follow_account(social));
    return social;
}

std::shared_ptr<Social> Social::create(std::shared_ptr<auth::AuthService> account,
                                       std::shared_ptr<library::Library> library, std::filesystem::path data_dir) {
    if (!account || !library) return std::make_shared<Social>();
    const auto& config = account->config();
    return create_with(SocialSetup{.sessions = game_page::account_sessions(account),
                                   .account = account->account().subscribe(),
                                   .clock = auth::system_clock(),
                                   .client = config.client,
                                   .api_base = config.api_origin,
                                   .data_dir = std::move(data_dir),
                                   .executor = library->executor(),
                                   .timings = test_timings(),
                                   .library = library->snapshots().subscribe(),
                                   .ca_bundle = realtime_ca_bundle()});
}

// The Social must be owned by a shared pointer and the session's stop watch must already exist.
// The player id is copied and the refresh record and wake watch are shared, so a handle stays
// usable after its session is reset; current_state is what turns it away then.
SocialHandle SocialHandle::clone(Social& social, const SocialSession& session) {
    const auto& setup = social.core().setup;
    return SocialHandle{.player_id = session.player_id,
                        .social = social.shared_from_this(),
                        .refresh = session.refresh,
                        .messages_wake = session.messages_wake,
                        .stop = session.stop->subscribe(),
                        .generation = session.generation,
                        .caller = wire::Caller{.player_id = session.player_id,
                                               .account = setup.sessions,
                                               .client = setup.client,
                                               .api_base = setup.api_base,
                                               .clock = setup.clock}};
}

// Waiters of the session's refresh end with it.
void stop_session(SocialSession& session) {
    // The stop flag goes out before the abort. The outcome with the highest possible generation
    // satisfies every number wait_served can be waiting for. A session ended by end_session stays
    // in the state, so a later reset runs this on it a second time.
    session.stop->publish(true);
    session.refresh->outcomes.publish(
        RefreshOutcome{.generation = UINT64_MAX, .failure = wire::Failure{Problem::sign_in_required, {}}});
    if (!*session.done) session.abort->emit(asio::cancellation_type::terminal);
}

// The caller holds the state lock. The generation counter is kept: if it started again, a handle
// from an old session could match a new one. The closed flag stays too, and the snapshot is left
// to the caller.
void reset(SocialState& state) {
    if (state.session) {
        stop_session(*state.session);
        state.session.reset();
    }
    state.outbox.clear();
    state.outbox_saves_refused = false;
    state.messaging_revision = 0;
    state.party_chats.clear();
    // Keys belong to one player's unfinished changes and must not be reused for the next player.
    state.mutation_keys.clear();
    state.presence_published = false;
    state.send_waiters.clear();
    state.send_results.clear();
}

void restore_outgoing_messages(Social& social, SocialState& state, const std::string& player_id) {
    // Counted up for each session, even for the same player: after session 4 is restarted as 5, a
    // handle from 4 gets nothing from current_state.
    const std::uint64_t generation = ++state.generation;
    RestoredOutbox restored;
    // The two-argument overload brings back the saved outbox; without a data directory the session
    // starts with an empty one.
    if (const auto& dir = social.core().setup.data_dir) restored = restore_outgoing_messages(*dir, player_id);
    // Copied, not moved, because the snapshot needs the same list; the lambda below then moves the
    // original.
    state.outbox = restored.messages;
    state.outbox_saves_refused = restored.saves_refused;
    // The session is completed in steps: the handle for the task copies these members, so they
    // have to exist before spawn, and spawn in turn gives the abort signal.
    SocialSession session{.player_id = player_id,
                          .stop = std::make_shared<runtime::Watch<bool>>(false),
                          .done = std::make_shared<bool>(false),
                          .refresh = std::make_shared<RefreshRecord>(),
                          .messages_wake = std::make_shared<runtime::Watch<std::uint64_t>>(0),
                          .generation = generation};
    modify_snapshot(social, [&](Snapshot& s) {
        clear_player_data(s);
        s.outbox = std::move(restored.messages);
        s.player_id = player_id;
        s.availability = Availability::loading;
        s.problem = restored.problem;
    });
    session.abort =
        spawn(social.core().setup.executor, run_social_task(SocialHandle::clone(social, session)), session.done);
    // Stored while the caller still holds the state lock, so a current_state call in the new task
    // waits until its session is in place.
    state.session = std::move(session);
}

// Gives the locked state only while the handle's session is still the stored one; the lock lasts
// as long as the returned value. It compares generations, not players, because one player can have
// several sessions in turn. A session marked as ended still counts as current. A caller must let
// go of its own guard first, as handle_command does.
asio::awaitable<std::optional<LockedState>> current_state(const SocialHandle& handle) {
    auto& core = handle.social->core();
    auto guard = co_await core.state_lock.lock();
    if (!core.state.session || core.state.session->generation != handle.generation) co_return std::nullopt;
    co_return LockedState{std::move(guard), &core.state};
}

namespace {
void publish_end(Social& social, const std::string& player, Availability availability) {
    modify_snapshot(social, [&](Snapshot& s) {
        clear_player_data(s);
        // The player id is kept, unlike on a sign-out, so the snapshot tells whose session ended
        // and why.
        s.player_id = player;
        s.availability = availability;
    });
}
}  // namespace

asio::awaitable<void> end_session(const SocialHandle& handle, Availability availability) {
    auto locked = co_await current_state(handle);
    if (!locked) co_return;
    auto& session = *(*locked)->session;
    // The session is marked and left in the state. follow_account therefore still sees the same
    // player and does not restart it, while an explicit Refresh command finds the mark and does.
    session.ended = true;
    // Nothing is awaited from here on, so the stop, the new snapshot and the prompt's cancellation
    // all happen under one hold of the lock.
    stop_session(session);
    publish_end(*handle.social, session.player_id, availability);
    consent::cancel_pending_prompt(*handle.social);
}

asio::awaitable<std::expected<std::string, Problem>> mutation_key(const SocialHandle& handle, std::string_view label) {
    auto locked = co_await current_state(handle);
    if (!locked) co_return std::unexpected(Problem::sign_in_required);
    auto& keys = (*locked)->mutation_keys;
    auto at = keys.find(label);
    // The first call for a label creates the key and later calls return the same one, so a
    // repeated attempt at a change carries the key of the first.
    if (at == keys.end()) at = keys.emplace(std::string(label), new_uuid_key()).first;
    co_return at->second;
}

asio::awaitable<void> forget_mutation_key(const SocialHandle& handle, std::string_view label,
                                          std::optional<Problem> outcome) {
    // After a transient failure the change may be tried again and has to keep its key. Success,
    // given as nullopt, or a definite refusal finishes it, and the next change under this label
    // gets a new key.
    if (outcome && is_transient(*outcome)) co_return;
    auto locked = co_await current_state(handle);
    if (!locked) co_return;
    auto& keys = (*locked)->mutation_keys;
    if (auto at = keys.find(label); at != keys.end()) keys.erase(at);
}

// Records a request and returns its number. With the generation at 4, the result is 5 and the
// caller waits for an outcome of at least 5. The pending flag keeps the request when nobody is
// listening at the moment of the wake.
std::uint64_t bump_generation(RefreshRecord& refresh) {
    ++refresh.generation;
    refresh.pending = true;
    refresh.wake.publish(refresh.wake.current() + 1);
    return refresh.generation;
}

std::optional<std::uint64_t> take_refresh_request(RefreshRecord& refresh) {
    if (!refresh.pending) return std::nullopt;
    // Requests made before this call are merged: after bumps to 5 and 6, one take returns 6, and
    // its outcome releases the waiters for both.
    refresh.pending = false;
    return refresh.generation;
}

bool is_rate_limited(Core& core, const SocialHandle& handle) {
    // A gate left by another player does not count, nor one that is not a rate limit. At exactly
    // not_before the limit is over.
    return core.gate && core.gate->player_id == handle.player_id && core.gate->rate_limited &&
           core.setup.clock->now() < core.gate->not_before;
}

asio::awaitable<void> wait_refreshed(const SocialHandle& handle, std::uint64_t number) {
    // The wait is bounded, and the caller is not told whether an outcome or the time limit ended
    // it.
    auto& core = handle.social->core();
    // A stopped session publishes a last outcome that ends every wait.
    co_await runtime::either(wait_served(handle.refresh, number),
                             core.setup.clock->sleep(core.setup.timings.refresh_wait));
}

asio::awaitable<void> refresh(const SocialHandle& handle) {
    // Counted before the rate-limit check, so a limited caller still leaves its request pending
    // and skips only the wait.
    const auto number = bump_generation(*handle.refresh);
    if (is_rate_limited(handle.social->core(), handle)) co_return;
    co_await wait_refreshed(handle, number);
}

asio::awaitable<std::expected<void, Problem>> refresh_after_change(const SocialHandle& handle,
                                                                   std::expected<void, Problem> outcome) {
    static constexpr Problem kStale[] = {Problem::not_found,    Problem::forbidden,        Problem::gone,
                                         Problem::conflict,     Problem::already_in_party, Problem::party_full,
                                         Problem::party_locked, Problem::not_party_leader};
    // These refusals suggest that the snapshot the player acted on was out of date, so they
    // refresh just as success does: party_full is returned only after a refresh, sign_in_required
    // at once. The refresh never changes the outcome.
    if (!outcome && std::ranges::find(kStale, outcome.error()) == std::end(kStale)) co_return outcome;
    co_await refresh(handle);
    co_return outcome;
}

asio::awaitable<bool> publish_presence_settings(const SocialHandle& handle, PresenceSettings settings) {
    auto locked = co_await current_state(handle);
    // If the session was replaced meanwhile, the settings belong to an earlier one and must not
    // reach the new snapshot.
    if (!locked) co_return false;
    modify_snapshot(*handle.social, [&](Snapshot& s) { s.presence_settings = settings; });
    co_return true;
}

namespace {
// Realtime may give up; the other activities go on without it.
asio::awaitable<void> realtime_while_it_lasts(const SocialHandle& handle) {
    co_await realtime::run_social_realtime(handle);
    // A timer that never expires holds this coroutine open until it is cancelled. If it returned
    // when realtime gave up, the either around it would finish and end presence and messages too.
    asio::steady_timer forever(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
    boost::system::error_code ec;
    co_await forever.async_wait(asio::redirect_error(asio::use_awaitable, ec));
}

// None ends of itself.
asio::awaitable<void> presence_and_outbox(const SocialHandle& handle) {
    co_await runtime::either(presence::run_presence(handle), messages::run_messages(handle),
                             realtime_while_it_lasts(handle));
}
}  // namespace

// The handle is taken by value because the activities below hold references to it, so it has to
// live in this frame.
asio::awaitable<void> run_social_task(SocialHandle handle) {
    auto stop = handle.stop;
    // The session can be stopped between the spawn and the first step of the task; then nothing is
    // started.
    if (stop.closed() || stop.peek()) co_return;
    // The realtime session asks for the first refresh, as for every
    // connection attempt of its own.
    co_await runtime::either(home::fetch_home(handle), refresh_timer(handle), presence_and_outbox(handle));
}

asio::awaitable<protocol::Response> Social::handle_command(std::string player_id, Action action) {
    using protocol::response::SocialRejected;
    auto& core = *core_;
    auto guard = co_await core.state_lock.lock();
    auto& state = core.state;
    // A command for a player whose session has been replaced since is refused, and never applied
    // to the new player.
    if (!state.session || state.session->player_id != player_id)
        co_return SocialRejected{.problem = Problem::sign_in_required};
    const bool is_refresh = std::holds_alternative<action::Refresh>(action);
    if (!is_refresh) {
        auto handle = SocialHandle::clone(*this, *state.session);
        // The dispatchers take the state lock themselves through current_state and may wait long,
        // so it is given up first; the handle was copied while it was held.
        guard.release();
        // Each module returns nullopt for an action that is not its own, so the chain stops at the
        // first real answer, be it a reply or a problem. An action that none of them takes is
        // answered with unavailable.
        auto answered = co_await friends::dispatch(handle, action);
        if (!answered) answered = co_await messages::dispatch(handle, action);
        if (!answered) answered = co_await inbox::dispatch(handle, action);
        if (!answered) answered = co_await parties::dispatch(handle, action);
        if (!answered) answered = co_await rivals::dispatch(handle, action);
        if (!answered) answered = co_await consent::dispatch(handle, action);
        if (!answered) answered = co_await presentation::dispatch(handle, action);
        if (!answered) co_return SocialRejected{.problem = Problem::unavailable};
        // A restriction ends the session too, so that the snapshot shows it.
        if (!*answered &&
            (answered->error() == Problem::age_restricted || answered->error() == Problem::social_restricted))
            co_await end_session(handle, answered->error() == Problem::age_restricted
                                             ? Availability::age_restricted
                                             : Availability::social_restricted);
        if (!*answered) co_return SocialRejected{.problem = answered->error()};
        co_return protocol::response::SocialReply{.reply = std::move(**answered)};
    }
    bool restarted = false;
    // An ended session's task has been stopped and would not serve a refresh request, so the
    // session is built anew, with its outbox read again.
    if (state.session->ended || snapshot().availability == Availability::failed) {
        reset(state);
        consent::cancel_pending_prompt(*this);
        restore_outgoing_messages(*this, state, player_id);
        restarted = true;
    }
    auto handle = SocialHandle::clone(*this, *state.session);
    guard.release();
    // A new session asks for its first refresh by itself, so this waits for number 1 without
    // adding a request.
    if (restarted)
        co_await wait_refreshed(handle, 1);
    else
        co_await refresh(handle);
    // Done means that the refresh was asked for; whether it succeeded shows in the snapshot.
    co_return protocol::response::SocialReply{.reply = reply::Done{}};
}

namespace {

// Bounds how long an unanswered withdrawal can hold up stop() or a sign-out.
constexpr std::chrono::seconds kWithdrawLimit{3};

// Needs only the core and a player id, so the request does not depend on a session still being
// there.
wire::Caller caller_for(const Core& core, const std::string& player) {
    const auto& setup = core.setup;
    return wire::Caller{.player_id = player,
                        .account = setup.sessions,
                        .client = setup.client,
                        .api_base = setup.api_base,
                        .clock = setup.clock};
}

}  // namespace

asio::awaitable<void> withdraw_presence(const Core& core, const std::string& player) {
    if (!core.setup.sessions || !core.setup.clock) co_return;
    const auto caller = caller_for(core, player);
    // Whatever it says, presence is not asked for again.
    auto answer = co_await wire::send_with_deadline(caller, "DELETE", "/v1/social/presence", std::nullopt, std::nullopt,
                                                    std::nullopt, core.setup.clock->now() + kWithdrawLimit);
    (void)answer;
}

asio::awaitable<void> Social::stop() {
    std::optional<std::string> withdraw;
    {
        auto guard = co_await core_->state_lock.lock();
        // Set before the lock is given up for the withdrawal; follow_account checks it under the
        // same lock and so cannot start a session in that gap.
        core_->state.closed = true;
        // The exchange clears the mark while reading it, so presence is withdrawn once even if a
        // sign-out is handled at about the same time. The id is copied, since the session may go
        // while the request runs.
        if (core_->state.session && std::exchange(core_->state.presence_published, false))
            withdraw = core_->state.session->player_id;
    }
    // Before the session goes, so that the request still has its account.
    if (withdraw) co_await withdraw_presence(*core_, *withdraw);
    // Locked afresh after the request, so reset works on whatever the state holds by now,
    // including no session.
    auto guard = co_await core_->state_lock.lock();
    reset(core_->state);
    consent::cancel_pending_prompt(*this);
}

namespace {

// The player's queued messages and outbox file dropped; whether presence was
// shown, with the mark cleared. The caller holds the state lock.
bool drop_player_outbox(const Core& core, SocialState& state) {
    // The session must exist; both callers check that under the lock before they call.
    const std::string& player = state.session->player_id;
    // Queued messages do not outlive a sign-out; a file this session could
    // not read stays where it is.
    if (const auto& dir = core.setup.data_dir; dir && !state.outbox_saves_refused) {
        // An empty list is saved in place of the queued messages. The result is ignored so that a
        // failed write does not hold up the sign-out.
        auto removed = save_outgoing_messages(*dir, player, {});
        (void)removed;
    }
    state.outbox.clear();
    return std::exchange(state.presence_published, false);
}

}  // namespace

asio::awaitable<void> Social::drop_outgoing() {
    auto guard = co_await core_->state_lock.lock();
    if (!core_->state.session) co_return;
    drop_player_outbox(*core_, core_->state);
}

asio::awaitable<void> Social::handle_sign_out() {
    std::optional<std::string> withdraw;
    {
        auto guard = co_await core_->state_lock.lock();
        auto& state = core_->state;
        if (!state.session) co_return;
        // Only the outbox and the presence mark go here. The session stays until follow_account
        // sees that nobody is signed in, and the request below runs without the lock.
        if (drop_player_outbox(*core_, state)) withdraw = state.session->player_id;
    }
    if (withdraw) co_await withdraw_presence(*core_, *withdraw);
}

}  // namespace vantor::social
