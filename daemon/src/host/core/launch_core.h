#pragma once

// The core a launched game's host runs on: status and contract are real,
// requests are decoded, and every known operation runs through execution and
// dispatch to its family; the matchmaking family is built, a family that is
// not there answers 503 "upstream_unavailable", counted in the status.

#include <expected>
#include <memory>
#include <optional>

#include "host/channel/router.h"
#include "host/core/execution.h"
#include "host/core/matchmaking.h"
#include "host/player_host.h"
#include "host/session_gate.h"

namespace vantor::host::channels {
class EventLog;
}

namespace vantor::host::core {

// The purchase screens a launch installs in its host; none: the purchase
// operations answer that presentation is unavailable.
struct PurchasePresenters {
    std::shared_ptr<CheckoutPresenter> checkout;
    std::shared_ptr<SparksPurchasePresenter> sparks_purchase;
};

// What a launch hands its game's host: the bootstrap object built from its
// receipt, the version the game declares (none: get_session stays offered)
// and where its channel events go.
struct HandOff {
    json::Value bootstrap;
    std::optional<ReleaseVersion> declared_version{};
    // The host's feed of channel events, which the game's event stream
    // reads; none: the host keeps its own.
    std::shared_ptr<channels::EventLog> channel_events{};
};

// `services` reach the platform for the matchmaking family; without an
// executor those operations answer that the service is away. The host knows
// the game's identity alone; a session that has already ended gets a host
// that answers it so.
std::shared_ptr<channel::Core> launch_core(SessionGate gate, GameBinding binding, MatchmakingServices services = {},
                                           PurchasePresenters presenters = {});

// The core of a launched game from its whole hand-off; refused as the host
// refuses the bootstrap object.
std::expected<std::shared_ptr<channel::Core>, NewHostError> launched_core(HandOff hand_off, SessionGate gate,
                                                                          GameBinding binding,
                                                                          MatchmakingServices services = {},
                                                                          PurchasePresenters presenters = {});

// The status record: interface version, lifecycle, matchmaking and replay
// state, and every operation's counters.
json::Value host_status(const HostState& host);

}  // namespace vantor::host::core
