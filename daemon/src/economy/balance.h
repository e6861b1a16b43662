#pragma once

// The player's Sparks balance as the platform answers it.

#include <expected>

#include "sparks/records.h"

namespace vantor::json {
class Value;
}

namespace vantor::economy {

struct UnreadableBalance {};

// Only the schema "vantor.economy.player-balance.v1", read as a balance
// whose amount and revision are below 2^53.
std::expected<sparks::Balance, UnreadableBalance> parse_player_balance(const json::Value& value);

}  // namespace vantor::economy
