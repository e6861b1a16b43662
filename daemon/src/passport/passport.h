#pragma once

// The player's passport, one page of owned items at a time.

#include <boost/asio/awaitable.hpp>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "game_page/services.h"
#include "passport/records.h"

namespace vantor::passport {

using PageResult = std::expected<Page, Problem>;

inline constexpr std::size_t kCursorLimit = 2048;

// A 200 answer's page: "items" read one by one (refused ones left out),
// "nextCursor" absent, null or 1 to 2,048 bytes.
PageResult read_passport_page(std::string_view body, std::string_view player_id);

boost::asio::awaitable<PageResult> send_passport(const game_page::StoreServices& services,
                                                 std::string_view access_token, std::string_view player_id,
                                                 const std::optional<std::string>& cursor);

// The cursor checked before anything is asked, then the page as the player.
boost::asio::awaitable<PageResult> handle_passport(const game_page::StoreServices& services,
                                                   const protocol::command::Passport& command);

}  // namespace vantor::passport
