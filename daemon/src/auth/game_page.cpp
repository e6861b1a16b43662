/*
 * Runs one read with a player's token and answers true only if the read finished while that
 * player's session stayed current. The session is fetched first, its generation then selects the
 * token, and the same generation is checked once more at the end. An adapter over AuthService
 * supplies these steps, so the function itself needs only the AccountSessions interface.
 */
#include "auth/game_page.h"
#include "runtime/either.h"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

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

private:
    std::shared_ptr<auth::AuthService> account_;
};

// The error code is redirected, so a cancelled timer ends the wait without an exception.
asio::awaitable<void> wait_for(std::chrono::steady_clock::duration duration) {
    asio::steady_timer timer(co_await asio::this_coro::executor, duration);
    boost::system::error_code ec;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
}

}  // namespace

std::shared_ptr<AccountSessions> account_sessions(std::shared_ptr<auth::AuthService> account) {
    return std::make_shared<ServiceSessions>(std::move(account));
}

asio::awaitable<bool> run_with_player_session(AccountSessions& account, std::string_view player_id, TokenRead read) {
    auto session = co_await account.current_session();
    // A session of another player counts as no session.
    if (!session || session->user_id != player_id) co_return false;
    auto token = co_await account.session_token(session->generation);
    if (!token) co_return false;
    auto& gate = session->ended;
    // The session may have ended while the token was being fetched; the read must not start then.
    if (gate.has_changed() || session->gate.is_closed()) co_return false;

    // The gate first, then the read; the token's expiry bounds the wait.
    auto finished = co_await runtime::either(gate.changed(), read(token->token), wait_for(token->valid_for));
    token->token.clear();
    // Index 1 is the read, 0 a change of the gate, 2 the token running out. The gate is asked
    // again because it may have changed just as the read finished.
    if (finished.index() != 1 || gate.has_changed()) co_return false;
    co_return co_await account.still_current(session->generation);
}

}  // namespace vantor::game_page
