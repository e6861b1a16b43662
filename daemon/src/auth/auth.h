#pragma once

// The daemon's one account session: who is signed in, the account snapshot
// that `account_watch` follows, and the session handed to the features that
// call the platform. Every change happens under one lock and is stamped with
// a generation, so that a flow overtaken by a newer one changes nothing.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "auth/records.h"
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

// What a signed-in feature gets: the player, the session's gate, its ended
// signal (true or closed once the session ends) and its generation.
struct CurrentSession {
    std::string user_id;
    host::SessionGate gate;
    runtime::Watch<bool>::Receiver ended;
    std::uint64_t generation = 0;
};

// The session's platform access token, copied for one signed-in read, and
// how long it stays valid from the moment it was copied.
struct SessionToken {
    json::SecretText token;
    std::chrono::steady_clock::duration valid_for{};
};

class AuthService : public std::enable_shared_from_this<AuthService> {
public:
    // The build's sign-in configuration and the session file of this data
    // directory; "unavailable" (as an error) when the HTTP client cannot be made.
    static platform::IoResult<std::shared_ptr<AuthService>> create(const std::filesystem::path& data_dir);
    static std::shared_ptr<AuthService> create_with(std::shared_ptr<const SignInConfig> config,
                                                    std::shared_ptr<const session_store::SecureSessionStore> store,
                                                    std::shared_ptr<Clock> clock);

    runtime::Watch<protocol::Response>& account() { return account_; }
    const Account& snapshot() const;
    // Whether a session is held (the snapshot's view, without the lock).
    bool signed_in() const;

    // The first call starts the service and its restore; later ones do nothing.
    boost::asio::awaitable<void> handle_account_watch();
    boost::asio::awaitable<std::optional<CurrentSession>> current_session();
    // Ends the session without touching the stored credentials.
    boost::asio::awaitable<void> stop();

    // ---- Signed-in catalogue reads ----
    // Under the lock: the token of the session of that generation while it
    // is held with its gate open and its token unexpired.
    boost::asio::awaitable<std::optional<SessionToken>> session_token(std::uint64_t generation);
    // Under the lock: whether that session still stands (the same checks).
    boost::asio::awaitable<bool> session_still_current(std::uint64_t generation);

    struct Impl;
    ~AuthService();
    explicit AuthService(std::unique_ptr<Impl> impl);

private:
    friend boost::asio::awaitable<void> run_restore(std::shared_ptr<AuthService>, runtime::Watch<bool>::Receiver,
                                                    std::uint64_t);
    std::unique_ptr<Impl> impl_;
    runtime::Watch<protocol::Response> account_;
};

}  // namespace vantor::auth
