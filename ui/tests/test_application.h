#pragma once

// One application per test program, on the fixture pages; each test opens
// its own windows. Asking the program to quit is always allowed.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "fixture_app.h"
#include "framework/application.h"

namespace vantor::ui::test {

inline framework::Application& test_application() {
    static std::unique_ptr<framework::Application> instance = [] {
        auto created = framework::Application::create(fixture_app_config());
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
