#pragma once

// player_data_read: the player's saved document for this game, checked
// against itself (length, digest, revision and time rules) and handed to the
// game as the platform's message re-encoded, unknown fields dropped.

#include <string_view>

#include "host/core/execution.h"
#include "host/core/upstream.h"

namespace vantor::host::core {

Outcome player_data_read(HostState& host, const json::Value& request, const RawExecutor& read);

// The record's JSON form {exists, revision, data, bytes, sha256, updatedAt}.
bool check_player_data_json(const json::Value& record);

}  // namespace vantor::host::core
