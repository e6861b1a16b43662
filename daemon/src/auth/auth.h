#pragma once

// The daemon's one account session: who is signed in, the account snapshot
// that `account_watch` follows, and the session handed to the features that
// call the platform. Every change happens under one lock and is stamped with
// a generation, so that a flow overtaken by a newer one changes nothing.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "auth/records.h"
#include "auth/session_access.h"
#include "host/session_gate.h"
#include "json/secret_text.h"
#include "platform/io_error.h"
#include "protocol/response.h"
#include "runtime/watch.h"

namespace vantor::session_store {
class SecureSessionStore;
}

namespace vantor::auth {

class Clock;
struct SignInConfig;
struct SignedInAccount;
struct AccountTokenFailure;
struct AuthTokens;

// What a signed-in feature gets: the player, the session's gate, its ended
// signal (true or closed once the session ends) and its generation.
struct CurrentSession {
    std::string user_id;
    host::SessionGate gate;
    runtime::Watch<bool>::Receiver ended;
    std::uint64_t generation = 0;
};

// A sign-in attempt that has begun: the generation it runs under and its
// ended signal.
struct SignInStart {
    std::uint64_t generation = 0;
    runtime::Watch<bool>::Receiver ended;
};

// A browser sign-in under way: its attempt number and the authorise
// address for the player's browser.
struct BrowserSignInStart {
    std::uint64_t attempt = 0;
    std::string url;
};

// The local clean-up of the other features when the player signs out.
using SignOutSteps = std::function<boost::asio::awaitable<void>()>;

// The session's platform access token, copied for one signed-in read, and
// how long it stays valid from the moment it was copied.
struct SessionToken {
    json::SecretText token;
    std::chrono::steady_clock::duration valid_for{};
};

class AuthService : public SessionAccess, public std::enable_shared_from_this<AuthService> {
public:
    // The build's sign-in configuration and the session file of this data
    // directory; "unavailable" (as an error) when the HTTP client cannot be made.
    static platform::IoResult<std::shared_ptr<AuthService>> create(const std::filesystem::path& data_dir);
    static std::shared_ptr<AuthService> create_with(std::shared_ptr<const SignInConfig> config,
                                                    std::shared_ptr<const session_store::SecureSessionStore> store,
                                                    std::shared_ptr<Clock> clock);

    runtime::Watch<protocol::Response>& account() { return account_; }
    // The player whose saved sign-in the restore is bringing back, from the
    // stored credentials, while it runs without a session yet; none once it
    // installs one or ends without. The account names nobody meanwhile.
    runtime::Watch<std::optional<std::string>>& restoring_player() { return restoring_player_; }
    const Account& snapshot() const;
    // Whether a session is held (the snapshot's view, without the lock).
    bool signed_in() const;

    // The first call starts the service and its restore; later ones do nothing.
    boost::asio::awaitable<void> handle_account_watch();
    boost::asio::awaitable<std::optional<CurrentSession>> current_session();
    // Ends the session without touching the stored credentials, and waits
    // for the service's tasks to end.
    boost::asio::awaitable<void> stop();
    // The same in two halves, for the daemon's end: a refresh of the saved
    // sign-in in flight goes on until `refresh_until` at the latest and
    // saves what it brings (past it, it is dropped as a timed-out refresh
    // is and the presented credentials are saved again); `stopped` waits
    // for that and for every other task of the service.
    boost::asio::awaitable<void> stop_letting_refresh_finish(std::chrono::steady_clock::time_point refresh_until);
    boost::asio::awaitable<void> stopped();

    // The one way a signed-in account becomes the session of a generation;
    // a failure changes nothing.
    boost::asio::awaitable<std::expected<void, AccountTokenFailure>> install_session(SignedInAccount account,
                                                                                     std::uint64_t generation);
    // Ends the session of a generation with a flow's failure and publishes
    // it; the stored credentials are cleared unless the failure keeps them.
    boost::asio::awaitable<void> end_session(AccountTokenFailure failure, std::uint64_t generation);

    // ---- Sign-in ----

