#pragma once

// The catalogue commands: catalog, artwork, game_detail, ideas,
// game_comments, game_updates, store_items and passport_artwork. Every
// failure of a read is answered with `rejected` "catalog_unavailable"; the
// error itself goes no further.

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <memory>

#include "catalog/records.h"
#include "platform/io_error.h"
#include "protocol/command.h"
#include "protocol/response.h"

namespace vantor::server {
class Dispatcher;
}

namespace vantor::game_page {
class AccountSessions;
}

namespace vantor::catalog {

class PublicCatalog;

// What the library is told of fresh catalogue titles and artwork.
struct LibraryRefresh {
    std::function<void(const Page&)> page;
    std::function<void(const Game&)> game;
};

// One command's answer (version 16), or the read's error.
boost::asio::awaitable<platform::IoResult<protocol::Response>> handle_catalog_request(
    const protocol::Command& command, const PublicCatalog& catalog, game_page::AccountSessions& account,
    const LibraryRefresh& library);

// The handler's answer with its error turned into the rejection.
boost::asio::awaitable<protocol::Response> race_catalog_request(const protocol::Command& command,
                                                                const PublicCatalog& catalog,
                                                                game_page::AccountSessions& account,
                                                                const LibraryRefresh& library);

void register_handlers(server::Dispatcher& dispatcher, const PublicCatalog& catalog,
                       std::shared_ptr<game_page::AccountSessions> account, LibraryRefresh library);

}  // namespace vantor::catalog
