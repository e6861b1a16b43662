#pragma once

// The `settings` command as the signed-in player: the identity preferences
// (language and content region, guarded by their version) and the idea
// e-mail setting (read, then written guarded by the record's revision).

#include <boost/asio/awaitable.hpp>

#include <expected>

#include "game_page/services.h"
#include "settings/records.h"

namespace vantor::settings {

boost::asio::awaitable<std::expected<Reply, Problem>> send_preferences(const game_page::StoreServices& services,
                                                                       std::string_view access_token,
                                                                       const protocol::command::Settings& command);

boost::asio::awaitable<std::expected<Reply, Problem>> handle_settings(const game_page::StoreServices& services,
                                                                      const protocol::command::Settings& command);

}  // namespace vantor::settings
