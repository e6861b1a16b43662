#pragma once

// The store's release check authorized for the library against the
// signed-in session that the library's command started under.

#include <boost/asio/awaitable.hpp>

#include <expected>
#include <optional>
#include <string_view>

#include "auth/session_access.h"
#include "library/release_check.h"

namespace vantor::auth {
struct CurrentSession;
}  // namespace vantor::auth

namespace vantor::auth {

// The release of game_id this computer may install for the session the
// caller holds (`current`), checked at the store and against the offer's
// scope. Any change of the session on the way gives sign_in_required.
boost::asio::awaitable<std::expected<library::Offer, library::Problem>> session_for_player(
    std::string_view game_id, std::optional<std::string_view> release_id, const library::Installation* known,
    library::Platform platform, SessionAccess& service, CurrentSession& current);

}  // namespace vantor::auth
