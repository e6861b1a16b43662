#pragma once

// The two things a running game may put in front of the player through the
// social service: a permission prompt and a party sheet. One of each at a
// time, each in a slot behind a lock of its own that is held only to look
// at or replace the slot, never across a wait.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/records.h"
#include "runtime/watch.h"
#include "social/records.h"
#include "social/wire.h"

namespace vantor::social {

// Published once, then dropped: a receiver that finds the channel closed
// with nothing in it was never answered.
template <typename T>
using OneAnswer = runtime::Watch<std::optional<T>>;

struct PendingConsent {
    std::string player_id{};
    std::string request_id{};
    wire::GameIdentity identity{};
    std::string game_name{};
    std::vector<std::string> requested{};
    // Still to decide, from the build's permission record; empty until read.
    std::vector<PermissionCopy> undecided{};
    std::uint64_t revision = 0;
    std::unique_ptr<OneAnswer<host::ConsentOutcome>> waiter{};
    bool microphone_only = false;
};

struct PendingPresentation {
    std::string player_id{};
    std::string request_id{};
    std::unique_ptr<OneAnswer<bool>> waiter{};
};

struct PromptSlots {
    std::mutex consent_lock{};
    std::optional<PendingConsent> consent{};
    std::mutex presentation_lock{};
    std::optional<PendingPresentation> presentation{};
};

}  // namespace vantor::social
