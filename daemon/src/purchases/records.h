#pragma once

// Purchase history and refunds: pages of receipts, the refunds of one
// purchase, the problem codes; the command and its action, tagged by "kind".

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json/codec.h"

namespace vantor::purchases {

// The variants of `Action`: a page of receipts, or one purchase's refunds.
namespace action {
struct Page {
    std::optional<std::string> cursor;
    bool operator==(const Page&) const = default;
};
struct Refund {
    std::string command_id;
    bool operator==(const Refund&) const = default;
};
}  // namespace action
using Action = std::variant<action::Page, action::Refund>;

namespace action {
const json::TaggedSpec& json_tagged(json::Tag<Action>);
}  // namespace action

struct PurchaseItem {
    std::string name;
    std::uint32_t quantity = 0;
    std::uint64_t sparks = 0;  // for the line, not per unit
    bool operator==(const PurchaseItem&) const = default;
};
const json::RecordSpec& json_record(json::Tag<PurchaseItem>);

struct PurchaseBundle {
    std::string name;
    std::uint64_t items_sparks = 0;
    bool operator==(const PurchaseBundle&) const = default;
};
const json::RecordSpec& json_record(json::Tag<PurchaseBundle>);

struct Purchase {
    std::string game_name;
    std::uint64_t total_sparks = 0;
    std::vector<PurchaseItem> items;
    std::optional<PurchaseBundle> bundle;
    bool operator==(const Purchase&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Purchase>);

struct Receipt {
    std::string receipt_id;
    std::string command_id;
    std::string operation;  // the economy's code, kept as text
    std::string status;
    std::string created_at;
    std::optional<Purchase> purchase;
    bool operator==(const Receipt&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Receipt>);

struct Page {
    std::string player_id;
    std::vector<Receipt> receipts;
    std::optional<std::string> next_cursor;
    bool operator==(const Page&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Page>);

struct Refund {
    std::string kind;  // "refund" or "chargeback": a plain key, not a tag
    std::string status;
    std::string created_at;
    bool operator==(const Refund&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Refund>);

struct RefundStatus {
    std::string player_id;
    std::string command_id;
    std::vector<Refund> refunds;
    bool operator==(const RefundStatus&) const = default;
};
const json::RecordSpec& json_record(json::Tag<RefundStatus>);

// Tagged by "kind", the carried record's keys beside the tag.
using Reply = std::variant<Page, RefundStatus>;
const json::TaggedSpec& json_tagged(json::Tag<Reply>);

enum class Problem : std::uint8_t {
    sign_in_required,
    unavailable,
    invalid_response,
    invalid_request,
    forbidden,
    not_found,
};
const json::EnumSpec& json_enum(json::Tag<Problem>);

}  // namespace vantor::purchases

// The commands, as alternatives of the desktop protocol's `Command`.
namespace vantor::protocol::command {

struct Purchases {
    std::string player_id{};
    purchases::Action action{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<Purchases>);

}  // namespace vantor::protocol::command
