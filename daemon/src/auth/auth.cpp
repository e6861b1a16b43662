/*
 * Keeps the daemon's one account session: restores it from the stored credentials, obtains it by
 * password, sign-up or browser, renews its tokens and signs it out. The flows are coroutines that
 * share one SessionState behind an async lock, and the sign-in and refresh calls to the service
 * run without that lock. A flow therefore remembers the generation it began with and compares it
 * once it holds the lock again. Taking the session raises the generation and fires the ended
 * signal, so an overtaken flow stops without touching its successor's state. Results are published
 * as account snapshots.
 */
#include "auth/auth.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>

#include "auth/callback.h"
#include "auth/sign_in_checks.h"
#include "auth/sign_in_config.h"
#include "clock/session_clock.h"
#include "environment/build.h"
#include "platform/random.h"
#include "provider/auth_calls.h"
#include "provider/tokens.h"
#include "runtime/async_mutex.h"
#include "runtime/blocking.h"
#include "runtime/either.h"
#include "runtime/race.h"
#include "session_store/session_store.h"

namespace vantor::auth {

namespace asio = boost::asio;
using account::Problem;
using runtime::AsyncMutex;
using Failure = AccountTokenFailure;
using Outcome = std::expected<void, Failure>;
using Cancel = runtime::Watch<bool>::Receiver;

namespace {

constexpr std::chrono::seconds kFirstBackOff{2};
// The refresh loop wakes this long before the account token runs out. An auth access token with no
// more than this left is not used to renew it.
constexpr std::chrono::seconds kRefreshMargin{60};
constexpr std::chrono::seconds kCallLimit{60};
constexpr std::chrono::seconds kKeychainRetry{2};
constexpr std::chrono::seconds kAttemptLife{300};
// A token that runs out this soon counts as run out when signing out.
constexpr std::chrono::seconds kSignOutMargin{10};
constexpr std::chrono::seconds kSignOutFeaturesLimit{10};

Failure failure(Problem problem) { return Failure{problem, std::nullopt, std::nullopt}; }

// The difference matters to the flows: a locked keychain is waited out and tried again, while
// secure_storage ends the restore or the refresh.
Problem problem_of(session_store::StoreProblem problem) {
    return problem == session_store::StoreProblem::keychain_locked ? Problem::keychain_locked : Problem::secure_storage;
}

// A renewal replaces the account and its tokens but keeps the gate, which current_session hands
// out.
struct Session {
    SignedInAccount account;
    host::SessionGate gate;
};

enum class Lifecycle : std::uint8_t { not_started, started, shut_down };

// The pending password attempt.
struct SignInAttempt {
    Uuid id;
    Deadline deadline;
    // Set by claim_attempt, so one attempt id serves one sign-in, sign-up or reset; a second use
    // is answered as cancelled.
    bool claimed = false;
};

// What sign-out needs of a taken session.
struct TakenSession {
    Stored stored;
    json::SecretText auth_access_token;
    Instant auth_expires_at;
};

// A random UUID, version 4.
Uuid random_uuid() {
    Uuid id;
    platform::fill_random(id.bytes);
    // The high four bits of byte 6 hold the version and the top two bits of byte 8 the variant:
    // 0xAB becomes 0x4B in the first, 0xFF becomes 0xBF in the second.
    id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0F) | 0x40);
    id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3F) | 0x80);
    return id;
}

}  // namespace

// The flows read and change this with the lock held. The exception is a grant in flight, which
// looks at the two fields of the daemon's stop without it.
struct SessionState {
    std::optional<Session> session;
    std::optional<SignInAttempt> attempt;
    // Goes up when the session is taken and when a restore begins, and is not set back. A flow
    // that still finds its own number knows that no other has taken over.
    std::uint64_t generation = 0;
    // Made anew for each sign-in or restore. Nothing publishes true to it: dropping the watch is
    // what its receivers notice.
    std::unique_ptr<runtime::Watch<bool>> ended_signal;
    // True after a clear that failed, when the file may still hold old credentials. A new sign-in
    // is then refused as busy until a later clear succeeds.
    bool credentials_not_cleared = false;
    Lifecycle lifecycle = Lifecycle::not_started;
    // The generation that the daemon's stop overtook, until another flow
    // takes the session: a refresh of its saved sign-in then in flight may
    // go on until `refresh_until`, and what it brings is still saved.
    std::optional<std::uint64_t> stopped_generation;
    Instant refresh_until{};
};

struct AuthService::Impl {
    std::shared_ptr<const SignInConfig> config;
    std::shared_ptr<const session_store::SecureSessionStore> store;
    std::shared_ptr<Clock> clock;
    AsyncMutex lock;
    SessionState state;
    // A plain pointer, set by the service's constructor. The service owns this object, so a shared
    // pointer back would keep both alive for good.
    AuthService* owner = nullptr;
    // Background tasks under way: shutdown waits for them, since their
    // blocking file work must not complete into a stopped run time.
    runtime::Watch<std::size_t> running{0};
#if defined(VANTOR_PLATFORM_OVERRIDE)
    AuthService::ListenerReadyHook listener_ready_hook;
#endif

    // Counts a task for as long as the object lives, so a task that leaves by an exception is
    // taken off the count too.
    struct Running {
        runtime::Watch<std::size_t>& count;
        explicit Running(runtime::Watch<std::size_t>& c) : count(c) { count.publish(count.current() + 1); }
        ~Running() { count.publish(count.current() - 1); }
    };

    // A background task of the service: detached, it stops by itself once
    // its generation is overtaken, and keeps the service alive until then.
    void spawn(const asio::any_io_executor& executor, asio::awaitable<void> task) {
        // shared_from_this needs a service that is held by a shared_ptr, which is how create_with
        // makes it.
        asio::co_spawn(executor, keep_alive(owner->shared_from_this(), std::move(task)), asio::detached);
    }
    // A coroutine's locals are destroyed before its parameters, so the count goes down while
    // `self` still holds the service. In the other order the last reference could take the counter
    // away first.
    static asio::awaitable<void> keep_alive(std::shared_ptr<AuthService> self, asio::awaitable<void> task) {
        Running running_task(self->impl_->running);
        co_await std::move(task);
    }

    // ---- The three steps every flow changes the session with ----

    void publish(AccountStatus status, std::optional<account::Player> player, std::optional<Problem> problem,
                 std::optional<std::string> delete_after = std::nullopt) {
        // An equal snapshot is not published again, so the revision goes up by one exactly when
        // something in the account has changed.
        const Account& held = owner->snapshot();
        if (held.status == status && held.player == player && held.problem == problem &&
            held.delete_after == delete_after)
            return;
        owner->account_.publish(protocol::response::Account{.account = Account{
                                                                .revision = held.revision + 1,
                                                                .status = status,
                                                                .player = std::move(player),
                                                                .problem = problem,
                                                                .delete_after = std::move(delete_after),
                                                            }});
    }

    static account::Player player_of(const SignedInAccount& account) {
        return account::Player{account.user_id, account.display_name, account.handle};
    }

