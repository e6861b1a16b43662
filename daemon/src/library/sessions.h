#pragma once

// What the library's commands need of the account: the signed-in session,
// whether it still stands, and the release that session may install.

#include <boost/asio/awaitable.hpp>

#include <expected>
#include <memory>
#include <optional>
#include <string_view>

#include "auth/auth.h"
#include "library/release_records.h"

namespace vantor::library {

using Session = auth::CurrentSession;

class SessionSource {
public:
    virtual ~SessionSource() = default;
    // The signed-in session while its gate is open; none otherwise.
    virtual boost::asio::awaitable<std::optional<Session>> current_session() = 0;
    // Under the session lock: still that session, its gate open and its
    // token not run out.
    virtual boost::asio::awaitable<bool> still_current(const Session& session) = 0;
    // The release of the game (the private release, when given) that this
    // computer may install for the session, checked.
    virtual boost::asio::awaitable<std::expected<Offer, Problem>> authorize(std::string_view game_id,
                                                                            std::optional<std::string_view> release_id,
                                                                            Session& session) = 0;
    // The same for a game whose recorded receipt is `known` (none: no
    // receipt): an offer other than it is release_changed. A source that
    // keeps no receipts answers as authorize does.
    virtual boost::asio::awaitable<std::expected<Offer, Problem>> authorize_known(
        std::string_view game_id, std::optional<std::string_view> release_id,
        [[maybe_unused]] const Installation* known, Session& session) {
        co_return co_await authorize(game_id, release_id, session);
    }
};

// The account service's sessions, with the store's release check.
std::shared_ptr<SessionSource> account_sessions(std::shared_ptr<auth::AuthService> account);

}  // namespace vantor::library
