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

    // The same check for a game whose release the library holds: the
    // store's offer of another release is release_changed.
    virtual boost::asio::awaitable<std::expected<Offer, Problem>> authorize_held(
        std::string_view game_id, std::optional<std::string_view> release_id, const Installation& held,
        Session& session);
};

// The account service's sessions, with the store's release check.
std::shared_ptr<SessionSource> account_sessions(std::shared_ptr<auth::AuthService> account);

}  // namespace vantor::library
