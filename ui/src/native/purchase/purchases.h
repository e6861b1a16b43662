#pragma once

// The purchase confirmation window and its record.

#include "native/purchase/state.h"
