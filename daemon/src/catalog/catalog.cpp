#include "catalog/catalog.h"

namespace vantor::catalog {

platform::IoResult<PublicCatalog> PublicCatalog::create() { return PublicCatalog{}; }

boost::asio::awaitable<std::expected<protocol::Response, CatalogUnavailable>> handle_catalog_request(
    const protocol::Command&, const PublicCatalog&) {
    co_return std::unexpected(CatalogUnavailable{});
}

}  // namespace vantor::catalog
