#pragma once

// The party group of a game's operations, once the dispatch found the
// party adapter: the snapshot read and the two data writes through the
// platform, each answered with the party as it stands, and the party
// screens through the presenter the daemon installed.

#include <optional>
#include <string_view>

#include "host/core/execution.h"
#include "host/core/upstream.h"
#include "host/party/operations.h"

namespace vantor::host::core {

// What shows a party screen to the player. Blocks the serving thread until
// the screen is confirmed shown, refused or its own deadline passes; none
// when the presentation could not be run at all.
class PartyPresenter {
public:
    virtual ~PartyPresenter() = default;
    virtual std::optional<bool> present(const GameBinding& identity, const party::PartyUiRequest& request) = 0;
};

bool is_party_operation(std::string_view name);

// party_snapshot, party_set_data, party_set_member_data and
// present_party_ui; the first three go through `execute`.
Outcome run_party_operation(HostState& host, std::string_view name, const json::Value& request,
                            std::optional<std::string_view> idempotency_key, const UpstreamExecutor& execute);

}  // namespace vantor::host::core
