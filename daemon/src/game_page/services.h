#pragma once

// What the signed-in store commands share: the account session, the
// platform client and its address, and the frame every such call runs in.

#include <boost/asio/awaitable.hpp>

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "game_page/game_page.h"

namespace vantor::http {
class Client;
}

namespace vantor::game_page {

struct StoreServices {
    std::shared_ptr<AccountSessions> account;
    std::shared_ptr<http::Client> client;
    std::string api_base;
};

// The request's own outcome while the named player's session stands
// throughout; `sign_in` whenever it does not.
template <typename T, typename P, typename Request>
boost::asio::awaitable<std::expected<T, P>> require_player_session(AccountSessions& account, std::string_view player_id,
                                                                   P sign_in, Request request) {
    auto outcome = co_await with_player_session<std::expected<T, P>>(account, player_id, std::move(request));
    if (!outcome) co_return std::unexpected(sign_in);
    co_return std::move(*outcome);
}

}  // namespace vantor::game_page
