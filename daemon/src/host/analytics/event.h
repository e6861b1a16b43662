#pragma once

// One element of a game's analytics batch as the platform's event message.

#include "json/value.h"

namespace vantor::platform::v1 {
class AnalyticsIngestEvent;
}

namespace vantor::host::analytics {

// False when the element is refused; `out` is then partly filled and to be
// dropped (and wiped) by the caller.
bool build_event(const json::Value& element, platform::v1::AnalyticsIngestEvent& out);

}  // namespace vantor::host::analytics
