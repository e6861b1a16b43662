#pragma once

// The platform records a game gets as the platform's messages, re-encoded
// with unknown fields dropped: player_data_read, the player's saved document
// for this game checked against itself (length, digest, revision and time
// rules), and owner_inventory_page.

#include <string_view>

#include "host/core/execution.h"
#include "host/core/upstream.h"

namespace vantor::host::core {

Outcome player_data_read(HostState& host, const json::Value& request, const RawExecutor& read);
// One page of the player's inventory of this game, checked against the
// host's game and the request's floor, handed on re-encoded.
Outcome owner_inventory_page(HostState& host, const json::Value& request, const RawExecutor& read);

// The record's JSON form {exists, revision, data, bytes, sha256, updatedAt}.
bool check_player_data_json(const json::Value& record);

}  // namespace vantor::host::core
