/*
 * Asks the store for a release on behalf of one session and returns the offer only if that session
 * lasted throughout. The request is checked before any token is leased, the store's answer is
 * checked against the same request, and a second lease confirms the session at the end. The views,
 * pointer and references passed in must stay valid until the coroutine finishes.
 */
#include "auth/release.h"

#include "auth/auth.h"
#include "provider/release.h"
#include "runtime/race.h"

namespace vantor::auth {

namespace asio = boost::asio;
using library::Problem;

namespace {

library::ClientTarget target_of(library::Platform platform) {
    switch (platform) {
    case library::Platform::macos_arm64: return library::ClientTarget::macos_arm64;
    case library::Platform::macos_amd64: return library::ClientTarget::macos_amd64;
    // Leaves the switch for the final return, so a platform added without its own case would also
    // come out as windows_amd64.
    case library::Platform::windows_amd64: break;
    }
    return library::ClientTarget::windows_amd64;
}

}  // namespace

asio::awaitable<std::expected<library::Offer, Problem>> session_for_player(
    std::string_view game_id, std::optional<std::string_view> release_id, const library::Installation* known,
    library::Platform platform, SessionAccess& service, CurrentSession& current) {
    const library::ReleaseRequest request{game_id, release_id, known};
    if (auto problem = library::check_release_request(request)) co_return std::unexpected(*problem);

    auto lease = co_await service.lease(current.generation);
    if (!lease || current.ended.has_changed()) co_return std::unexpected(Problem::sign_in_required);

    std::optional<std::string_view> ask = release_id;
    // Without an explicit release, the one named by an acquired installation is asked for. The
    // request keeps the caller's original choice, and the offer is judged by that.
    if (!ask && known) {
        if (const auto* receipt = std::get_if<library::Installation::Acquired>(&known->form)) ask = receipt->release_id;
    }
    auto checked = co_await runtime::race_cancel(
        current.ended, provider::check_desktop_release(service.config(), game_id, lease->account_token.view(), platform,
                                                       ask, service.clock(), lease->expires_at));
    // No value means the session ended first. A timeout counts the same, since the deadline given
    // was the token's expiry.
    if (!checked || std::holds_alternative<provider::ReleaseTimedOut>(*checked))
        co_return std::unexpected(Problem::sign_in_required);
    if (const auto* problem = std::get_if<Problem>(&*checked)) co_return std::unexpected(*problem);
    auto offer = std::get<library::Offer>(std::move(*checked));
    // An offer is not passed on until it fits the request and this computer's target.
    if (auto problem = library::accept_release(request, offer, target_of(platform)))
        co_return std::unexpected(*problem);

    // The session may have ended or changed hands while the store answered.
    if (const auto awaited = co_await service.lease(current.generation); !awaited)
        co_return std::unexpected(Problem::sign_in_required);
    co_return offer;
}

}  // namespace vantor::auth
