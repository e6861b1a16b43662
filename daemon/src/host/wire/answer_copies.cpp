/*
 * Copies records read from an operation's result into protocol messages, field by field, and reads
 * or writes a few small JSON entries. The message builders take their record by value and move its
 * texts out with take(), so a record is spent once it is converted. They check nothing, because
 * the record's types already fix the shape. The two readers near the end work on raw JSON instead,
 * so they check kinds and refuse with a 502 problem.
 */
#include "host/wire/answer_copies.h"

#include "host/upstream_wire/json_build.h"
#include "platform_protocol/checkout.pb.h"
#include "platform_protocol/commerce.pb.h"
#include "platform_protocol/messaging.pb.h"
#include "platform_protocol/sparks.pb.h"

namespace vantor::host::wire {

using upstream_wire::take;

// The handle and the status are set just when the record has them. A status at enum position 2 is
// written as 3, so both enums must list their values in the same order.
v1::Friend friend_to_message(messaging::Friend record) {
    v1::Friend m;
    m.set_player_id(take(record.player_id));
    m.set_display_name(take(record.display_name));
    if (record.handle) m.set_handle(take(*record.handle));
    // The enum's position plus one: 0 stays the protocol's unset value.
    if (record.status) m.set_status(static_cast<v1::FriendStatus>(static_cast<int>(*record.status) + 1));
    return m;
}

v1::DirectMessage direct_message_to_message(messaging::DirectMessage record) {
    v1::DirectMessage m;
    m.set_id(take(record.id));
    m.set_sequence(record.sequence);
    m.set_sender_id(take(record.sender_id));
    m.set_text(take(record.text));
    m.set_created_at(take(record.created_at));
    return m;
}

// The last message goes through direct_message_to_message, so a field added there reaches
// conversations too.
v1::Conversation conversation_to_message(messaging::Conversation record) {
    v1::Conversation m;
    m.set_player_id(take(record.player_id));
    m.set_display_name(take(record.display_name));
    *m.mutable_last_message() = direct_message_to_message(std::move(record.last_message));
    m.set_last_read_sequence(record.last_read_sequence);
    m.set_unread(record.unread);
    return m;
}

// The author kind is written for each message, but the player id just when the record holds one;
// otherwise the field stays unset.
v1::ChannelMessage channel_message_to_message(channels::Message record) {
    v1::ChannelMessage m;
    m.set_id(take(record.id));
    m.set_conversation_id(take(record.conversation_id));
    m.set_sequence(record.sequence);
    m.set_author_kind(take(record.author_kind));
    if (record.player_id) m.set_player_id(take(*record.player_id));
    m.set_created_at(take(record.created_at));
    m.set_expires_at(take(record.expires_at));
    m.set_text(take(record.text));
    return m;
}

// The line total is copied as the record gives it and not worked out again from quantity and unit
// price.
v1::QuotedCheckoutLine quoted_line_to_message(item_purchase::QuotedCheckoutLine record) {
    v1::QuotedCheckoutLine m;
    m.set_offer_id(take(record.offer_id));
    m.set_item_id(take(record.item_id));
    m.set_name(take(record.name));
    m.set_quantity(record.quantity);
    m.set_unit_sparks(record.unit_sparks);
    m.set_line_sparks(record.line_sparks);
    return m;
}

v1::CheckoutReceiptItem receipt_item_to_message(item_purchase::CheckoutReceiptItem record) {
    v1::CheckoutReceiptItem m;
    m.set_offer_id(take(record.offer_id));
    // Room for the ids is made once, so the adds below do not regrow the field; protobuf takes the
    // count as an int.
    m.mutable_owned_item_ids()->Reserve(static_cast<int>(record.owned_item_ids.size()));
    for (auto& id : record.owned_item_ids) m.add_owned_item_ids(take(id));
    return m;
}

v1::SparksPurchasePack sparks_pack_to_message(economy::SparksPurchasePack record) {
    v1::SparksPurchasePack m;
    m.set_pack_id(take(record.pack_id));
    m.set_display_name(take(record.display_name));
    m.set_sparks_amount(record.sparks_amount);
    // Shifted by one like the friend status: provider position 0 is written as 1, so the order of
    // the two enums must stay the same.
    m.set_provider(static_cast<v1::PaymentProvider>(static_cast<int>(record.provider) + 1));
    // Absent travels as the empty text and 0, which the reading side takes
    // for absent again.
    if (record.currency) m.set_currency(take(*record.currency));
    m.set_fiat_minor_amount(record.fiat_minor_amount.value_or(0));
    if (record.store_product_id) m.set_store_product_id(take(*record.store_product_id));
    return m;
}

namespace {
// One problem for both readers below, so the caller sees the same answer whichever member did not
// fit.
HostProblem response_invalid() { return HostProblem::make(502, "response_invalid", "operation response was invalid"); }
}  // namespace

// Fills a local asset and hands it out only when the checks have passed, so a refused entry leaves
// nothing half-filled. Members with other names are ignored.
std::expected<MediaAsset, HostProblem> read_media_asset(const json::Value& element) {
    if (element.kind() != json::Kind::object) return std::unexpected(response_invalid());
    MediaAsset asset;
    // Pairs each required key with the field it fills. The pointers lead into the local asset, so
    // the table is of use only while that asset lives.
    const std::pair<std::string_view, std::string*> texts[] = {
        {"assetId", &asset.asset_id}, {"kind", &asset.kind}, {"url", &asset.url}, {"expiresAt", &asset.expires_at}};
    for (const auto& [key, out] : texts) {
        // A missing key, a null and a number are refused alike; an empty string passes.
        const auto* value = element.find(key);
        if (value == nullptr || value->kind() != json::Kind::string) return std::unexpected(response_invalid());
        *out = value->as_string();
    }
    // Variants of any JSON kind are written back as text without a check. A JSON null becomes the
    // text null, while an absent member leaves the optional empty.
    if (const auto* variants = element.find("variants")) {
        std::string text;
        // A starting capacity to save regrowth, not a limit; longer text still fits.
        text.reserve(128);
        json::write_value(text, *variants);
        asset.variants = std::move(text);
    }
    return asset;
}

std::expected<std::string, HostProblem> read_tag(const json::Value& element) {
    if (element.kind() != json::Kind::string) return std::unexpected(response_invalid());
    return element.as_string();
}

// The 2 matches the two members added. A line with offer "a" and quantity 3 becomes {"offerId":
// "a", "quantity": 3}.
json::Value checkout_line_to_json(const v1::CheckoutLine& line) {
    return upstream_wire::ObjectBuilder(2)
        .add("offerId", json::Value(line.offer_id()))
        .add("quantity", upstream_wire::unsigned_value(line.quantity()))
        .finish();
}

}  // namespace vantor::host::wire