    // Whether a sign-in may begin now: no session, nothing under way, and
    // the stored credentials cleared after the last session.
    boost::asio::awaitable<bool> can_begin_sign_in();
    // Takes the session and publishes "signing_in"; "busy" when a sign-in
    // may not begin.
    boost::asio::awaitable<std::expected<SignInStart, account::Problem>> begin_sign_in_attempt();
    // Turns the tokens of a sign-in into the session of `start`, then keeps
    // it fresh; a failure ends the session. Runs as a task of its own.
    boost::asio::awaitable<void> start_sign_in_task(
        SignInStart start, boost::asio::awaitable<std::expected<AuthTokens, account::Problem>> tokens);

    // The password attempt: begun, then claimed by one of the three commands
    // below (a later claim is "cancelled"), or cancelled; 300 s at most.
    boost::asio::awaitable<std::expected<Uuid, account::Problem>> handle_password_begin();
    // Started: the outcome follows on the account stream.
    boost::asio::awaitable<std::expected<void, account::Problem>> handle_password_sign_in(
        std::string_view email, const json::SecretText& password, const CaptchaToken& captcha, const Uuid& attempt);
    boost::asio::awaitable<std::expected<SignUpOutcome, account::Problem>> handle_sign_up(
        std::string_view email, const json::SecretText& password, const CaptchaToken& captcha, const Uuid& attempt);
    boost::asio::awaitable<std::expected<void, account::Problem>> handle_reset_password(std::string_view email,
                                                                                        const CaptchaToken& captcha,
                                                                                        const Uuid& attempt);
    boost::asio::awaitable<void> handle_password_cancel(const Uuid& attempt);

    // The browser attempt: a loopback listener and the authorise address
    // that returns to it; a task waits for the browser and signs in.
    boost::asio::awaitable<std::expected<BrowserSignInStart, account::Problem>> handle_auth_begin(
        SignInProvider provider);
    // Ends the pending attempt (of this number, when given); a held session
    // is left alone.
    boost::asio::awaitable<void> handle_cancel(std::optional<std::uint64_t> attempt);

#if defined(VANTOR_PLATFORM_OVERRIDE)
    // Test builds: awaited by `handle_auth_begin` once its listener (on the
    // host "127.0.0.1:<port>") is ready and before it takes the session
    // lock, where a newer flow may overtake the attempt.
    using ListenerReadyHook = std::function<boost::asio::awaitable<void>(std::string host)>;
    void set_listener_ready_hook_for_test(ListenerReadyHook hook);
#endif

    // ---- Sign-out ----

    // Local before remote: the stored credentials are cleared before the
    // service is told; only a failed clearing fails.
    boost::asio::awaitable<std::expected<void, account::Problem>> handle_logout();
    // The platform ends every session of the account first; its refusal
    // changes nothing here. `features` is the other features' clean-up.
    boost::asio::awaitable<std::expected<void, account::Problem>> sign_out_everywhere(SignOutSteps features);

    // ---- Signed-in catalogue reads ----
    // Under the lock: the token of the session of that generation while it
    // is held with its gate open and its token unexpired.
    boost::asio::awaitable<std::optional<SessionToken>> session_token(std::uint64_t generation);
    // Under the lock: whether that session still stands (the same checks).
    boost::asio::awaitable<bool> session_still_current(std::uint64_t generation);

    // ---- A game's start under the session ----
    // Takes the lock and, while that session stands (the same checks), runs
    // `body` to its end still holding it, so that no sign-out or change of
    // the session falls in between; false when the session did not stand
    // and `body` was not run.
    boost::asio::awaitable<bool> while_usable(std::uint64_t generation,
                                              std::move_only_function<boost::asio::awaitable<void>()> body);

    // ---- The player's profile changed on the platform ----
    enum class PlayerRefresh : std::uint8_t { refreshed, name_refused, session_gone };
    // Under the lock: when the session of that generation still stands, its
    // display name and handle become the player's and the account is
    // published signed in; nothing changes otherwise. The session's player
    // id and gate are kept.
    boost::asio::awaitable<PlayerRefresh> refresh_player(std::uint64_t generation, account::Player player);

    // ---- The session as the release authorization sees it ----

    boost::asio::awaitable<std::optional<Lease>> lease(std::uint64_t generation) override;
    const SignInConfig& config() const override;
    Clock& clock() override;

    struct Impl;
    ~AuthService() override;
    explicit AuthService(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
    runtime::Watch<protocol::Response> account_;
    runtime::Watch<std::optional<std::string>> restoring_player_{std::nullopt};
};

}  // namespace vantor::auth
