#pragma once

// store_items_page: one page of the store items the platform offers for the
// game, its request checked before the call and the page checked to be this
// game's before it is handed on unchanged.

#include "host/core/execution.h"
#include "host/core/upstream.h"

namespace vantor::host::core {

Outcome store_items_page(HostState& host, const json::Value& request, const UpstreamExecutor& execute);

}  // namespace vantor::host::core
