#pragma once

// The element conversions of the platform's answers (and the checkout line of
// a request body): one decoded message in, one JSON object out, or refused.
// Each consumes its message: texts are moved out, nothing is left behind.
// Included by the codec's .cpp files, which include the generated headers.

#include <optional>

#include "host/upstream_wire/upstream_wire.h"
#include "json/value.h"

namespace vantor::platform::v1 {
class CheckoutLine;
class Friend;
class Conversation;
class PermissionStatus;
class DirectMessage;
class ChannelReceipt;
class ChannelMessage;
class StoreItem;
class StoreMedia;
class SparksPurchasePack;
class SparksPurchaseQuote;
class QuotedCheckoutLine;
class CheckoutReceiptItem;
class RankingEntry;
class LeaderboardEntry;
class GamePartyMember;
class GamePartySnapshot;
class QosRegion;
class TicketResponse;
class GetRatingResponse;
class SessionLeaveReceipt;
class StorePage;
}  // namespace vantor::platform::v1

namespace vantor::upstream_wire {

namespace v1 = platform::v1;

// {"offerId": string, "quantity": integer}, other members ignored.
bool read_checkout_line(const json::Value& element, v1::CheckoutLine& out);

WireResult<json::Value> friend_to_json(v1::Friend& message);
WireResult<json::Value> conversation_to_json(v1::Conversation& message);
// Nothing (skip) for a permission this build does not know.
WireResult<std::optional<json::Value>> permission_status_to_json(v1::PermissionStatus& message);
json::Value direct_message_to_json(v1::DirectMessage& message);
json::Value channel_receipt_to_json(v1::ChannelReceipt& message);
json::Value channel_message_to_json(v1::ChannelMessage& message);

WireResult<json::Value> store_item_to_json(v1::StoreItem& message);
WireResult<json::Value> store_media_to_json(v1::StoreMedia& message);
WireResult<json::Value> sparks_pack_to_json(v1::SparksPurchasePack& message);
json::Value quoted_line_to_json(v1::QuotedCheckoutLine& message);
json::Value receipt_item_to_json(v1::CheckoutReceiptItem& message);
// Raw values: a state (or provider) past the named ones written as its
// number instead of refused.
WireResult<json::Value> purchase_request_to_json(v1::CheckoutQuote& quote, bool raw_values_allowed);
WireResult<json::Value> sparks_purchase_request_to_json(v1::SparksPurchaseQuote& quote, bool raw_values_allowed);

json::Value ranking_entry_to_json(v1::RankingEntry& message);
json::Value leaderboard_entry_to_json(v1::LeaderboardEntry& message);
json::Value party_member_to_json(v1::GamePartyMember& message);
json::Value qos_region_to_json(v1::QosRegion& message);

json::Value ticket_to_json(v1::TicketResponse& message);
json::Value party_snapshot_to_json(v1::GamePartySnapshot& message);
WireResult<json::Value> rating_to_json(v1::GetRatingResponse& message);
json::Value leave_receipt_to_json(v1::SessionLeaveReceipt& message);

// The messaging and channel answers, chosen again by the request's method
// and path; and a store page (the owner inventory's too) as {"items",
// "nextCursor"}.
WireResult<json::Value> conversations_to_json(const model::UpstreamRequest& request, Bytes body);
WireResult<json::Value> channel_page_to_json(const model::UpstreamRequest& request, Bytes body);
WireResult<json::Value> inventory_page_to_json(v1::StorePage& page);

}  // namespace vantor::upstream_wire
