/*
 * Returns the commit defined at compile time, or forty zeros when none is.
 */
#include "environment/build.h"

#ifndef VANTOR_SOURCE_COMMIT
#define VANTOR_SOURCE_COMMIT "0000000000000000000000000000000000000000"
#endif

namespace vantor::environment {

std::string_view source_commit() noexcept { return VANTOR_SOURCE_COMMIT; }

}  // namespace vantor::environment
