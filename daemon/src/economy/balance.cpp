/*
 * Turns a parsed JSON answer into a Sparks balance in three steps: kind and schema, then the
 * fields through the record codec, then the number bounds. A failure at any step gives the same
 * empty error.
 */
#include "economy/balance.h"

#include "json/value.h"

namespace vantor::economy {

namespace {
// An exclusive bound: 9007199254740991 passes, 9007199254740992 does not. Below it a double holds
// every integer exactly.
constexpr std::uint64_t kSafeLimit = std::uint64_t{1} << 53;
}  // namespace

std::expected<sparks::Balance, UnreadableBalance> parse_player_balance(const json::Value& value) {
    if (value.kind() != json::Kind::object) return std::unexpected(UnreadableBalance{});
    const json::Value* schema = value.find("schema");
    if (!schema || schema->kind() != json::Kind::string || schema->as_string() != "vantor.economy.player-balance.v1")
        return std::unexpected(UnreadableBalance{});
    auto balance = json::read_borrowed<sparks::Balance>(value, json::kHostWireReading);
    if (!balance || balance->amount >= kSafeLimit || balance->revision >= kSafeLimit)
        return std::unexpected(UnreadableBalance{});
    return *balance;
}

}  // namespace vantor::economy
