#include "catalog/catalog.h"

#include <gtest/gtest.h>

#include "tests/support/run_awaitable.h"

namespace vantor::catalog {
namespace {

TEST(Services, CatalogRequestsFail) {
    auto client = PublicCatalog::create().value();
    auto answer = testing::run_awaitable(handle_catalog_request(protocol::command::Catalog{}, client));
    EXPECT_FALSE(answer);
}

}  // namespace
}  // namespace vantor::catalog
