#pragma once

// One application per test program, on the fixture pages; each test opens
// its own windows. Asking the program to quit is always allowed.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "fixture_assets.h"
#include "framework/application.h"
#include "native/app_context.h"

namespace vantor::ui::test {

inline framework::Application& test_application() {
    static std::unique_ptr<framework::Application> instance = [] {
        static const AppContext context = app_context(fixture_assets());
        const auto& id = context.configuration.identity;
        auto created = framework::Application::create({{id.product_name, id.version, id.identifier},
                                                       &context.assets,
                                                       context.configuration.security.policy,
                                                       &context.authority.table});
        if (!created) {
            ADD_FAILURE() << created.error();
            std::abort();
        }
        (*created)->set_exit_handler([] { return true; });
        return std::move(*created);
    }();
    return *instance;
}

}  // namespace vantor::ui::test