    // The file work runs on the blocking pool; a failure there of any kind
    // is "secure_storage". The store and the copy live in this frame, which
    // outlasts the work.
    asio::awaitable<std::expected<std::optional<Stored>, Problem>> load_blocking() {
        auto keep = store;
        auto work = [store_ref = keep.get()]() -> std::expected<std::optional<Stored>, Problem> {
            try {
                auto loaded = session_store::load(*store_ref);
                if (!loaded) return std::unexpected(problem_of(loaded.error()));
                return std::move(*loaded);
            } catch (...) {
                return std::unexpected(Problem::secure_storage);
            }
        };
        auto loaded = co_await runtime::run_blocking(std::move(work));
        co_return loaded;
    }

    // Null means clear. Credentials are cloned before the wait, so the worker reads a copy of its
    // own whatever a flow does to the original meanwhile.
    asio::awaitable<std::expected<void, Problem>> save_blocking(const Stored* credentials) {
        std::optional<Stored> copy;
        if (credentials) copy = credentials->clone();
        auto keep = store;
        const Stored* held = copy ? &*copy : nullptr;
        auto work = [store_ref = keep.get(), held]() -> std::expected<void, Problem> {
            try {
                auto saved = session_store::save(*store_ref, held);
                if (!saved) return std::unexpected(problem_of(saved.error()));
                return {};
            } catch (...) {
                return std::unexpected(Problem::secure_storage);
            }
        };
        auto saved = co_await runtime::run_blocking(std::move(work));
        co_return saved;
    }

    // The caller holds the lock.
    asio::awaitable<std::expected<void, Problem>> clear_stored_credentials() {
        auto cleared = co_await save_blocking(nullptr);
        // Follows the latest attempt, so a clear that works lifts the bar on signing in again.
        state.credentials_not_cleared = !cleared.has_value();
        co_return cleared;
    }

    // The caller holds the lock. Fires the ended signal, closes the gate and
    // drops the pending attempt; gives what sign-out needs of the session.
    std::optional<TakenSession> take_session() {
        // At the daemon's stop the library keeps its player, as it does for a held session.
        if (state.lifecycle != Lifecycle::shut_down) restoring_as(std::nullopt);
        // Raised before the signal fires and the gate closes, so a flow that either of them wakes
        // already finds itself overtaken.
        ++state.generation;
        state.stopped_generation.reset();
        state.attempt.reset();
        state.ended_signal.reset();
        // Without a session the steps above have still done their part: a restore or a sign-in
        // under way is overtaken and its attempt dropped.
        if (!state.session) return std::nullopt;
        state.session->gate.close();
        auto& account = state.session->account;
        // The three values are moved out before the session is reset; the account token is not
        // among them and goes with the session.
        TakenSession taken{std::move(account.stored), std::move(account.auth_access_token), account.auth_expires_at};
        state.session.reset();
        return taken;
    }

    void restoring_as(std::optional<std::string> player) {
        if (owner->restoring_player_.current() != player) owner->restoring_player_.publish(std::move(player));
    }

    // The caller holds the lock.
    bool can_begin_sign_in() const {
        // A session, a stopped service or a file that could not be cleared each forbid a new
        // sign-in. The statuses left out below, such as restoring and signing_out, belong to a
        // flow that is still under way.
        if (state.session || state.lifecycle == Lifecycle::shut_down || state.credentials_not_cleared) return false;
        auto status = owner->snapshot().status;
        return status == AccountStatus::signed_out || status == AccountStatus::signed_in ||
               status == AccountStatus::sign_out_failed || status == AccountStatus::error;
    }

    // The one place where a session is put in. The lock is held from the first test to the last
    // step, file work included, so no other flow can come between the saved credentials and the
    // session. Saving comes before publishing: when it fails, the session and the snapshot stay as
    // they were.
    asio::awaitable<Outcome> install_session(SignedInAccount account, std::uint64_t generation) {
        auto guard = co_await lock.lock();
        if (state.generation != generation) co_return std::unexpected(failure(Problem::cancelled));
        if (state.attempt && token_due(*clock, state.attempt->deadline))
            co_return std::unexpected(failure(Problem::timed_out));
        if (account.account_expires_at <= clock->now()) co_return std::unexpected(failure(Problem::session_expired));
        std::optional<host::SessionGate> gate;
        if (state.session) {
            // A renewed session of the same player keeps its gate, and so
            // the player's running games.
            if (state.session->gate.owner() != account.user_id)
                co_return std::unexpected(failure(Problem::identity_changed));
            gate = state.session->gate;
        } else {
            auto made = host::SessionGate::for_player(account.user_id, account.display_name);
            if (!made) co_return std::unexpected(failure(Problem::invalid_response));
            gate = std::move(*made);
        }
        if (auto saved = co_await save_blocking(&account.stored); !saved)
            co_return std::unexpected(failure(saved.error()));
        // Tested a second time because the save takes time, and the token may have run out during
        // it.
        if (account.account_expires_at <= clock->now()) co_return std::unexpected(failure(Problem::session_expired));
        // Published before the session is put in, because player_of reads the account that is
        // moved away two lines below.
        publish(AccountStatus::signed_in, player_of(account), std::nullopt);
        restoring_as(std::nullopt);
        state.session.emplace(Session{std::move(account), std::move(*gate)});
        // With the attempt gone, its expiry and a late cancel find nothing to end.
        state.attempt.reset();
        co_return Outcome{};
    }

    // How the sign-in and restore tasks finish. One that was overtaken comes with an old
    // generation and changes nothing here, so the tasks can call this whatever ended them.
    asio::awaitable<void> end_session(Failure ended, std::uint64_t generation) {
        auto guard = co_await lock.lock();
        if (state.generation != generation) co_return;
        take_session();
        if (ended.problem == Problem::keychain_locked || ended.problem == Problem::app_update_required) {
            // Kept, so that a later start restores once that is resolved.
            publish(AccountStatus::error, std::nullopt, ended.problem);
            co_return;
        }
        // The file is cleared before the outcome is published. When that fails, sign_out_failed is
        // shown in place of the problem that ended the session.
        auto cleared = co_await clear_stored_credentials();
        if (!cleared) {
            publish(AccountStatus::sign_out_failed, std::nullopt, Problem::secure_storage);
        } else if (ended.problem == Problem::cancelled) {
            publish(AccountStatus::signed_out, std::nullopt, std::nullopt);
        } else {
            publish(AccountStatus::error, std::nullopt, ended.problem, std::move(ended.delete_after));
        }
    }

    // ---- Waits ----

    // Sleeps unless the session ends first: false when it did.
    asio::awaitable<bool> sleep_for(Cancel& cancel, std::chrono::nanoseconds duration) {
        // The clock and the duration are arguments and not captures: a coroutine's frame keeps its
        // parameters but does not keep the lambda that made it.
        auto slept =
            co_await runtime::race_cancel(cancel, [](Clock& c, std::chrono::nanoseconds d) -> asio::awaitable<bool> {
                co_await c.sleep(d);
                co_return true;
            }(*clock, duration));
        co_return slept.has_value();
    }

    asio::awaitable<bool> sleep_until(Cancel& cancel, Instant instant) {
        auto slept = co_await runtime::race_cancel(cancel, [](Clock& c, Instant i) -> asio::awaitable<bool> {
            co_await sleep_until_deadline(c, i);
            co_return true;
        }(*clock, instant));
        co_return slept.has_value();
    }

