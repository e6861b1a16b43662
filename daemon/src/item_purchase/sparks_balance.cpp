/*
 * Asks the platform for the player's balance and returns the amount, or a BalanceFailure that
 * tells which stage failed. The token and the config are not copied on entry, so the caller keeps
 * both alive until the coroutine ends.
 */
#include "item_purchase/sparks_balance.h"

#include <sodium.h>

#include <string>

#include "auth/sign_in_config.h"
#include "economy/balance.h"
#include "json/value.h"
#include "provider/provider.h"

namespace vantor::items {

boost::asio::awaitable<std::expected<std::uint64_t, BalanceFailure>> read_balance(std::string_view access_token,
                                                                                  const auth::SignInConfig& config) {
    std::string bearer = "Bearer ";
    bearer += access_token;
    auto request = http::RequestBuilder("GET", config.api_origin + "/v1/economy/me/balance")
                       .header("Authorization", bearer)
                       .header("Accept", "application/json")
                       .header("Cache-Control", "no-store")
                       .build();
    // Clears this buffer before the first return and before the coroutine suspends, so it does not
    // hold the token during the call.
    sodium_memzero(bearer.data(), bearer.size());
    if (!request) co_return std::unexpected(BalanceFailure::request_not_built);
    auto answer = co_await provider::send_with_retry(*request, *config.client);
    if (!answer || answer->status < 200 || answer->status > 299)
        co_return std::unexpected(BalanceFailure::no_usable_answer);
    std::string_view text(reinterpret_cast<const char*>(answer->body.data()), answer->body.size());
    auto value = json::parse_tree(text);
    if (!value) co_return std::unexpected(BalanceFailure::unusable_body);
    // Valid JSON is not enough: a tree that is not a balance fails here, with the same
    // unusable_body.
    auto balance = economy::parse_player_balance(*value);
    if (!balance) co_return std::unexpected(BalanceFailure::unusable_body);
    co_return balance->amount;
}

}  // namespace vantor::items
