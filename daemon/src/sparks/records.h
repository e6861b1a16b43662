#pragma once

// Sparks: the player's balance, the packs on sale, the checkout order with its
// fulfilment, the published state and its problem codes; the command and its
// action, tagged by "kind".

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json/codec.h"
#include "json/flattened.h"

namespace vantor::sparks {

struct Read {
    bool operator==(const Read&) const = default;
};
struct Buy {
    std::string pack_id;
    bool operator==(const Buy&) const = default;
};
struct Resume {
    bool operator==(const Resume&) const = default;
};
struct Cancel {
    bool operator==(const Cancel&) const = default;
};
struct Finish {
    bool operator==(const Finish&) const = default;
};
using Action = std::variant<Read, Buy, Resume, Cancel, Finish>;
const json::TaggedSpec& json_tagged(json::Tag<Action>);

struct Pack {
    std::string pack_id;
    std::string display_name;
    std::uint64_t sparks_amount = 0;
    std::string currency;  // three upper-case letters
    std::uint64_t fiat_minor_amount = 0;
    bool operator==(const Pack&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Pack>);

struct Catalog {
    bool sandbox = false;  // the payment provider's test mode
    std::vector<Pack> packs;
    bool can_purchase_sparks = false;
    std::string purchase_block_reason;  // empty, "age_required" or "adult_required"
    bool operator==(const Catalog&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Catalog>);

struct Balance {
    std::uint64_t amount = 0;
    std::uint64_t revision = 0;
    bool operator==(const Balance&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Balance>);

enum class OrderState : std::uint8_t { open, paid, expired, recovery_required };
const json::EnumSpec& json_enum(json::Tag<OrderState>);

struct Receipt {
    std::string receipt_id;
    std::string command_id;
    std::uint64_t sparks_amount = 0;
    std::string credited_at;  // passed on as text
    bool operator==(const Receipt&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Receipt>);

// Whether the Sparks of a paid order were credited; tagged by "state".
struct Pending {
    bool operator==(const Pending&) const = default;
};
struct Credited {
    Receipt receipt;
    bool operator==(const Credited&) const = default;
};
using Fulfillment = std::variant<Pending, Credited>;
const json::TaggedSpec& json_tagged(json::Tag<Fulfillment>);

// The player's order for a pack: the pack's keys stand beside the order's
// own in one object.
struct Checkout {
    Pack pack;
    std::string order_id;
    OrderState status = OrderState::open;
    std::optional<std::string> checkout_session_id;
    std::string expires_at;  // passed on as text
    std::optional<std::string> checkout_url;
    std::optional<Fulfillment> fulfillment;
    bool complete = false;
    bool operator==(const Checkout&) const = default;
};
const json::FlattenedSpec& json_flattened(json::Tag<Checkout>);

enum class Problem : std::uint8_t {
    sign_in_required,
    unavailable,
    invalid_response,
    invalid_request,
    forbidden,
    busy,
    storage_unavailable,
    purchase_pending,
    purchase_removed,
    refused,
    not_found,
};
const json::EnumSpec& json_enum(json::Tag<Problem>);

struct Snapshot {
    std::string player_id;
    std::optional<Balance> balance;
    std::optional<Catalog> catalog;
    std::optional<Pack> pending;
    std::optional<Checkout> checkout;
    std::optional<Problem> problem;
    bool operator==(const Snapshot&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Snapshot>);

}  // namespace vantor::sparks

// The commands, as alternatives of the desktop protocol's `Command`.
namespace vantor::protocol::command {

struct Sparks {
    std::string player_id{};
    sparks::Action action{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<Sparks>);

}  // namespace vantor::protocol::command
