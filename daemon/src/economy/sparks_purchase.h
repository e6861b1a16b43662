#pragma once

// The records of a running game's Sparks purchase through its Player Host:
// the game's request and acknowledgement, the platform's quote, and the
// creation body sent to the platform. Read from parsed values; every record
// refuses keys it does not know.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "host/records.h"
#include "json/codec.h"
#include "json/value.h"

namespace vantor::economy {

enum class SparksPurchaseProvider : std::uint8_t { stripe, apple, google_play };
const json::EnumSpec& json_enum(json::Tag<SparksPurchaseProvider>);

enum class SparksPurchaseState : std::uint8_t {
    awaiting_approval,
    pending,
    purchased,
    rejected,
    declined,
    expired,
    manual_review,
    refunded,
};
const json::EnumSpec& json_enum(json::Tag<SparksPurchaseState>);

enum class SparksPurchaseSurface : std::uint8_t { ios, desktop, web, android };
const json::EnumSpec& json_enum(json::Tag<SparksPurchaseSurface>);

struct SparksPurchaseRequest {
    std::string request_id;
    std::uint64_t minimum_sparks = 0;
    bool operator==(const SparksPurchaseRequest&) const = default;
};
const json::RecordSpec& json_record(json::Tag<SparksPurchaseRequest>);

struct SparksPurchasePack {
    std::string pack_id;
    std::string display_name;
    std::uint64_t sparks_amount = 0;
    SparksPurchaseProvider provider = SparksPurchaseProvider::stripe;
    std::optional<std::string> currency;
    std::optional<std::uint64_t> fiat_minor_amount;
    std::optional<std::string> store_product_id;
    bool operator==(const SparksPurchasePack&) const = default;
};
const json::RecordSpec& json_record(json::Tag<SparksPurchasePack>);

struct SparksPurchasePayment {
    SparksPurchaseProvider provider = SparksPurchaseProvider::stripe;
    std::string pack_id;
    std::uint64_t sparks_amount = 0;
    bool operator==(const SparksPurchasePayment&) const = default;
};
const json::RecordSpec& json_record(json::Tag<SparksPurchasePayment>);

struct SparksPurchaseHttpReceipt {
    std::string receipt_id;
    std::string completed_at;  // as the platform wrote it
    std::uint64_t sparks_credited = 0;
    SparksPurchaseProvider provider = SparksPurchaseProvider::stripe;
    bool operator==(const SparksPurchaseHttpReceipt&) const = default;
};
const json::RecordSpec& json_record(json::Tag<SparksPurchaseHttpReceipt>);

struct SparksPurchaseQuote {
    std::string request_id;
    std::string game_id;
    std::string game_name;
    std::uint64_t version = 0;
    SparksPurchaseState state = SparksPurchaseState::awaiting_approval;
    std::string expires_at;  // as the platform wrote it
    std::uint64_t minimum_sparks = 0;
    std::vector<SparksPurchasePack> packs;
    std::optional<SparksPurchasePayment> payment;
    std::optional<SparksPurchaseHttpReceipt> receipt;
    std::optional<std::string> error_code;
    bool operator==(const SparksPurchaseQuote&) const = default;
};
const json::RecordSpec& json_record(json::Tag<SparksPurchaseQuote>);

struct SparksPurchaseAcknowledgement {
    std::string request_id;
    std::uint64_t version = 0;
    bool operator==(const SparksPurchaseAcknowledgement&) const = default;
};
const json::RecordSpec& json_record(json::Tag<SparksPurchaseAcknowledgement>);

// The body of the platform call that creates a Sparks purchase request.
struct SparksPurchaseCreate {
    std::string request_id;
    std::uint64_t minimum_sparks = 0;
    SparksPurchaseSurface surface = SparksPurchaseSurface::desktop;
    bool operator==(const SparksPurchaseCreate&) const = default;
};
const json::RecordSpec& json_record(json::Tag<SparksPurchaseCreate>);

// The body of the action "approve" on one Sparks purchase request.
struct SparksPurchaseApproval {
    std::uint64_t version = 0;
    SparksPurchaseProvider provider = SparksPurchaseProvider::stripe;
    std::string pack_id;
    bool operator==(const SparksPurchaseApproval&) const = default;
};
const json::RecordSpec& json_record(json::Tag<SparksPurchaseApproval>);

// The body of the action "apple-transaction": the signed transaction as text.
struct SparksPurchaseAppleTransaction {
    std::uint64_t version = 0;
    std::string signed_transaction;
    bool operator==(const SparksPurchaseAppleTransaction&) const = default;
};
const json::RecordSpec& json_record(json::Tag<SparksPurchaseAppleTransaction>);

// The values handed to the upstream encoder: an enum as its name, a record
// as an object whose members are sorted by key.
json::Value to_value(SparksPurchaseSurface surface);
json::Value to_value(const SparksPurchaseCreate& create);

// The game's payloads and the platform's answer, with the problem the game
// is answered when one does not read.
std::expected<SparksPurchaseRequest, host::HostProblem> read_sparks_purchase_request(json::Value&& payload);
std::expected<SparksPurchaseAcknowledgement, host::HostProblem> read_sparks_purchase_acknowledgement(
    json::Value&& payload);
std::expected<SparksPurchaseQuote, host::HostProblem> read_sparks_purchase_quote(json::Value&& answer);

}  // namespace vantor::economy