    // A call limited in time: nothing when the limit came first.
    template <typename T>
    asio::awaitable<std::optional<T>> limited(asio::awaitable<T> call, std::chrono::nanoseconds limit) {
        // Index 0 is the call and index 1 the sleep. A failure reported by the call stays inside
        // T, so callers can tell a time-out from an answer that says no.
        auto outcome = co_await runtime::either(std::move(call), clock->sleep(limit));
        if (outcome.index() == 1) co_return std::nullopt;
        co_return std::get<0>(std::move(outcome));
    }

    // Waits out the delay the service asked for, and shows rate_limited only once there is no
    // usable token. With a delay of 300 seconds and 50 seconds left on the token, it sleeps 50
    // seconds while the player stays signed in, publishes rate_limited, and then sleeps the other
    // 250. False means that the flow was cancelled or overtaken.
    asio::awaitable<bool> wait_rate_limited(std::uint64_t generation, std::chrono::seconds delay, Cancel& cancel) {
        Instant until = clock->now() + delay;
        for (;;) {
            Instant wake = until;
            {
                auto guard = co_await lock.lock();
                if (state.generation != generation) co_return false;
                if (state.session && state.session->account.account_expires_at > clock->now()) {
                    wake = std::min(until, state.session->account.account_expires_at);
                } else {
                    std::optional<account::Player> player;
                    if (state.session) player = player_of(state.session->account);
                    publish(AccountStatus::rate_limited, std::move(player), std::nullopt);
                }
            }
            if (const auto awaited = co_await sleep_until(cancel, wake); !awaited) co_return false;
            if (clock->now() >= until) co_return true;
        }
    }

    // Waits one retry interval and does not ask the keychain itself; true tells the caller to try
    // its step again. With a session the player stays signed_in with the problem attached, and
    // without one the status is restoring.
    asio::awaitable<bool> wait_keychain_unlocked(std::uint64_t generation, Cancel& cancel) {
        {
            auto guard = co_await lock.lock();
            if (state.generation != generation) co_return false;
            if (state.session) {
                publish(AccountStatus::signed_in, player_of(state.session->account), Problem::keychain_locked);
            } else {
                publish(AccountStatus::restoring, std::nullopt, Problem::keychain_locked);
            }
        }
        co_return co_await sleep_for(cancel, kKeychainRetry);
    }

    // ---- Restore and refresh ----

    // The flow of `generation` was overtaken by the daemon's stop alone.
    bool overtaken_by_stop(std::uint64_t generation) const { return state.stopped_generation == generation; }
    bool current_or_stopped(std::uint64_t generation) const {
        return state.generation == generation || overtaken_by_stop(generation);
    }

    // Ends when the session's cancel signal fires, true; when it fired for
    // the daemon's stop, only at the stop's bound, false.
    asio::awaitable<bool> cancelled_or_stop_bound(Cancel& cancel, std::uint64_t generation) {
        co_await cancel.changed();
        // Also the way out when the other side of the race won.
        if (!cancel.has_changed() || !overtaken_by_stop(generation)) co_return true;
        // The bound may already be past, as after stop(), which sets it to the present moment;
        // there is then nothing to sleep for.
        const auto left = state.refresh_until - clock->now();
        if (left > std::chrono::nanoseconds::zero()) co_await clock->sleep(left);
        // Asked again after the sleep, since a sign-out in between resets stopped_generation, and
        // that counts as a real cancel.
        co_return !overtaken_by_stop(generation);
    }

    // Asks for the account behind the tokens. The answer has three layers: the outer one is empty
    // after a cancel, the next after the time limit, and the inner one holds the account or the
    // service's failure. Only a failure that names a delay is tried again here; the others go back
    // to the caller.
    asio::awaitable<std::expected<SignedInAccount, Failure>> establish_identity(std::uint64_t generation,
                                                                                const AuthTokens& tokens,
                                                                                Cancel& cancel) {
        for (;;) {
            auto fetched = co_await runtime::race_cancel(
                cancel, limited(provider::fetch_signed_in_account(*config, tokens, *clock), kCallLimit));
            if (!fetched) co_return std::unexpected(failure(Problem::cancelled));
            if (!*fetched) co_return std::unexpected(failure(Problem::unavailable));
            auto& result = **fetched;
            if (result) co_return std::move(*result);
            auto delay = retry_after_of(result.error());
            if (!delay) co_return std::unexpected(std::move(result.error()));
            if (const auto awaited = co_await wait_rate_limited(generation, *delay, cancel); !awaited)
                co_return std::unexpected(failure(Problem::cancelled));
        }
    }

    // Trades the refresh token for new tokens in a fixed order: clear the file, ask the service,
    // save the new refresh token, fetch the account, install the session. `credentials` is
    // replaced in place once the grant succeeds. If a later step fails and the caller tries again,
    // it therefore presents the new token and not the spent one.
    asio::awaitable<Outcome> restore_session(std::uint64_t generation, Stored& credentials, Cancel& cancel) {
        Instant deadline;
        {
            auto guard = co_await lock.lock();
            if (state.generation != generation) co_return std::unexpected(failure(Problem::cancelled));
            // A refresh token is used once: one presented is not left in the
            // file in case the daemon stops half-way.
            if (auto cleared = co_await clear_stored_credentials(); !cleared)
                co_return std::unexpected(failure(cleared.error()));
            deadline = clock->now() + kCallLimit;
            // While a session is held, the grant may take as long as its token lasts if that is
            // more than the call limit. With 40 seconds left on the token the limit stays at 60.
            if (state.session) deadline = std::max(deadline, state.session->account.account_expires_at);
        }
        auto refresh_token = credentials.refresh_token.clone();
        std::optional<std::string_view> expected(credentials.subject);
        if (cancel.has_changed()) co_return std::unexpected(failure(Problem::cancelled));
        auto raced = co_await runtime::either(
            cancelled_or_stop_bound(cancel, generation),
            limited(provider::refresh_session_token(*config, refresh_token.view(), expected, *clock),
                    deadline - clock->now()));
        // A cancel that comes with the answer wins, unless it is the stop's.
        if (raced.index() == 0 ? std::get<0>(raced) : cancel.has_changed() && !overtaken_by_stop(generation))
            co_return std::unexpected(failure(Problem::cancelled));
        // The stop's bound counts as the grant's own time limit.
        std::expected<AuthTokens, RefreshFailure> grant =
            raced.index() == 1 && std::get<1>(raced)
                ? std::move(*std::get<1>(raced))
                : std::unexpected(RefreshFailure{Problem::unavailable, std::nullopt});
        if (!grant) {
            // A grant that ran into its time limit arrives here too. Saving puts back what was
            // cleared above, and the next try presents the same token. After other problems the
            // file stays cleared.
            if (grant.error().problem == Problem::unavailable) {
                // A transient failure must not lose the credentials.
                auto guard = co_await lock.lock();
                if (current_or_stopped(generation)) {
                    if (auto saved = co_await save_blocking(&credentials); !saved)
                        co_return std::unexpected(failure(saved.error()));
                }
            }
            co_return std::unexpected(failure(grant.error().problem));
        }
        {
            auto guard = co_await lock.lock();
            // Saved even when the daemon is stopping, for the next start: the
            // presented token is spent.
            if (!current_or_stopped(generation)) co_return std::unexpected(failure(Problem::cancelled));
            // The user id is carried over from the old credentials and not taken from the grant,
            // so that the comparison with the fetched account below can notice another player.
            credentials = Stored{grant->refresh_token.clone(), grant->user_id, credentials.user_id};
            // The refresh loop copies its credentials from the session in each round. Without this
            // line, a failure further down would make the next round present the spent token.
            if (state.session) state.session->account.stored = credentials.clone();
            if (auto saved = co_await save_blocking(&credentials); !saved)
                co_return std::unexpected(failure(saved.error()));
        }
        auto account = co_await establish_identity(generation, *grant, cancel);
        if (!account) co_return std::unexpected(std::move(account.error()));
        if (account->user_id != credentials.user_id) co_return std::unexpected(failure(Problem::identity_changed));
        co_return co_await install_session(std::move(*account), generation);
    }

