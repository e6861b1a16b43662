#include "catalog/catalog.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

namespace vantor::catalog {
namespace {

namespace asio = boost::asio;

template <typename T>
T run(asio::awaitable<T> work) {
    asio::io_context io;
    auto future = asio::co_spawn(io, std::move(work), asio::use_future);
    io.run();
    return future.get();
}

TEST(Services, CatalogRequestsFail) {
    auto client = PublicCatalog::create().value();
    auto answer = run(handle_catalog_request(protocol::command::Catalog{}, client));
    EXPECT_FALSE(answer);
}

}  // namespace
}  // namespace vantor::catalog
