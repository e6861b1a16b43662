#pragma once

// The store's front page, signed in when a player is named and anonymous
// otherwise; its games refresh the library's titles and artwork.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "front_page/records.h"
#include "game_page/records.h"
#include "game_page/services.h"

namespace vantor::catalog {
class PublicCatalog;
}

namespace vantor::front_page {

inline constexpr std::size_t kFrontPageBodyLimit = 4194304;

using PageResult = std::expected<FrontPage, game_page::Problem>;
// Told the games of every page answered.
using LibraryRefresh = std::function<void(std::span<const catalog::Game>)>;

// One GET of the lineup, with the token when given: the answer's JSON.
boost::asio::awaitable<std::expected<json::Value, game_page::Problem>> send_front_page(
    http::Client& client, std::string_view url, std::optional<std::string_view> access_token);

// Sends the front page's read now, as `handle_front_page` will for the
// player signed in at this moment, kept `keep` for it.
boost::asio::awaitable<void> read_ahead_front_page(game_page::StoreServices services, std::chrono::milliseconds keep);

boost::asio::awaitable<PageResult> handle_front_page(const game_page::StoreServices& services,
                                                     const catalog::PublicCatalog& catalog,
                                                     const LibraryRefresh& library,
                                                     const protocol::command::FrontPage& command);

}  // namespace vantor::front_page
