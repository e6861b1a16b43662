#pragma once

// A game bought through the payment provider's hosted checkout: the two
// platform calls (create a purchase for a game, look one up) and the checks
// of the purchase the platform answers with. Pure.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "environment/hosted_checkout.h"
#include "game_purchase/records.h"
#include "json/value.h"

namespace vantor::economy {

struct PurchaseCreate {
    std::string game_id;
};
struct PurchaseLookup {
    std::string purchase_id;
};
using PurchaseCall = std::variant<PurchaseCreate, PurchaseLookup>;

struct BuiltPurchaseCall {
    std::string path;
    std::string_view method;  // "POST" or "GET"
    bool operator==(const BuiltPurchaseCall&) const = default;
};

// 1 to 128 bytes of identifier characters: a game id of the store.
bool is_store_game_id(std::string_view text);

// The call's path and method, or none when its id breaks its rule. A game
// id's ":" is written "%3A", and nothing else is escaped.
std::optional<BuiltPurchaseCall> build_purchase_call(const PurchaseCall& call);

// The answer, read from a copy, as a purchase of the expected game and id;
// a settled purchase loses its checkout address.
std::optional<game_purchase::Purchase> read_purchase(const json::Value& answer, std::optional<std::string_view> game_id,
                                                     std::optional<std::string_view> purchase_id,
                                                     const environment::HostedCheckout& checkout);
// The answer to a call that build_purchase_call made: a created purchase
// must be pending with its checkout address.
std::optional<game_purchase::Purchase> read_purchase_answer(const PurchaseCall& call, const json::Value& answer,
                                                            const environment::HostedCheckout& checkout);

}  // namespace vantor::economy
