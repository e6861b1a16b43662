/*
 * Holds the plain value types an item purchase passes through, from command to published state. An
 * Action inside an ItemPurchase command asks for a review or acts on one; the review is held as
 * Saved, the platform's answer as CheckoutQuote with an optional QuotedBundle, and a Snapshot
 * gathers them for one player. The request_id links Accept, Decline and Finish to the review and
 * its quote. The types own their data but check nothing themselves; the rules between their
 * members are in quotes.cpp.
 */
#pragma once

// Item and bundle purchases with Sparks: the platform's checkout quote with
// its lines and receipt, the review the daemon holds, the published state,
// bundle prices, owned items and the problem codes; the commands and their
// action, tagged by "kind".

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json/codec.h"
#include "sparks/records.h"

namespace vantor::item_purchase {

// First alternative of Action, so a default-constructed Action is a Read; putting another type
// first would change what a default ItemPurchase asks for.
struct Read {
    bool operator==(const Read&) const = default;
};
struct Review {
    std::string game_id;
    std::string offer_id;
    std::optional<std::uint64_t> expected_sparks;  // none is not 0
    bool operator==(const Review&) const = default;
};
struct ReviewBundle {
    std::string game_id;
    std::string key;
    std::string version;
    // Not optional, unlike the price in Review: a bundle review has to state one.
    std::uint64_t expected_sparks = 0;
    bool operator==(const ReviewBundle&) const = default;
};
struct Accept {
    std::string request_id;
    // A number like CheckoutQuote::version, while the versions of bundles are text.
    std::uint64_t version = 0;
    bool operator==(const Accept&) const = default;
};
struct Decline {
    std::string request_id;
    bool operator==(const Decline&) const = default;
};
struct Finish {
    std::string request_id;
    bool operator==(const Finish&) const = default;
};
using Action = std::variant<Read, Review, ReviewBundle, Accept, Decline, Finish>;
const json::TaggedSpec& json_tagged(json::Tag<Action>);

// ---- The checkout quote ----

struct QuotedCheckoutLine {
    std::string offer_id;
    std::string item_id;
    std::string name;
    std::uint64_t quantity = 0;
    // May be 0, and quote_is_consistent then takes line_sparks alone; otherwise line_sparks must
    // be quantity times this.
    std::uint64_t unit_sparks = 0;
    std::uint64_t line_sparks = 0;
    bool operator==(const QuotedCheckoutLine&) const = default;
};
const json::RecordSpec& json_record(json::Tag<QuotedCheckoutLine>);

enum class CheckoutState : std::uint8_t {
    awaiting_approval,
    pending,
    purchased,
    rejected,
    declined,
    expired,
    manual_review,
};
const json::EnumSpec& json_enum(json::Tag<CheckoutState>);

struct CheckoutReceiptItem {
    std::string offer_id;
    // One id per unit bought, so its size is compared with the quantity of the line.
    std::vector<std::string> owned_item_ids;
    bool operator==(const CheckoutReceiptItem&) const = default;
};
const json::RecordSpec& json_record(json::Tag<CheckoutReceiptItem>);

struct CheckoutHttpReceipt {
    std::string receipt_id;
    std::string completed_at;
    std::uint64_t total_sparks = 0;
    std::vector<CheckoutReceiptItem> items;
    bool operator==(const CheckoutHttpReceipt&) const = default;
};
const json::RecordSpec& json_record(json::Tag<CheckoutHttpReceipt>);

// Unknown keys refused throughout: the daemon builds quotes itself.
struct CheckoutQuote {
    std::string request_id;
    std::string game_id;
    std::string game_name;
    std::uint64_t version = 0;
    CheckoutState state = CheckoutState::awaiting_approval;
    std::string expires_at;  // as the platform gives it
    std::vector<QuotedCheckoutLine> lines;
    std::uint64_t total_sparks = 0;
    std::optional<CheckoutHttpReceipt> receipt;  // when purchased
    std::optional<std::string> error_code;
    bool operator==(const CheckoutQuote&) const = default;
};
const json::RecordSpec& json_record(json::Tag<CheckoutQuote>);

// ---- Reviews and the published state ----

struct BundleSelection {
    std::string key;
    std::string version;
    bool operator==(const BundleSelection&) const = default;
};
const json::RecordSpec& json_record(json::Tag<BundleSelection>);

struct QuotedBundle {
    std::string key;
    std::string version;
    std::string name;
    // May not be below the quote's total_sparks, or answer_matches_review rejects the answer.
    std::uint64_t items_sparks = 0;
    // From 0 to 100; answer_matches_review rejects more.
    std::uint64_t save_percent = 0;
    // None of these may appear as the item_id of a line in the same answer's quote.
    std::vector<std::string> owned_item_ids;
    bool operator==(const QuotedBundle&) const = default;
};
const json::RecordSpec& json_record(json::Tag<QuotedBundle>);

// The review the daemon holds: of an item (`offer_id`) or of a bundle
// (`bundle`). Also kept on disk, so it refuses keys it does not know.
struct Saved {
    std::string game_id;
    // Looked at before bundle in answer_matches_review, so a review that has an offer is judged as
    // an offer.
    std::optional<std::string> offer_id;
    // For an offer create_body sends it as the unit price, for a bundle as the bundle's price;
    // with none, no price is sent.
    std::optional<std::uint64_t> expected_sparks;
    std::optional<BundleSelection> bundle;
    // Sent with the request and compared first when the answer arrives, so an answer to another
    // request is dropped.
    std::string request_id;
    bool operator==(const Saved&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Saved>);

// There is no value for success; the optional in Snapshot is none instead.
enum class Problem : std::uint8_t {
    sign_in_required,
    unavailable,
    invalid_response,
    invalid_request,
    busy,
    storage_unavailable,
    rate_limited,
    forbidden,
    item_changed,
    price_changed,
    already_owned,
    purchase_pending,
};
const json::EnumSpec& json_enum(json::Tag<Problem>);

struct Snapshot {
    std::string player_id;
    std::optional<sparks::Balance> balance;
    std::optional<Saved> saved;
    std::optional<CheckoutQuote> purchase;
    std::optional<QuotedBundle> bundle;
    std::optional<Problem> problem;
    bool operator==(const Snapshot&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Snapshot>);

struct BundlePrice {
    std::string player_id;
    std::string game_id;
    std::string key;
    std::string version;
    std::uint64_t price_sparks = 0;
    std::uint64_t items_sparks = 0;
    std::uint64_t save_percent = 0;
    std::vector<std::string> owned_item_ids;
    bool purchasable = false;
    bool operator==(const BundlePrice&) const = default;
};
const json::RecordSpec& json_record(json::Tag<BundlePrice>);

struct OwnedItems {
    std::string player_id;
    std::string game_id;
    std::vector<std::string> item_ids;
    bool operator==(const OwnedItems&) const = default;
};
const json::RecordSpec& json_record(json::Tag<OwnedItems>);

}  // namespace vantor::item_purchase

// The commands, as alternatives of the desktop protocol's `Command`.
namespace vantor::protocol::command {

struct ItemPurchase {
    std::string player_id{};
    item_purchase::Action action{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<ItemPurchase>);
// Shares its name with item_purchase::BundlePrice, but this is the question and that the answer,
// so code that sees both namespaces has to qualify the name.
struct BundlePrice {
    std::string player_id{};
    std::string game_id{};
    std::string key{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<BundlePrice>);
// Paired in the same way with item_purchase::OwnedItems, which has the list of ids.
struct OwnedItems {
    std::string player_id{};
    std::string game_id{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<OwnedItems>);

}  // namespace vantor::protocol::command
