#pragma once

// Game purchases: one purchase and its state, the published state for one
// player and game, the problem codes; the command and its action, tagged by
// "kind". A game's price is `store::Price`, with the catalogue's records.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json/codec.h"

namespace vantor::game_purchase {

struct Read {
    bool operator==(const Read&) const = default;
};
struct Buy {
    bool operator==(const Buy&) const = default;
};
struct Resume {
    bool operator==(const Resume&) const = default;
};
using Action = std::variant<Read, Buy, Resume>;
const json::TaggedSpec& json_tagged(json::Tag<Action>);

enum class PurchaseState : std::uint8_t { pending, paid, expired };
const json::EnumSpec& json_enum(json::Tag<PurchaseState>);

struct Purchase {
    std::string purchase_id;
    std::string game_id;
    PurchaseState state = PurchaseState::pending;
    std::string currency;
    std::uint64_t amount_minor = 0;
    std::optional<std::string> checkout_url;  // only while pending
    std::optional<std::string> checkout_expires_at;
    bool operator==(const Purchase&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Purchase>);

enum class Problem : std::uint8_t {
    sign_in_required,
    unavailable,
    invalid_response,
    invalid_request,
    busy,
    storage_unavailable,
    age_required,
    adult_required,
    content_restricted,
    not_for_sale,
    not_purchasable,
    not_found,
    already_owned,
    coming_soon,
    payment_pending,
    payment_provider_rejected,
};
const json::EnumSpec& json_enum(json::Tag<Problem>);

struct Snapshot {
    std::string player_id;
    std::string game_id;
    std::optional<Purchase> purchase;
    bool pending = false;  // the daemon holds a record of a started purchase
    bool owned = false;
    std::optional<Problem> problem;
    bool operator==(const Snapshot&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Snapshot>);

}  // namespace vantor::game_purchase

// The commands, as alternatives of the desktop protocol's `Command`.
namespace vantor::protocol::command {

struct GamePurchase {
    std::string player_id{};
    std::string game_id{};
    game_purchase::Action action{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<GamePurchase>);

}  // namespace vantor::protocol::command
