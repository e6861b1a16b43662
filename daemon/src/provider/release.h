#pragma once

// Which release of a game this computer may receive: the store's release
// check.

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <variant>

#include "clock/session_clock.h"
#include "json/secret_text.h"
#include "library/release_check.h"

namespace vantor::auth {
struct SignInConfig;
}  // namespace vantor::auth

namespace vantor::provider {

struct ReleaseTimedOut {
    bool operator==(const ReleaseTimedOut&) const = default;
};
using ReleaseAnswer = std::variant<library::Offer, library::Problem, ReleaseTimedOut>;

// "platform" and "architecture" of the release request.
std::pair<std::string_view, std::string_view> platform_query(library::Platform platform);

// The problem of an answer other than 200, from its status and "/error/code".
library::Problem release_problem(std::uint16_t status, std::string_view body, library::Platform platform);

// One GET of the game's release for this platform (and the given release,
// if any); the offer, the problem, or timed out at the deadline. A game id
// that is not a simple id is refused before anything is sent.
boost::asio::awaitable<ReleaseAnswer> check_desktop_release(const auth::SignInConfig& config, std::string_view game_id,
                                                            std::string_view access_token, library::Platform platform,
                                                            std::optional<std::string_view> release_id,
                                                            auth::Clock& clock, auth::Instant deadline);

}  // namespace vantor::provider
