#pragma once

// The core a launched game's host runs on: status and contract are real,
// requests are decoded, and every known operation runs through execution and
// dispatch to its family; the matchmaking family is built, a family that is
// not there answers 503 "upstream_unavailable", counted in the status.

#include <memory>

#include "host/channel/router.h"
#include "host/core/execution.h"
#include "host/core/matchmaking.h"
#include "host/player_host.h"
#include "host/session_gate.h"

namespace vantor::host::core {

// The purchase screens a launch installs in its host; none: the purchase
// operations answer that presentation is unavailable.
struct PurchasePresenters {
    std::shared_ptr<CheckoutPresenter> checkout;
    std::shared_ptr<SparksPurchasePresenter> sparks_purchase;
};

// `services` reach the platform for the matchmaking family; without an
// executor those operations answer that the service is away.
std::shared_ptr<channel::Core> launch_core(SessionGate gate, GameBinding binding, MatchmakingServices services = {},
                                           PurchasePresenters presenters = {});

// The status record: interface version, lifecycle, matchmaking and replay
// state, and every operation's counters.
json::Value host_status(const HostState& host);

}  // namespace vantor::host::core
