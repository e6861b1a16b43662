#pragma once

// Purchase screens for test builds, which have no screen of their own for a
// game's Sparks purchase: when VANTOR_TEST_PURCHASE_PRESENTERS names a file,
// every launched host gets a checkout and a Sparks purchase presenter that
// accept every quote and acknowledgement (on the desktop surface) and append
// one line per call to that file. Release builds install none.

#include "host/core/launch_core.h"

namespace vantor::game {

host::core::PurchasePresenters stand_in_presenters();

}  // namespace vantor::game