    // Renews the account token alone, while the auth access token is fresh.
    asio::awaitable<Outcome> renew_account_token(std::uint64_t generation, Cancel& cancel) {
        // The token is cloned under the lock and used after it is released, so other flows can go
        // on during the call. The file is not written, because the refresh token does not change
        // here.
        json::SecretText auth_token;
        {
            auto guard = co_await lock.lock();
            if (state.generation != generation) co_return std::unexpected(failure(Problem::cancelled));
            if (!state.session) co_return std::unexpected(failure(Problem::session_expired));
            auth_token = state.session->account.auth_access_token.clone();
        }
        auto issued = co_await runtime::race_cancel(
            cancel, limited(provider::issue_account_token(auth_token.view(), *config, *clock), kCallLimit));
        if (!issued) co_return std::unexpected(failure(Problem::cancelled));
        if (!*issued) co_return std::unexpected(failure(Problem::unavailable));
        auto& token = **issued;
        if (!token) co_return std::unexpected(std::move(token.error()));
        auto guard = co_await lock.lock();
        // The lock was free during the call, so the generation and the session are tested again
        // before the new token is written into them.
        if (state.generation != generation) co_return std::unexpected(failure(Problem::cancelled));
        if (!state.session) co_return std::unexpected(failure(Problem::session_expired));
        if (token->user_id != state.session->account.user_id)
            co_return std::unexpected(failure(Problem::identity_changed));
        state.session->account.account_token = std::move(token->access_token);
        state.session->account.account_expires_at = token->expires_at;
        // Publishing without a problem also takes back an earlier rate_limited status or keychain
        // notice.
        publish(AccountStatus::signed_in, player_of(state.session->account), std::nullopt);
        co_return Outcome{};
    }

    // Keeps a session alive, and returns only with the reason for its end. Each round waits until
    // shortly before the account token runs out, renews it by the cheaper way that still works,
    // and on a passing failure waits and goes round again.
    asio::awaitable<Failure> refresh_loop(std::uint64_t generation, Cancel& cancel) {
        std::chrono::nanoseconds backoff = kFirstBackOff;
        for (;;) {
            Instant wake;
            Stored credentials;
            {
                auto guard = co_await lock.lock();
                if (state.generation != generation) co_return failure(Problem::cancelled);
                if (!state.session) co_return failure(Problem::session_expired);
                // A token that runs out at 12:00:00 gives a wake at 11:59:00. After a failed round
                // this moment has passed, and the wait at the end of that round sets the pace.
                wake = state.session->account.account_expires_at - kRefreshMargin;
                credentials = state.session->account.stored.clone();
            }
            if (const auto awaited = co_await sleep_until(cancel, wake); !awaited)
                co_return failure(Problem::cancelled);
            bool fresh = false;
            {
                auto guard = co_await lock.lock();
                // With more than the margin left on the auth access token, the account token is
                // renewed alone and the refresh token is not spent.
                fresh = state.session && state.session->account.auth_expires_at > clock->now() + kRefreshMargin;
            }
            Outcome outcome;
            if (fresh)
                outcome = co_await renew_account_token(generation, cancel);
            else
                outcome = co_await restore_session(generation, credentials, cancel);
            // The service can call the auth access token expired while the clock here still counts
            // it as fresh. The refresh token is then tried before the session is given up.
            if (fresh && !outcome && outcome.error().problem == Problem::session_expired)
                outcome = co_await restore_session(generation, credentials, cancel);
            if (outcome) {
                backoff = kFirstBackOff;
                continue;
            }
            Failure failed = std::move(outcome.error());
            if (failed.problem == Problem::keychain_locked) {
                if (const auto awaited = co_await wait_keychain_unlocked(generation, cancel); !awaited)
                    co_return failure(Problem::cancelled);
            } else if (auto delay = retry_after_of(failed)) {
                if (const auto awaited = co_await wait_rate_limited(generation, *delay, cancel); !awaited)
                    co_return failure(Problem::cancelled);
            } else if (failed.problem == Problem::unavailable) {
                // Silent: the player stays signed in while the token lasts.
                if (const auto awaited = co_await sleep_for(cancel, backoff); !awaited)
                    co_return failure(Problem::cancelled);
                backoff = next_backoff(backoff);
            } else {
                co_return failed;
            }
        }
    }

    // The outer loop goes round only while the keychain is locked and the file cannot be read; the
    // inner one repeats the grant. Leaving either by a cancel keeps `ended` at cancelled, and
    // end_session then finds a newer generation and does nothing.
    asio::awaitable<void> restore_task(Cancel cancel, std::uint64_t generation) {
        Failure ended = failure(Problem::cancelled);
        for (;;) {
            std::expected<std::optional<Stored>, Problem> loaded;
            {
                auto guard = co_await lock.lock();
                if (state.generation != generation) break;
                // Read with the lock held, so no sign-out can clear the file between the
                // generation test and the read.
                loaded = co_await load_blocking();
            }
            if (!loaded && loaded.error() == Problem::keychain_locked) {
                if (const auto awaited = co_await wait_keychain_unlocked(generation, cancel); !awaited) break;
                continue;
            }
            if (!loaded || !*loaded) {
                // Returns without end_session, which would clear the file that the error case
                // leaves in place.
                auto guard = co_await lock.lock();
                if (state.generation != generation) co_return;
                if (!loaded) {
                    // The file is left as it is: it may be readable later.
                    publish(AccountStatus::error, std::nullopt, loaded.error());
                } else {
                    publish(AccountStatus::signed_out, std::nullopt, std::nullopt);
                }
                co_return;
            }
            Stored credentials = std::move(**loaded);
            {
                auto guard = co_await lock.lock();
                if (state.generation != generation) break;
                // Their games stay listed while the platform cannot be reached.
                restoring_as(credentials.user_id);
            }
            std::chrono::nanoseconds backoff = kFirstBackOff;
            for (;;) {
                auto restored = co_await restore_session(generation, credentials, cancel);
                if (restored) {
                    // After a successful restore the task goes on as the refresh loop, and what
                    // ends that loop ends the session.
                    ended = co_await refresh_loop(generation, cancel);
                    break;
                }
                // The service could not be reached: the credentials are kept, the status stays
                // restoring with the problem attached, and the wait grows from 2 seconds.
                if (restored.error().problem == Problem::unavailable) {
                    {
                        auto guard = co_await lock.lock();
                        if (state.generation == generation)
                            publish(AccountStatus::restoring, std::nullopt, Problem::unavailable);
                    }
                    if (const auto awaited = co_await sleep_for(cancel, backoff); !awaited) break;
                    backoff = next_backoff(backoff);
                    continue;
                }
                if (restored.error().problem == Problem::keychain_locked) {
                    if (const auto awaited = co_await wait_keychain_unlocked(generation, cancel); !awaited) break;
                    continue;
                }
                // The remaining problems are not tried again. end_session publishes them and,
                // apart from the two it keeps the file for, clears what is stored.
                ended = std::move(restored.error());
                break;
            }
            break;
        }
        co_await end_session(std::move(ended), generation);
    }

