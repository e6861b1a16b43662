#include "economy/balance.h"

#include <optional>

#include "json/value.h"

namespace vantor::economy {

namespace {

constexpr std::uint64_t kSafeLimit = std::uint64_t{1} << 53;

std::optional<std::uint64_t> safe_integer(const json::Value* value) {
    if (!value || value->kind() != json::Kind::number) return std::nullopt;
    const auto& number = value->as_number();
    if (number.cls != json::NumberClass::unsigned_integer || number.u >= kSafeLimit) return std::nullopt;
    return number.u;
}

}  // namespace

std::expected<Balance, UnreadableBalance> parse_player_balance(const json::Value& value) {
    if (value.kind() != json::Kind::object) return std::unexpected(UnreadableBalance{});
    const json::Value* schema = value.find("schema");
    if (!schema || schema->kind() != json::Kind::string || schema->as_string() != "vantor.economy.player-balance.v1")
        return std::unexpected(UnreadableBalance{});
    auto amount = safe_integer(value.find("amount"));
    auto revision = safe_integer(value.find("revision"));
    if (!amount || !revision) return std::unexpected(UnreadableBalance{});
    return Balance{*amount, *revision};
}

}  // namespace vantor::economy
