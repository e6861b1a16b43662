#pragma once

// A game bought through the payment provider's hosted checkout: the record
// of the purchase under way, the ownership check, the platform's purchase
// calls and the snapshot the desktop program is answered with.

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "economy/game_purchase_calls.h"
#include "environment/hosted_checkout.h"
#include "game_purchase/records.h"
#include "json/value.h"

namespace vantor::http {
class Client;
}

namespace vantor::game_sales {

using game_purchase::Problem;

// One per daemon: the owned games known for one player in one session,
// and the lock that lets one command run at a time.
struct GameSalesState {
    std::uint64_t generation = 0;
    std::optional<std::string> player_id;
    std::set<std::string, std::less<>> owned_games;
    bool busy = false;
};

struct SalesServices {
    std::shared_ptr<http::Client> client;
    std::string api_base;
    std::filesystem::path data_dir;
    environment::HostedCheckout checkout;
};

// A snapshot, and the checkout address that goes with it on `buy` and
// `resume` of a pending purchase.
struct Sale {
    game_purchase::Snapshot snapshot;
    std::optional<std::string> checkout_url;
};

// An error answer's status and "/error/code" as the purchase's problem.
Problem purchase_problem(std::uint16_t status, std::string_view code);

// The answer of one purchase call, read and checked: its body as JSON first
// whatever the status, then the purchase or the mapped problem.
std::expected<game_purchase::Purchase, Problem> read_purchase_call_answer(const economy::PurchaseCall& call,
                                                                          std::uint16_t status, std::string_view body,
                                                                          std::string_view game_id,
                                                                          const environment::HostedCheckout& checkout);

// One platform purchase call, without an idempotency key even for the create.
boost::asio::awaitable<std::expected<game_purchase::Purchase, Problem>> send_purchase_call(
    const economy::PurchaseCall& call, std::string_view access_token, std::string_view game_id,
    const SalesServices& services);

Sale snapshot_from_purchase(game_purchase::Snapshot base, game_purchase::Purchase answer,
                            const game_purchase::Action& action);

// The whole flow of one command, as the signed-in player.
boost::asio::awaitable<std::expected<Sale, Problem>> run_game_purchase(
    std::string_view player_id, std::string_view game_id, std::string_view access_token,
    const game_purchase::Action& action, const SalesServices& services, GameSalesState& state);

}  // namespace vantor::game_sales
