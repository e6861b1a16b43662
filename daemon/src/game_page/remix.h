#pragma once

// A remix grant: the game's release asked for per platform in a fixed
// order, the first platform that has one deciding.

#include <boost/asio/awaitable.hpp>

#include <expected>
#include <string_view>

#include "game_page/answers.h"
#include "game_page/records.h"
#include "game_page/services.h"
#include "json/value.h"

namespace vantor::game_page {

boost::asio::awaitable<std::expected<json::Value, Problem>> send_remix(const StoreServices& services,
                                                                       std::string_view access_token,
                                                                       std::string_view game_id);

boost::asio::awaitable<std::expected<json::Value, Problem>> handle_remix(const StoreServices& services,
                                                                         const protocol::command::Remix& command);

}  // namespace vantor::game_page
