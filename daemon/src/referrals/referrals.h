#pragma once

// The `referrals` command as the signed-in player: an e-mail invitation
// when asked, then the referral progress.

#include <boost/asio/awaitable.hpp>

#include <expected>
#include <optional>
#include <string>

#include "game_page/services.h"
#include "referrals/records.h"

namespace vantor::referrals {

struct ReferralServices {
    game_page::StoreServices store;
    std::string site_base;  // the web site's origin
};

// `address` is the checked, trimmed address of an invitation.
boost::asio::awaitable<std::expected<Snapshot, Problem>> send_referrals(const ReferralServices& services,
                                                                        std::string_view access_token,
                                                                        std::string_view player_id,
                                                                        std::optional<std::string> address);

boost::asio::awaitable<std::expected<Snapshot, Problem>> handle_referrals(const ReferralServices& services,
                                                                          const protocol::command::Referrals& command);

}  // namespace vantor::referrals