    // ---- Sign-in ----

    asio::awaitable<std::expected<SignInStart, Problem>> begin_sign_in_attempt() {
        auto guard = co_await lock.lock();
        if (!can_begin_sign_in()) co_return std::unexpected(Problem::busy);
        // can_begin_sign_in has seen that no session is held. The call is for the new generation,
        // and it drops an old attempt and signal.
        take_session();
        // A sign-in before any watch: no restore is started later.
        if (state.lifecycle == Lifecycle::not_started) state.lifecycle = Lifecycle::started;
        state.ended_signal = std::make_unique<runtime::Watch<bool>>(false);
        publish(AccountStatus::signing_in, std::nullopt, std::nullopt);
        co_return SignInStart{state.generation, state.ended_signal->subscribe()};
    }

    // From tokens to the session, then its refresh; every failure ends it.
    asio::awaitable<void> sign_in_task(std::uint64_t generation, Cancel cancel,
                                       asio::awaitable<std::expected<AuthTokens, Problem>> obtain) {
        Failure ended = failure(Problem::cancelled);
        auto tokens = co_await runtime::race_cancel(cancel, std::move(obtain));
        // An empty `tokens` means that the cancel came first, and `ended` stays at cancelled.
        if (tokens && *tokens) {
            auto account = co_await establish_identity(generation, **tokens, cancel);
            if (!account) {
                ended = std::move(account.error());
            } else if (auto installed = co_await install_session(std::move(*account), generation); !installed) {
                ended = std::move(installed.error());
            } else {
                ended = co_await refresh_loop(generation, cancel);
            }
        } else if (tokens) {
            ended = failure(tokens->error());
        }
        co_await end_session(std::move(ended), generation);
    }

    // Ends the attempt of its generation when its deadline passes first.
    asio::awaitable<void> expire_sign_in_attempt(std::uint64_t generation, Cancel cancel, Instant deadline) {
        if (const auto awaited = co_await sleep_until(cancel, deadline); !awaited) co_return;
        auto guard = co_await lock.lock();
        if (state.generation != generation) co_return;
        // The status may have moved on from signing_in, for example to rate_limited, while the
        // attempt still has no session; the second test covers that. A player who is signed in by
        // now is left alone.
        if (owner->snapshot().status == AccountStatus::signing_in || (state.attempt && !state.session)) {
            take_session();
            publish(AccountStatus::signed_out, std::nullopt, std::nullopt);
        }
    }

    // Opens the attempt whose id the later password calls must present. The lock is free between
    // the two steps, so the generation is compared in case a cancel came in. The expiry task
    // starts with the attempt, which would otherwise stay open if the player walked away.
    asio::awaitable<std::expected<Uuid, Problem>> handle_password_begin() {
        auto begun = co_await begin_sign_in_attempt();
        if (!begun) co_return std::unexpected(begun.error());
        auto guard = co_await lock.lock();
        if (state.generation != begun->generation) co_return std::unexpected(Problem::cancelled);
        Instant deadline = clock->now() + kAttemptLife;
        state.attempt = SignInAttempt{random_uuid(), Deadline::after(*clock, deadline), false};
        spawn(co_await asio::this_coro::executor,
              expire_sign_in_attempt(begun->generation, std::move(begun->ended), deadline));
        co_return state.attempt->id;
    }

    // Lets one request take the attempt over. An unknown, replaced or used id is answered as
    // cancelled. The right id after its deadline is answered as timed_out, and the attempt is
    // ended here without waiting for the expiry task.
    asio::awaitable<std::expected<SignInStart, Problem>> claim_attempt(const Uuid& id) {
        auto guard = co_await lock.lock();
        if (owner->snapshot().status != AccountStatus::signing_in || !state.attempt || state.attempt->id != id ||
            state.attempt->claimed)
            co_return std::unexpected(Problem::cancelled);
        if (token_due(*clock, state.attempt->deadline)) {
            take_session();
            publish(AccountStatus::signed_out, std::nullopt, std::nullopt);
            co_return std::unexpected(Problem::timed_out);
        }
        state.attempt->claimed = true;
        if (!state.ended_signal) co_return std::unexpected(Problem::cancelled);
        co_return SignInStart{state.generation, state.ended_signal->subscribe()};
    }

    // An attempt that ends without a session: "signed_out" either way.
    asio::awaitable<std::expected<void, Problem>> finish_attempt(std::uint64_t generation) {
        auto guard = co_await lock.lock();
        if (state.generation != generation) co_return std::unexpected(Problem::cancelled);
        // Read before take_session, which drops the attempt and its deadline with it.
        bool due = state.attempt && token_due(*clock, state.attempt->deadline);
        take_session();
        publish(AccountStatus::signed_out, std::nullopt, std::nullopt);
        if (due) co_return std::unexpected(Problem::timed_out);
        co_return std::expected<void, Problem>{};
    }

    // A claimed attempt refused before anything was sent.
    asio::awaitable<Problem> refuse_attempt(std::uint64_t generation, Problem problem) {
        // Publishes the problem through end_session and hands it back, so that callers can end the
        // attempt and answer in one expression.
        co_await end_session(failure(problem), generation);
        co_return problem;
    }

    // The attempt claimed and the address checked (and trimmed).
    struct Claimed {
        SignInStart start;
        // A view and not a copy, so the background sign-in task is given a string of its own.
        std::string_view email;
    };
    asio::awaitable<std::expected<Claimed, Problem>> claim_with_email(const Uuid& id, std::string_view email) {
        auto claim = co_await claim_attempt(id);
        if (!claim) co_return std::unexpected(claim.error());
        auto address = validate_email(email);
        if (!address) co_return std::unexpected(co_await refuse_attempt(claim->generation, address.error()));
        co_return Claimed{std::move(*claim), *address};
    }

    // Answers as soon as the task is started. Whether the player got in is told by the account
    // snapshot and not by this result.
    asio::awaitable<std::expected<void, Problem>> handle_password_sign_in(std::string_view email,
                                                                          const json::SecretText& password,
                                                                          const CaptchaToken& captcha, const Uuid& id) {
        auto claimed = co_await claim_with_email(id, email);
        if (!claimed) co_return std::unexpected(claimed.error());
        auto* claim = &claimed->start;
        auto address = &claimed->email;
        if (!is_sign_in_password(password.view()))
            co_return std::unexpected(co_await refuse_attempt(claim->generation, Problem::invalid_credentials));
        auto guard = co_await lock.lock();
        // Tested and spawned under one hold of the lock, so no task is started for an attempt that
        // has been overtaken.
        if (state.generation != claim->generation) co_return std::unexpected(Problem::cancelled);
        spawn(co_await asio::this_coro::executor,
              sign_in_task(claim->generation, claim->ended,
                           password_grant(config, std::string(*address), password.clone(), captcha.text.clone())));
        co_return std::expected<void, Problem>{};
    }

