#pragma once

// The player's answers to the shown prompt: confirm, cancel or dismiss (a
// decline first while it is undecided), and the re-check against the
// platform. A decision is journalled before the platform hears it.

#include <boost/asio/awaitable.hpp>

#include <expected>
#include <functional>
#include <optional>
#include <string_view>

#include "game_checkout/checkout.h"

namespace vantor::game_checkout {

// Whether that player's account session stands now.
using SessionLive = std::function<boost::asio::awaitable<bool>(std::string_view player_id)>;

boost::asio::awaitable<std::expected<Snapshot, Problem>> handle_game_checkout(CheckoutStore& store,
                                                                              const SessionLive& live,
                                                                              std::string_view player_id,
                                                                              const Action& action);

boost::asio::awaitable<std::expected<void, Problem>> answer_prompt(CheckoutStore& store, const SessionLive& live,
                                                                   std::optional<std::uint64_t> expected_version,
                                                                   std::string_view player_id,
                                                                   std::string_view prompt_id, bool decline);
boost::asio::awaitable<std::expected<void, Problem>> dismiss_prompt(CheckoutStore& store, const SessionLive& live,
                                                                    std::string_view player_id,
                                                                    std::string_view prompt_id);
boost::asio::awaitable<GatewayResult> submit_decision(CheckoutStore& store, std::string_view player_id,
                                                      CheckoutGateway& gateway, const consent::Decision& decision);

}  // namespace vantor::game_checkout
