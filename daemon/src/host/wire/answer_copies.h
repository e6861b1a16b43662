#pragma once

// The element copies of the answer writer: one record read from an
// operation's result in, the protocol message of the game's answer out.
// Each consumes its record (texts are moved) and cannot fail. Included by
// .cpp files that include the generated headers of the messages.

#include "channels/records.h"
#include "economy/sparks_purchase.h"
#include "host/messaging/records.h"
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

}  // namespace vantor::host::wire