    // The grant on the task's own copies of what it sends.
    asio::awaitable<std::expected<AuthTokens, Problem>> password_grant(std::shared_ptr<const SignInConfig> settings,
                                                                       std::string email, json::SecretText password,
                                                                       json::SecretText captcha) {
        co_return co_await provider::password_grant(*settings, email, password.view(), captcha.view(), *clock);
    }

    // Wraps tokens that are already there in the form sign_in_task awaits, so a sign-up takes the
    // same path from here as the other sign-ins.
    static asio::awaitable<std::expected<AuthTokens, Problem>> ready(AuthTokens tokens) { co_return std::move(tokens); }

    // Unlike the password sign-in, this waits for the service before it answers, because the
    // answer decides the result: either the address must be confirmed first, or tokens came back
    // at once.
    asio::awaitable<std::expected<SignUpOutcome, Problem>> handle_sign_up(std::string_view email,
                                                                          const json::SecretText& password,
                                                                          const CaptchaToken& captcha, const Uuid& id) {
        auto claimed = co_await claim_with_email(id, email);
        if (!claimed) co_return std::unexpected(claimed.error());
        auto* claim = &claimed->start;
        auto address = &claimed->email;
        if (auto strong = check_new_password(password.view()); !strong)
            co_return std::unexpected(co_await refuse_attempt(claim->generation, strong.error()));
        auto signed_up = co_await runtime::race_cancel(
            claim->ended, provider::sign_up(*config, *address, password.view(), captcha.text.view(), *clock));
        if (!signed_up) co_return std::unexpected(co_await refuse_attempt(claim->generation, Problem::cancelled));
        if (!*signed_up) co_return std::unexpected(co_await refuse_attempt(claim->generation, signed_up->error()));
        // No session comes of this case, so the attempt is closed and the player is shown as
        // signed out.
        if (std::holds_alternative<provider::SignUpConfirmEmail>(**signed_up)) {
            auto finished = co_await finish_attempt(claim->generation);
            if (!finished) co_return std::unexpected(finished.error());
            co_return SignUpOutcome::confirm_email;
        }
        auto& tokens = std::get<provider::SignUpSignedIn>(**signed_up).tokens;
        auto guard = co_await lock.lock();
        if (state.generation != claim->generation) co_return std::unexpected(Problem::cancelled);
        spawn(co_await asio::this_coro::executor,
              sign_in_task(claim->generation, claim->ended, ready(std::move(tokens))));
        // Means that the tokens are there and the task is started; the session itself is put in
        // later, by install_session.
        co_return SignUpOutcome::signed_in;
    }

    asio::awaitable<std::expected<void, Problem>> handle_reset_password(std::string_view email,
                                                                        const CaptchaToken& captcha, const Uuid& id) {
        auto claimed = co_await claim_with_email(id, email);
        if (!claimed) co_return std::unexpected(claimed.error());
        auto* claim = &claimed->start;
        auto address = &claimed->email;
        // Raced against the ended signal, so a cancel or the attempt's deadline does not have to
        // wait for the service's answer.
        auto sent = co_await runtime::race_cancel(
            claim->ended, provider::request_password_reset(*config, *address, captcha.text.view()));
        if (!sent) co_return std::unexpected(co_await refuse_attempt(claim->generation, Problem::cancelled));
        if (!*sent) co_return std::unexpected(co_await refuse_attempt(claim->generation, sent->error()));
        co_return co_await finish_attempt(claim->generation);
    }

    asio::awaitable<void> handle_password_cancel(const Uuid& id) {
        auto guard = co_await lock.lock();
        // A claimed attempt too: its task sees the ended signal and stops.
        if (state.attempt && state.attempt->id == id && !state.session) {
            take_session();
            publish(AccountStatus::signed_out, std::nullopt, std::nullopt);
        }
    }

    // ---- Browser sign-in ----

    asio::awaitable<std::expected<BrowserSignInStart, Problem>> handle_auth_begin(SignInProvider provider) {
        auto begun = co_await begin_sign_in_attempt();
        if (!begun) co_return std::unexpected(begun.error());
        // Preparing the provider's page runs without the lock, and a cancel can end it. A failure
        // at this stage is published as well as returned.
        auto prepared = co_await runtime::race_cancel(begun->ended, begin_provider_sign_in(*config, provider));
        if (!prepared || !*prepared) {
            const Problem problem = prepared ? prepared->error() : Problem::cancelled;
            co_await end_session(failure(problem), begun->generation);
            co_return std::unexpected(problem);
        }
#if defined(VANTOR_PLATFORM_OVERRIDE)
        if (listener_ready_hook) co_await listener_ready_hook((*prepared)->host);
#endif
        auto guard = co_await lock.lock();
        // Overtaken meanwhile: the listener closes as it is dropped, and the
        // newer flow publishes.
        if (state.generation != begun->generation) co_return std::unexpected(Problem::cancelled);
        // The URL is moved out first, since the next statement gives the rest of the prepared
        // sign-in to the task.
        BrowserSignInStart start{begun->generation, std::move((*prepared)->url)};
        spawn(co_await asio::this_coro::executor,
              sign_in_task(begun->generation, std::move(begun->ended), browser_tokens(std::move(**prepared))));
        co_return start;
    }

    // The browser's code, exchanged with the verifier; the task owns the
    // listener, so a cancelled wait closes it.
    asio::awaitable<std::expected<AuthTokens, Problem>> browser_tokens(ProviderSignIn sign_in) {
        // The state ties the callback to this sign-in. The verifier goes to the service with the
        // code, as PKCE requires, so a code alone does not bring tokens.
        auto code = co_await serve_sign_in_callback(sign_in.listener, sign_in.state.view(), *clock);
        if (!code) co_return std::unexpected(code.error());
        co_return co_await provider::exchange_pkce_code(*config, code->view(), sign_in.verifier.view(), *clock);
    }

    asio::awaitable<void> handle_cancel(std::optional<std::uint64_t> attempt) {
        auto guard = co_await lock.lock();
        // A signed-in player is not signed out by a stale cancel.
        if (owner->snapshot().status != AccountStatus::signing_in && !(state.attempt && !state.session)) co_return;
        // With a number only that sign-in is cancelled; without one, whichever is under way.
        if (attempt && *attempt != state.generation) co_return;
        take_session();
        publish(AccountStatus::signed_out, std::nullopt, std::nullopt);
    }

    // The caller holds the lock. The service runs, the session of that
    // generation is held, its gate is open and its token has not run out.
    bool usable(std::uint64_t generation) const {
        return state.lifecycle != Lifecycle::shut_down && state.generation == generation && state.session &&
               !state.session->gate.is_closed() && state.session->account.account_expires_at > clock->now();
    }

    asio::awaitable<std::optional<SessionAccess::Lease>> lease(std::uint64_t generation) {
        auto guard = co_await lock.lock();
        if (!usable(generation)) co_return std::nullopt;
        const auto& account = state.session->account;
        // A clone, so the caller can use the token after the lock is released and the session has
        // ended. The expiry goes with it for that reason.
        co_return SessionAccess::Lease{account.account_token.clone(), account.account_expires_at};
    }

