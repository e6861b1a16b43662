#pragma once

// A remix grant: the game's release asked for per platform in a fixed
// order, the first platform that has one deciding.

#include <boost/asio/awaitable.hpp>

#include <expected>
#include <string_view>

#include "game_page/records.h"
#include "game_page/services.h"
#include "json/value.h"

namespace vantor::game_page {

inline constexpr std::size_t kRemixPromptLimit = 16000;

// A 200 answer for `platform`: the remix source, or the artifact delivery
// with its digest (without "sha256:") and size.
std::expected<json::Value, Problem> read_remix_grant(const json::Value& answer, std::string_view game_id,
                                                     std::string_view platform);

boost::asio::awaitable<std::expected<json::Value, Problem>> send_remix(const StoreServices& services,
                                                                       std::string_view access_token,
                                                                       std::string_view game_id);

boost::asio::awaitable<std::expected<json::Value, Problem>> handle_remix(const StoreServices& services,
                                                                         const protocol::command::Remix& command);

}  // namespace vantor::game_page
