#pragma once

#include <cstdlib>
#include <memory>

#include "tests/support/platform_standin.h"

namespace vantor::testing {

// One stand-in for the whole process, its endpoints published in
// VANTOR_PLATFORM_ENDPOINTS for what the process starts. Dropped at exit,
// after whatever was made after it, and its folder with it.
inline PlatformStandIn& process_standin() {
    static std::unique_ptr<PlatformStandIn> instance = [] {
        auto made = std::make_unique<PlatformStandIn>();
        ::setenv("VANTOR_PLATFORM_ENDPOINTS", made->endpoints_file().c_str(), 1);
        return made;
    }();
    return *instance;
}

}  // namespace vantor::testing
