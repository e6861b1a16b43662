#pragma once

// The `onboarding` command as the signed-in player: a birthday declared or
// the profile set up or renamed at the identity service, the profile and
// age band read back, and the account shown with the new name at once.

#include <boost/asio/awaitable.hpp>

#include <expected>
#include <memory>
#include <optional>
#include <utility>

#include "game_page/services.h"
#include "onboarding/records.h"

namespace vantor::auth {
class AuthService;
}

namespace vantor::onboarding {

struct OnboardingServices {
    game_page::StoreServices store;
    std::shared_ptr<auth::AuthService> account;
    // One command at a time across every connection: a second one is busy.
    std::shared_ptr<bool> running = std::make_shared<bool>(false);
};

using ProfileRead = std::pair<Profile, std::optional<AgeBand>>;

boost::asio::awaitable<std::expected<ProfileRead, Problem>> send_onboarding(const game_page::StoreServices& services,
                                                                            std::string_view access_token,
                                                                            const Action& action);

boost::asio::awaitable<std::expected<Snapshot, Problem>> handle_onboarding(
    const OnboardingServices& services, const protocol::command::Onboarding& command);

}  // namespace vantor::onboarding
