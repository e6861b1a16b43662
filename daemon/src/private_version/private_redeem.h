#pragma once

// A private-test invitation redeemed as the signed-in player, and the
// version it opens checked before anyone sees it. Nothing is kept.

#include <boost/asio/awaitable.hpp>

#include <expected>
#include <string_view>

#include "environment/build.h"
#include "game_page/services.h"
#include "json/date_time.h"
#include "json/secret_text.h"
#include "private_version/records.h"

namespace vantor::server {
class Dispatcher;
}

namespace vantor::private_version {

using RedeemResult = std::expected<private_version::Snapshot, private_version::Problem>;

// A 200 answer's version, checked for `environment` (the build's, when the
// command is handled) at `now`.
RedeemResult read_redeemed(std::string_view body, std::string_view player_id, environment::Environment environment,
                           const json::DateTime& now);

// The invitation goes only into the request's body, which is wiped after.
// The answer is checked for `environment`.
boost::asio::awaitable<RedeemResult> send_private_version(
    const game_page::StoreServices& services, std::string_view access_token, std::string_view player_id,
    const json::SecretText& invitation, environment::Environment environment = environment::kBuildEnvironment);

boost::asio::awaitable<RedeemResult> handle_private_versions(const game_page::StoreServices& services,
                                                             std::string_view player_id,
                                                             const json::SecretText& invitation);

void register_handlers(server::Dispatcher& dispatcher, game_page::StoreServices services);

}  // namespace vantor::private_version
