/*
 * Runs a caller's read with the player's access token and reports whether its result may be used.
 * A thin adapter passes the session questions on to the account service. The runner asks for the
 * session, then for its token, races the read against session end and token expiry, and asks about
 * the session once more. The generation taken at the start ties these steps to one session.
 */
#include "game_page/game_page.h"
#include "runtime/either.h"

namespace vantor::game_page {

namespace asio = boost::asio;

namespace {

class ServiceSessions final : public AccountSessions {
public:
    explicit ServiceSessions(std::shared_ptr<auth::AuthService> account) : account_(std::move(account)) {}
    asio::awaitable<std::optional<auth::CurrentSession>> current_session() override {
        return account_->current_session();
    }
    asio::awaitable<std::optional<auth::SessionToken>> session_token(std::uint64_t generation) override {
        return account_->session_token(generation);
    }
    asio::awaitable<bool> still_current(std::uint64_t generation) override {
        return account_->session_still_current(generation);
    }
    auth::Clock& clock() override { return account_->clock(); }

private:
    std::shared_ptr<auth::AuthService> account_;
};

}  // namespace

std::shared_ptr<AccountSessions> account_sessions(std::shared_ptr<auth::AuthService> account) {
    return std::make_shared<ServiceSessions>(std::move(account));
}

asio::awaitable<bool> run_with_player_session(AccountSessions& account, std::string_view player_id, TokenRead read) {
    auto session = co_await account.current_session();
    if (!session || session->user_id != player_id) co_return false;
    auto token = co_await account.session_token(session->generation);
    // A token that expires now is already spent.
    if (!token || token->valid_for <= std::chrono::steady_clock::duration::zero()) co_return false;
    auto& gate = session->ended;
    // The session may have ended while the token was awaited; the read is then never started.
    if (gate.has_changed() || session->gate.is_closed()) co_return false;

    // The gate first, then the read; the token's expiry bounds the wait,
    // whatever token the session holds by then.
    auto finished =
        co_await runtime::either(gate.changed(), read(token->token), account.clock().sleep(token->valid_for));
    // This copy of the token is emptied before the next await, whichever branch won.
    token->token.clear();
    // Index 1 is the read; 0 means the session ended, 2 that the token ran out. With 30 seconds
    // left, a read taking 31 ends as 2 and its outcome is dropped.
    if (finished.index() != 1 || gate.has_changed()) co_return false;
    co_return co_await account.still_current(session->generation);
}

}  // namespace vantor::game_page