    // Runs `body` with the lock held, so the session cannot be taken or replaced until it is done.
    // Sign-ins, sign-outs and refreshes wait during that time, so a long body delays them all.
    // False means that `body` was not run.
    asio::awaitable<bool> while_usable(std::uint64_t generation,
                                       std::move_only_function<asio::awaitable<void>()> body) {
        auto guard = co_await lock.lock();
        if (!usable(generation)) co_return false;
        co_await body();
        co_return true;
    }

    asio::awaitable<AuthService::PlayerRefresh> refresh_player(std::uint64_t generation, account::Player player) {
        auto guard = co_await lock.lock();
        if (!usable(generation)) co_return AuthService::PlayerRefresh::session_gone;
        // The same rule the session's gate holds its label to.
        if (!host::SessionGate::is_valid_label(player.name)) co_return AuthService::PlayerRefresh::name_refused;
        // Only the name and the handle are taken over; the user id, the tokens and the gate of the
        // session stay.
        auto& account = state.session->account;
        account.display_name = std::move(player.name);
        account.handle = std::move(player.handle);
        publish(AccountStatus::signed_in, player_of(account), std::nullopt);
        co_return AuthService::PlayerRefresh::refreshed;
    }

    // ---- Sign-out ----

    asio::awaitable<std::expected<void, Problem>> sign_out_session(provider::LogoutScope scope) {
        std::optional<TakenSession> taken;
        std::optional<Stored> stored;
        std::uint64_t generation = 0;
        {
            auto guard = co_await lock.lock();
            if (owner->snapshot().status == AccountStatus::signing_out) co_return std::unexpected(Problem::busy);
            taken = take_session();
            if (state.lifecycle == Lifecycle::not_started) state.lifecycle = Lifecycle::started;
            publish(AccountStatus::signing_out, std::nullopt, std::nullopt);
            if (taken) {
                stored = std::move(taken->stored);
            } else if (auto loaded = co_await load_blocking(); loaded && *loaded) {
                // What a restore waiting to retry holds only in the file.
                stored = std::move(**loaded);
            }
            // Local before remote: the file is cleared before anyone is told.
            if (const auto awaited = co_await clear_stored_credentials(); !awaited) {
                publish(AccountStatus::sign_out_failed, std::nullopt, Problem::secure_storage);
                co_return std::unexpected(Problem::secure_storage);
            }
            // Kept for the last step: the lock is released during the remote calls, and a new
            // sign-in may begin meanwhile.
            generation = state.generation;
        }
        // Stays true when nothing was stored, since there is then no refresh token to end a
        // session with.
        bool remote_done = true;
        if (stored) {
            std::optional<json::SecretText> access;
            // An auth access token with 10 seconds or less left could run out on the way, so the
            // refresh token is used to get another.
            if (taken && taken->auth_expires_at > clock->now() + kSignOutMargin)
                access = std::move(taken->auth_access_token);
            if (!access) {
                auto renewed = co_await provider::refresh_session_token(*config, stored->refresh_token.view(),
                                                                        std::nullopt, *clock);
                if (renewed) {
                    access = std::move(renewed->access_token);
                } else {
                    // A refresh token the service refused leaves no session
                    // there to end.
                    auto status = renewed.error().status;
                    // A status of 400 or 401 counts as done. A 429, a 503 or no status at all
                    // leaves it open whether the session still exists, and the player is told.
                    remote_done = status && *status < 500 && *status != 429;
                }
            }
            if (access) remote_done = co_await provider::revoke_session(*config, access->view(), scope);
        }
        std::optional<Problem> problem;
        if (!remote_done)
            problem =
                scope == provider::LogoutScope::global ? Problem::remote_sign_out_everywhere : Problem::remote_sign_out;
        auto guard = co_await lock.lock();
        // A sign-in that began meanwhile owns the snapshot.
        if (state.lifecycle != Lifecycle::shut_down && state.generation == generation)
            publish(AccountStatus::signed_out, std::nullopt, problem);
        co_return std::expected<void, Problem>{};
    }

    // Goes the other way round from a plain sign-out: the service is asked first, and when that
    // fails the session stays as it was. Then come the features' own steps, while the session is
    // still held, and last the local sign-out with global scope.
    asio::awaitable<std::expected<void, Problem>> sign_out_everywhere(SignOutSteps features) {
        std::optional<json::SecretText> account_token;
        json::SecretText auth_token;
        {
            auto guard = co_await lock.lock();
            if (owner->snapshot().status == AccountStatus::signing_out) co_return std::unexpected(Problem::busy);
            if (!state.session || state.lifecycle == Lifecycle::shut_down)
                co_return std::unexpected(Problem::session_expired);
            const auto& account = state.session->account;
            if (account.account_expires_at > clock->now() + kSignOutMargin)
                account_token = account.account_token.clone();
            // Cloned with the lock held, because the session may end during the calls below.
            auth_token = account.auth_access_token.clone();
        }
        if (!account_token) {
            auto issued =
                co_await limited(provider::issue_account_token(auth_token.view(), *config, *clock), kCallLimit);
            if (!issued) co_return std::unexpected(Problem::unavailable);
            if (!*issued) co_return std::unexpected(issued->error().problem);
            account_token = std::move((*issued)->access_token);
        }
        auto ended = co_await provider::sign_out_everywhere_call(*config, account_token->view());
        if (!ended) co_return std::unexpected(ended.error());
        // The result is not used: steps that need more than ten seconds are given up, and the
        // sign-out goes on.
        if (features) co_await limited(run_steps(std::move(features)), kSignOutFeaturesLimit);
        co_return co_await sign_out_session(provider::LogoutScope::global);
    }

    // Gives a value to steps that return none, because limited reports a finished call by the
    // value it holds.
    static asio::awaitable<bool> run_steps(SignOutSteps steps) {
        co_await steps();
        co_return true;
    }
};

AuthService::AuthService(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl)), account_(protocol::response::Account{.account = Account{}}) {
    impl_->owner = this;
}

AuthService::~AuthService() = default;

std::shared_ptr<AuthService> AuthService::create_with(std::shared_ptr<const SignInConfig> config,
                                                      std::shared_ptr<const session_store::SecureSessionStore> store,
                                                      std::shared_ptr<Clock> clock) {
    auto impl = std::make_unique<Impl>();
    impl->config = std::move(config);
    impl->store = std::move(store);
    impl->clock = std::move(clock);
    return std::make_shared<AuthService>(std::move(impl));
}

platform::IoResult<std::shared_ptr<AuthService>> AuthService::create(const std::filesystem::path& data_dir) {
    auto config = SignInConfig::production();
    // Whatever the account problem, the serve loop's error shows this text.
    if (!config) return platform::fail(platform::ErrorKind::Other, "Desktop sign-in could not complete");
    auto key = session_store::storage_key(environment::environment_name(environment::kBuildEnvironment), data_dir);
    return create_with(std::make_shared<const SignInConfig>(std::move(*config)),
                       std::make_shared<const session_store::SecureSessionStore>(std::move(key)), system_clock());
}

// Refers to the value published at this moment; a caller that waits in between needs to copy what
// it wants to keep.
const Account& AuthService::snapshot() const {
    return std::get<protocol::response::Account>(account_.current()).account;
}

bool AuthService::signed_in() const { return snapshot().status == AccountStatus::signed_in; }

