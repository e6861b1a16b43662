#pragma once

// The application settings of the fixture pages (ui/tests/fixture-dist):
// their context's identity, pages, content policy and access table.

#include "fixture_assets.h"
#include "framework/application.h"
#include "native/app_context.h"

namespace vantor::ui::test {

inline framework::AppConfig fixture_app_config() {
    static const AppContext context = app_context(fixture_assets());
    const auto& id = context.configuration.identity;
    return {{id.product_name, id.version, id.identifier},
            &context.assets,
            context.configuration.security.policy,
            &context.authority.table};
}

}  // namespace vantor::ui::test
