// The platform's answer to the balance read, any JSON: read only from an
// object of the balance schema, with an amount and a revision below 2^53.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "economy/balance.h"
#include "json/value.h"

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "player_balance_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto value = vantor::json::parse_tree(text);
    if (!value) return 0;
    const auto balance = vantor::economy::parse_player_balance(*value);
    if (!balance) return 0;
    const auto* schema = value->find("schema");
    check(schema && schema->kind() == vantor::json::Kind::string &&
              schema->as_string() == "vantor.economy.player-balance.v1",
          "read without the balance schema");
    check(balance->amount < (std::uint64_t{1} << 53) && balance->revision < (std::uint64_t{1} << 53),
          "a number at or past 2^53");
    return 0;
}
