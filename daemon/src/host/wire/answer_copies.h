#pragma once

// The element copies of the answer writer: one record read from an
// operation's result in, the protocol message of the game's answer out.
// Each consumes its record (texts are moved) and cannot fail. Included by
// .cpp files that include the generated headers of the messages.

#include <expected>
#include <optional>
#include <string>

#include "channels/records.h"
#include "economy/sparks_purchase.h"
#include "host/messaging/records.h"
#include "host/records.h"
#include "item_purchase/records.h"
#include "json/value.h"

namespace vantor::platform::v1 {
class Friend;
class Conversation;
class DirectMessage;
class ChannelMessage;
class QuotedCheckoutLine;
class CheckoutReceiptItem;
class SparksPurchasePack;
class CheckoutLine;
}  // namespace vantor::platform::v1

namespace vantor::host::wire {

namespace v1 = platform::v1;

v1::Friend friend_to_message(messaging::Friend record);
v1::Conversation conversation_to_message(messaging::Conversation record);
v1::DirectMessage direct_message_to_message(messaging::DirectMessage record);
v1::ChannelMessage channel_message_to_message(channels::Message record);
v1::QuotedCheckoutLine quoted_line_to_message(item_purchase::QuotedCheckoutLine record);
v1::CheckoutReceiptItem receipt_item_to_message(item_purchase::CheckoutReceiptItem record);
v1::SparksPurchasePack sparks_pack_to_message(economy::SparksPurchasePack record);

// A line of the game's checkout request as {"offerId", "quantity"}; its
// expected unit price stays out.
json::Value checkout_line_to_json(const v1::CheckoutLine& line);

// One entry of a store item's "media" in the operation's result, its
// "variants" (when present) as compact JSON text.
struct MediaAsset {
    std::string asset_id;
    std::string kind;
    std::string url;
    std::string expires_at;
    std::optional<std::string> variants;
    bool operator==(const MediaAsset&) const = default;
};

// A malformed entry fails the whole answer: 502 "response_invalid".
std::expected<MediaAsset, HostProblem> read_media_asset(const json::Value& element);
std::expected<std::string, HostProblem> read_tag(const json::Value& element);

}  // namespace vantor::host::wire
