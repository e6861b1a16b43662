#pragma once

// The public catalogue client. This daemon has no platform connection for it
// yet, so every request fails.

#include <boost/asio/awaitable.hpp>

#include <expected>

#include "platform/io_error.h"
#include "protocol/command.h"
#include "protocol/response.h"

namespace vantor::catalog {

class PublicCatalog {
public:
    static platform::IoResult<PublicCatalog> create();
};

// The catalogue family's handler; an error makes the dispatcher answer
// `rejected` "catalog_unavailable".
struct CatalogUnavailable {};
boost::asio::awaitable<std::expected<protocol::Response, CatalogUnavailable>> handle_catalog_request(
    const protocol::Command& command, const PublicCatalog& catalog);

}  // namespace vantor::catalog
