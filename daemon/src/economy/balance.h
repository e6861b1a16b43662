#pragma once

// The player's Sparks balance as the platform answers it.

#include <cstdint>
#include <expected>

namespace vantor::json {
class Value;
}

namespace vantor::economy {

struct Balance {
    std::uint64_t amount = 0;
    std::uint64_t revision = 0;
};

struct UnreadableBalance {};

// Only the schema "vantor.economy.player-balance.v1" with whole amounts and
// revisions below 2^53.
std::expected<Balance, UnreadableBalance> parse_player_balance(const json::Value& value);

}  // namespace vantor::economy
