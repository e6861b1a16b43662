#pragma once

// A platform read made as the signed-in player: made with the session's
// access token only while that very session stands, before, during and
// after the read. Whenever it cannot be used the caller makes the anonymous
// read instead.

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "auth/auth.h"
#include "clock/session_clock.h"
#include "json/secret_text.h"

namespace vantor::game_page {

// What a signed-in read needs of the account session.
class AccountSessions {
public:
    virtual ~AccountSessions() = default;
    // A snapshot of the active session, or none.
    virtual boost::asio::awaitable<std::optional<auth::CurrentSession>> current_session() = 0;
    // Under the account lock: the token of the session of that generation.
    virtual boost::asio::awaitable<std::optional<auth::SessionToken>> session_token(std::uint64_t generation) = 0;
    // Under the account lock: that session still stands, its token unexpired.
    virtual boost::asio::awaitable<bool> still_current(std::uint64_t generation) = 0;
    // The clock the token's expiry is kept on.
    virtual auth::Clock& clock() = 0;
};

// The daemon's account service.
std::shared_ptr<AccountSessions> account_sessions(std::shared_ptr<auth::AuthService> account);

// Runs `read` with a copy of the token; true when its outcome stands, false
// when there was no usable session (the read then was not made, or was
// dropped, or its outcome discarded).
using TokenRead = std::function<boost::asio::awaitable<void>(const json::SecretText& token)>;
boost::asio::awaitable<bool> run_with_player_session(AccountSessions& account, std::string_view player_id,
                                                     TokenRead read);

// The read's own outcome, or none when there was no usable session.
template <typename T, typename Read>
boost::asio::awaitable<std::optional<T>> with_player_session(AccountSessions& account, std::string_view player_id,
                                                             Read read) {
    std::optional<T> outcome;
    const bool stands = co_await run_with_player_session(
        account, player_id, [&outcome, &read](const json::SecretText& token) -> boost::asio::awaitable<void> {
            outcome.emplace(co_await read(token));
        });
    if (!stands) outcome.reset();
    co_return outcome;
}

}  // namespace vantor::game_page
