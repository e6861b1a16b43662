#pragma once

// The player's Sparks balance for the in-game checkout.

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <string_view>

namespace vantor::auth {
struct SignInConfig;
}

namespace vantor::items {

enum class BalanceFailure : std::uint8_t {
    no_usable_answer,  // no answer, a refused one, or a status outside 2xx
    unusable_body,     // not JSON, or not a balance
    request_not_built,
};

boost::asio::awaitable<std::expected<std::uint64_t, BalanceFailure>> read_balance(std::string_view access_token,
                                                                                  const auth::SignInConfig& config);

}  // namespace vantor::items
