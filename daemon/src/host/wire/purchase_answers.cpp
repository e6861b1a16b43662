/*
 * Encodes the answers of the two purchase flows, each with a quote and an acknowledgement. Quotes
 * are read into a typed record and moved field by field into the message, while acknowledgements
 * are checked directly on the JSON and share one filling step. The Sparks quote is converted by a
 * public function of its own, so it can also be had as a message before encoding. Messages are
 * wiped after their bytes exist, by a guard object or, for the Sparks quote, by an explicit call.
 */
#include "host/wire/purchase_answers.h"

#include "economy/sparks_purchase.h"
#include "item_purchase/records.h"
#include "json/codec.h"
#include "platform_protocol/checkout.pb.h"
#include "platform_protocol/encoders.h"
#include "platform_protocol/sparks.pb.h"
#include "platform_protocol/wire.h"

namespace vantor::host::wire {

namespace {

namespace v1 = platform::v1;

HostProblem invalid() { return HostProblem::make(502, "response_invalid", "operation response was invalid"); }

// Holds a message and wipes it on scope exit, whichever way the scope is left. In a return
// statement that encodes the message, the bytes are built before the destructor runs, so they are
// complete when the wipe happens.
template <typename Message>
struct WipedMessage {
    Message message;
    ~WipedMessage() { proto::wipe_message(message); }
};

// Each word's position in its list, plus one.
v1::PaymentProvider provider(economy::SparksPurchaseProvider value) {
    return static_cast<v1::PaymentProvider>(static_cast<int>(value) + 1);
}

std::expected<std::vector<std::uint8_t>, HostProblem> checkout_quote(const json::Value& result) {
    // read_value is given its own copy, because the caller's result is const and must stay intact.
    auto read = json::read_value<item_purchase::CheckoutQuote>(json::Value(result), json::kHostWireReading);
    if (!read) return std::unexpected(invalid());
    item_purchase::CheckoutQuote& quote = *read;
    WipedMessage<v1::CheckoutQuote> out;
    auto& m = out.message;
    m.set_request_id(std::move(quote.request_id));
    m.set_game_id(std::move(quote.game_id));
    m.set_game_name(std::move(quote.game_name));
    m.set_version(quote.version);
    // The state's number goes up by one, so 0 in the record becomes 1 in the message. This works
    // only while both enums list their states in the same order.
    m.set_state(static_cast<v1::CheckoutState>(static_cast<int>(quote.state) + 1));
    m.set_expires_at(std::move(quote.expires_at));
    for (auto& line : quote.lines) {
        auto& l = *m.add_lines();
        l.set_offer_id(std::move(line.offer_id));
        l.set_item_id(std::move(line.item_id));
        l.set_name(std::move(line.name));
        l.set_quantity(line.quantity);
        l.set_unit_sparks(line.unit_sparks);
        l.set_line_sparks(line.line_sparks);
    }
    m.set_total_sparks(quote.total_sparks);
    // The receipt and the error code are optional in the record; when absent, their fields are
    // never touched, and mutable_receipt is not called because it would create the receipt.
    if (quote.receipt) {
        auto& r = *m.mutable_receipt();
        r.set_receipt_id(std::move(quote.receipt->receipt_id));
        r.set_completed_at(std::move(quote.receipt->completed_at));
        r.set_total_sparks(quote.receipt->total_sparks);
        for (auto& item : quote.receipt->items) {
            auto& i = *r.add_items();
            i.set_offer_id(std::move(item.offer_id));
            for (auto& owned : item.owned_item_ids) i.add_owned_item_ids(std::move(owned));
        }
    }
    if (quote.error_code) m.set_error_code(std::move(*quote.error_code));
    return proto::encode_checkout_quote(m);
}

}  // namespace

// Hands the message out by value without wiping it, so that duty passes to the caller;
// encode_purchase_answer does it right after encoding. The record's strings are moved from on the
// way and must not be read again.
std::expected<v1::SparksPurchaseQuote, HostProblem> convert_sparks_purchase_quote(const json::Value& result) {
    auto read = json::read_value<economy::SparksPurchaseQuote>(json::Value(result), json::kHostWireReading);
    if (!read) return std::unexpected(invalid());
    economy::SparksPurchaseQuote& quote = *read;
    v1::SparksPurchaseQuote m;
    m.set_request_id(std::move(quote.request_id));
    m.set_game_id(std::move(quote.game_id));
    m.set_game_name(std::move(quote.game_name));
    m.set_version(quote.version);
    m.set_state(static_cast<v1::SparksPurchaseState>(static_cast<int>(quote.state) + 1));
    m.set_expires_at(std::move(quote.expires_at));
    m.set_minimum_sparks(quote.minimum_sparks);
    for (auto& pack : quote.packs) {
        auto& p = *m.add_packs();
        p.set_pack_id(std::move(pack.pack_id));
        p.set_display_name(std::move(pack.display_name));
        p.set_sparks_amount(pack.sparks_amount);
        p.set_provider(provider(pack.provider));
        // Unlike the error code below, an absent currency, amount or product id is still set, as
        // empty text or 0.
        p.set_currency(pack.currency.value_or(""));
        p.set_fiat_minor_amount(pack.fiat_minor_amount.value_or(0));
        p.set_store_product_id(pack.store_product_id.value_or(""));
    }
    if (quote.payment) {
        auto& p = *m.mutable_payment();
        p.set_provider(provider(quote.payment->provider));
        p.set_pack_id(std::move(quote.payment->pack_id));
        p.set_sparks_amount(quote.payment->sparks_amount);
    }
    if (quote.receipt) {
        auto& r = *m.mutable_receipt();
        r.set_receipt_id(std::move(quote.receipt->receipt_id));
        r.set_completed_at(std::move(quote.receipt->completed_at));
        r.set_sparks_credited(quote.receipt->sparks_credited);
        r.set_provider(provider(quote.receipt->provider));
    }
    if (quote.error_code) m.set_error_code(std::move(*quote.error_code));
    return m;
}

bool has_purchase_answer(std::string_view operation) {
    return operation == "request_checkout" || operation == "ack_checkout_outcome" ||
           operation == "request_sparks_purchase" || operation == "ack_sparks_purchase_outcome";
}

std::expected<std::vector<std::uint8_t>, HostProblem> encode_purchase_answer(std::string_view operation,
                                                                             const json::Value& result) {
    if (operation == "request_checkout") return checkout_quote(result);
    if (operation == "request_sparks_purchase") {
        auto converted = convert_sparks_purchase_quote(result);
        if (!converted) return std::unexpected(std::move(converted.error()));
        // The order matters: wiping first would leave nothing to encode.
        auto bytes = proto::encode_sparks_purchase_quote(*converted);
        proto::wipe_message(*converted);
        return bytes;
    }
    // Both request operations have returned by now, so a name that passes here is one of the two
    // acknowledgements. The object check comes before the lookups that follow.
    if (!has_purchase_answer(operation) || result.kind() != json::Kind::object) return std::unexpected(invalid());
    const json::Value* request_id = result.find("requestId");
    const json::Value* version = result.find("version");
    const json::Value* acknowledged = result.find("acknowledged");
    // Each null test stands before the use of its pointer and relies on short-circuiting. The
    // version must be classed as an unsigned integer, so 3 passes while -3 and 3.5 are refused.
    if (request_id == nullptr || request_id->kind() != json::Kind::string || version == nullptr ||
        version->kind() != json::Kind::number || version->as_number().cls != json::NumberClass::unsigned_integer ||
        acknowledged == nullptr || acknowledged->kind() != json::Kind::boolean)
        return std::unexpected(invalid());
    // Generic because the two acknowledgement messages are separate types with the same three
    // setters. It dereferences the pointers without testing them, so it may only run after the
    // checks above.
    const auto fill = [&](auto& m) {
        m.set_request_id(request_id->as_string());
        m.set_version(version->as_number().u);
        m.set_acknowledged(acknowledged->as_bool());
    };
    if (operation == "ack_checkout_outcome") {
        WipedMessage<v1::CheckoutAcknowledged> out;
        fill(out.message);
        return proto::encode_checkout_acknowledged(out.message);
    }
    // Only "ack_sparks_purchase_outcome" can still be left at this point.
    WipedMessage<v1::SparksPurchaseAcknowledged> out;
    fill(out.message);
    return proto::encode_sparks_purchase_acknowledged(out.message);
}

}  // namespace vantor::host::wire