// The first watch starts the restore, and later ones find the lifecycle changed and return. A
// sign-in or sign-out that came earlier has changed it too, so no restore begins behind it.
asio::awaitable<void> AuthService::handle_account_watch() {
    auto guard = co_await impl_->lock.lock();
    auto& state = impl_->state;
    if (state.lifecycle != Lifecycle::not_started) co_return;
    state.lifecycle = Lifecycle::started;
    // Raised here directly, since before the start there is no session to take.
    std::uint64_t generation = ++state.generation;
    state.ended_signal = std::make_unique<runtime::Watch<bool>>(false);
    impl_->publish(AccountStatus::restoring, std::nullopt, std::nullopt);
    impl_->spawn(co_await asio::this_coro::executor, impl_->restore_task(state.ended_signal->subscribe(), generation));
}

// Gives a session only while its token lasts and its gate is open. The ended signal lets the
// holder notice the end, and the generation is what lease and while_usable ask for.
asio::awaitable<std::optional<CurrentSession>> AuthService::current_session() {
    auto guard = co_await impl_->lock.lock();
    auto& state = impl_->state;
    if (!state.session || state.lifecycle == Lifecycle::shut_down || state.session->gate.is_closed() ||
        state.session->account.account_expires_at <= impl_->clock->now() || !state.ended_signal)
        co_return std::nullopt;
    co_return CurrentSession{state.session->account.user_id, state.session->gate, state.ended_signal->subscribe(),
                             state.generation};
}

asio::awaitable<void> AuthService::stop() {
    // A bound of the present moment gives a grant in flight no extra time.
    co_await stop_letting_refresh_finish(impl_->clock->now());
    co_await stopped();
}

asio::awaitable<void> AuthService::stop_letting_refresh_finish(Instant refresh_until) {
    auto guard = co_await impl_->lock.lock();
    auto& state = impl_->state;
    // The stop may be asked for more than once; the generation and the bound of the first call are
    // kept.
    const bool first = state.lifecycle != Lifecycle::shut_down;
    state.lifecycle = Lifecycle::shut_down;
    const auto overtaken = first ? std::optional(state.generation) : state.stopped_generation;
    // take_session looks at the lifecycle and clears stopped_generation. The lifecycle is
    // therefore set before it, and the generation is worked out before it and written back after.
    impl_->take_session();
    state.stopped_generation = overtaken;
    if (first) state.refresh_until = refresh_until;
}

asio::awaitable<void> AuthService::stopped() {
    // Overtaken and signalled, the tasks end at their next step.
    auto tasks = impl_->running.subscribe();
    // borrow_and_update marks the count as seen, so changed() wakes for a change that comes after
    // this look.
    while (tasks.borrow_and_update() > 0) {
        if (const auto awaited = co_await tasks.changed(); !awaited) break;
    }
}

asio::awaitable<Outcome> AuthService::install_session(SignedInAccount account, std::uint64_t generation) {
    return impl_->install_session(std::move(account), generation);
}

asio::awaitable<void> AuthService::end_session(AccountTokenFailure failure, std::uint64_t generation) {
    return impl_->end_session(std::move(failure), generation);
}

asio::awaitable<bool> AuthService::can_begin_sign_in() {
    auto guard = co_await impl_->lock.lock();
    co_return impl_->can_begin_sign_in();
}

asio::awaitable<std::expected<SignInStart, Problem>> AuthService::begin_sign_in_attempt() {
    return impl_->begin_sign_in_attempt();
}

// Goes on from begin_sign_in_attempt with tokens that the caller obtains; the awaitable is not run
// before the task awaits it.
asio::awaitable<void> AuthService::start_sign_in_task(SignInStart start,
                                                      asio::awaitable<std::expected<AuthTokens, Problem>> tokens) {
    impl_->spawn(co_await asio::this_coro::executor,
                 impl_->sign_in_task(start.generation, std::move(start.ended), std::move(tokens)));
}

asio::awaitable<std::expected<Uuid, Problem>> AuthService::handle_password_begin() {
    return impl_->handle_password_begin();
}

asio::awaitable<std::expected<void, Problem>> AuthService::handle_password_sign_in(std::string_view email,
                                                                                   const json::SecretText& password,
                                                                                   const CaptchaToken& captcha,
                                                                                   const Uuid& attempt) {
    return impl_->handle_password_sign_in(email, password, captcha, attempt);
}

asio::awaitable<std::expected<SignUpOutcome, Problem>> AuthService::handle_sign_up(std::string_view email,
                                                                                   const json::SecretText& password,
                                                                                   const CaptchaToken& captcha,
                                                                                   const Uuid& attempt) {
    return impl_->handle_sign_up(email, password, captcha, attempt);
}

asio::awaitable<std::expected<void, Problem>> AuthService::handle_reset_password(std::string_view email,
                                                                                 const CaptchaToken& captcha,
                                                                                 const Uuid& attempt) {
    return impl_->handle_reset_password(email, captcha, attempt);
}

asio::awaitable<void> AuthService::handle_password_cancel(const Uuid& attempt) {
    return impl_->handle_password_cancel(attempt);
}

asio::awaitable<std::expected<BrowserSignInStart, Problem>> AuthService::handle_auth_begin(SignInProvider provider) {
    return impl_->handle_auth_begin(provider);
}

asio::awaitable<void> AuthService::handle_cancel(std::optional<std::uint64_t> attempt) {
    return impl_->handle_cancel(attempt);
}

asio::awaitable<std::optional<SessionAccess::Lease>> AuthService::lease(std::uint64_t generation) {
    return impl_->lease(generation);
}

const SignInConfig& AuthService::config() const { return *impl_->config; }

Clock& AuthService::clock() { return *impl_->clock; }

#if defined(VANTOR_PLATFORM_OVERRIDE)
void AuthService::set_listener_ready_hook_for_test(ListenerReadyHook hook) {
    impl_->listener_ready_hook = std::move(hook);
}
#endif

asio::awaitable<std::expected<void, Problem>> AuthService::handle_logout() {
    return impl_->sign_out_session(provider::LogoutScope::local);
}

asio::awaitable<std::expected<void, Problem>> AuthService::sign_out_everywhere(SignOutSteps features) {
    return impl_->sign_out_everywhere(std::move(features));
}

// ---- Signed-in catalogue reads ----

asio::awaitable<std::optional<SessionToken>> AuthService::session_token(std::uint64_t generation) {
    auto leased = co_await impl_->lease(generation);
    if (!leased) co_return std::nullopt;
    // Given as time left and not as an instant, measured after the lease was taken.
    const auto left = leased->expires_at - impl_->clock->now();
    co_return SessionToken{std::move(leased->account_token), left};
}

asio::awaitable<bool> AuthService::session_still_current(std::uint64_t generation) {
    // Uses the lease for its tests alone; the token copy is dropped on return.
    auto leased = co_await impl_->lease(generation);
    co_return leased.has_value();
}

asio::awaitable<AuthService::PlayerRefresh> AuthService::refresh_player(std::uint64_t generation,
                                                                        account::Player player) {
    return impl_->refresh_player(generation, std::move(player));
}

asio::awaitable<bool> AuthService::while_usable(std::uint64_t generation,
                                                std::move_only_function<asio::awaitable<void>()> body) {
    return impl_->while_usable(generation, std::move(body));
}

}  // namespace vantor::auth
