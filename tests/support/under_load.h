#pragma once

// Whether the tests run beside busy loops (scripts/test --load, CI's loaded
// stage). A test that cannot keep what it checks there skips itself, saying
// why; it is not loosened.

#include <cstdlib>

namespace vantor::testing {

inline bool under_load() { return std::getenv("VANTOR_UNDER_LOAD") != nullptr; }

}  // namespace vantor::testing
