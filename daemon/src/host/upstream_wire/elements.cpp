// The element conversions of the platform's answers.

#include "host/upstream_wire/elements.h"

#include <array>
#include <string_view>

#include "host/upstream_wire/json_build.h"
#include "host/upstream_wire/lists.h"
#include "platform_protocol/checkout.pb.h"
#include "platform_protocol/commerce.pb.h"
#include "platform_protocol/join.pb.h"
#include "platform_protocol/maps.h"
#include "platform_protocol/matchmaking.pb.h"
#include "platform_protocol/measurement.pb.h"
#include "platform_protocol/messaging.pb.h"
#include "platform_protocol/party.pb.h"
#include "platform_protocol/ranking.pb.h"
#include "platform_protocol/sparks.pb.h"
#include "platform_protocol/store.pb.h"

namespace vantor::upstream_wire {
namespace {

// Every refusal in these conversions ends in this one error value, so a caller learns that a
// message was refused but not which field caused it. Converters that can refuse return a
// WireResult; the ones returning a plain json::Value have no failure path. Messages come in
// mutable and their strings go through take or text_value, so treat a message as used up once it
// has been converted, whether or not that worked.
std::unexpected<UpstreamWireError> invalid() { return std::unexpected(UpstreamWireError::invalid); }

// Keeps the order and any duplicates of the list; an empty list gives an empty array, not null.
json::Value texts_to_json(google::protobuf::RepeatedPtrField<std::string>& texts) {
    json::Array out;
    out.reserve(static_cast<std::size_t>(texts.size()));
    for (auto& text : texts) out.emplace_back(take(text));
    return json::Value(std::move(out));
}

// Entries a=1, b=2, a=3 give {"a":"3","b":"2"}. An empty list gives an empty object.
json::Value string_map_to_json(google::protobuf::RepeatedPtrField<v1::StringEntry>& entries) {
    // A later entry of a key wins; the map orders the keys by bytes.
    proto::StringMap map;
    // insert_or_assign is what lets the later entry win; a plain insert would keep the first value
    // of a repeated key.
    for (auto& entry : entries) map.insert_or_assign(take(*entry.mutable_key()), take(*entry.mutable_value()));
    json::Object out;
    out.reserve(map.size());
    // Keys inside a map are const, so each node is extracted to get a key that can be taken. The
    // iterator is advanced before its node leaves the map, because extraction would otherwise
    // leave the loop standing on a node the map no longer holds.
    for (auto node = map.begin(); node != map.end();) {
        auto handle = map.extract(node++);
        out.push_back(json::Member{take(handle.key()), json::Value(take(handle.mapped()))});
    }
    return json::Value(std::move(out));
}

// Turns a number counted from 1 into its name, with no fallback for unknown numbers. With the four
// friend states, 3 gives index 2, "in_this_game", while 0, 5 and negative numbers give nullopt.
template <std::size_t N>
std::optional<std::string_view> name_of(const std::array<std::string_view, N>& names, long long number) {
    // The comparison is done in signed long long, so a negative number is caught here instead of
    // turning into a huge index.
    if (number < 1 || number > static_cast<long long>(N)) return std::nullopt;
    return names[static_cast<std::size_t>(number - 1)];
}

// In this and the following tables the position is the meaning: the entry at index i stands for
// the number i + 1. Append new names at the end, since inserting or reordering would silently
// rename the numbers after that point.
constexpr std::array<std::string_view, 4> kFriendStatus = {"offline", "online", "in_this_game", "in_other_game"};
// The size of this table is repeated as the literal 6 in permission_status_to_json, so both must
// change together.
constexpr std::array<std::string_view, 6> kPermissions = {"social.friends.read",  "social.messages.read",
                                                          "social.messages.send", "social.messages.read_state.write",
                                                          "game.chat.send",       "device.microphone"};
constexpr std::array<std::string_view, 5> kPermissionStates = {"missing", "granted", "denied", "revoked", "undeclared"};
// "refunded" has to stay last: sparks purchases use all eight states, while item purchases use
// only the first seven.
constexpr std::array<std::string_view, 8> kPurchaseStates = {
    "awaiting_approval", "pending", "purchased", "rejected", "declined", "expired", "manual_review", "refunded"};
constexpr std::array<std::string_view, 3> kProviders = {"stripe", "apple", "google_play"};

// A named number, its raw number where allowed, or refused (0 always is).
WireResult<json::Value> enum_value(std::span<const std::string_view> names, long long number, bool raw_allowed) {
    // For three names, 1 to 3 give text. With raw_allowed, 4 is passed on as the number 4, so the
    // reader must accept either a string or a number in that member; without it, 4 is refused.
    // Negative numbers are refused either way.
    if (number >= 1 && number <= static_cast<long long>(names.size()))
        return json::Value(std::string(names[static_cast<std::size_t>(number - 1)]));
    if (raw_allowed && number > static_cast<long long>(names.size())) return signed_value(number);
    return invalid();
}

}  // namespace

// Reads in the other direction, from JSON into a message. Both members are required and further
// ones are ignored. The quantity's range is not checked here, so 0 is accepted.
bool read_checkout_line(const json::Value& element, v1::CheckoutLine& out) {
    if (element.kind() != json::Kind::object) return false;
    const auto* offer = element.find("offerId");
    const auto* quantity = element.find("quantity");
    if (offer == nullptr || offer->kind() != json::Kind::string) return false;
    // The number class is tested before the value is read, because as_number().u is used below as
    // the unsigned form. A quantity written as the string "2" is refused, not converted.
    if (quantity == nullptr || quantity->kind() != json::Kind::number ||
        quantity->as_number().cls != json::NumberClass::unsigned_integer)
        return false;
    // The message is written only after all checks have passed, so a false result leaves out as it
    // was.
    out.set_offer_id(offer->as_string());
    out.set_quantity(quantity->as_number().u);
    return true;
}

// ---- Messaging ----

WireResult<json::Value> friend_to_json(v1::Friend& message) {
    // The number given to each builder matches the most members the object can get, here two fixed
    // and two optional. Keep it in step when adding a member.
    ObjectBuilder object(4);
    object.add("playerId", text_value(*message.mutable_player_id()));
    object.add("displayName", text_value(*message.mutable_display_name()));
    if (message.has_handle()) object.add("handle", text_value(*message.mutable_handle()));
    // A missing status just leaves the member out, but a status that is set to 0 or to a number
    // above 4 refuses the whole friend.
    if (message.has_status()) {
        auto name = name_of(kFriendStatus, message.status());
        if (!name) return invalid();
        object.add("status", json::Value(std::string(*name)));
    }
    return object.finish();
}

// Has no presence checks: a scalar the platform left unset reads as its protobuf default, so a
// missing sequence comes out as 0.
json::Value direct_message_to_json(v1::DirectMessage& message) {
    return ObjectBuilder(5)
        .add("id", text_value(*message.mutable_id()))
        .add("sequence", unsigned_value(message.sequence()))
        .add("senderId", text_value(*message.mutable_sender_id()))
        .add("text", text_value(*message.mutable_text()))
        .add("createdAt", text_value(*message.mutable_created_at()))
        .finish();
}

WireResult<json::Value> conversation_to_json(v1::Conversation& message) {
    // Tested first because mutable_last_message() would create an empty message when none is set,
    // and the conversation would then show a last message that does not exist.
    if (!message.has_last_message()) return invalid();
    return ObjectBuilder(5)
        .add("playerId", text_value(*message.mutable_player_id()))
        .add("displayName", text_value(*message.mutable_display_name()))
        .add("lastMessage", direct_message_to_json(*message.mutable_last_message()))
        .add("lastReadSequence", unsigned_value(message.last_read_sequence()))
        .add("unread", unsigned_value(message.unread()))
        .finish();
}

// Has three outcomes. A permission past the known six gives an empty optional, which is a success
// without a value; a missing or zero permission, an unknown state or a missing declared flag is an
// error; anything else gives the object.
WireResult<std::optional<json::Value>> permission_status_to_json(v1::PermissionStatus& message) {
    // A negative number counts as past the known ones.
    const auto permission = static_cast<std::uint32_t>(message.permission());
    // This test comes before the state is looked at, so an entry for an unknown permission gives
    // the empty optional even when its state is unknown too. As an unsigned value, -1 becomes
    // 4294967295 and lands here as well.
    if (message.has_permission() && permission > 6) return std::optional<json::Value>();
    if (!message.has_permission() || permission == 0) return invalid();
    // Presence is checked for both state and declared, so an explicit false for declared is kept
    // apart from a flag that was never sent.
    auto state = message.has_state() ? name_of(kPermissionStates, message.state()) : std::nullopt;
    if (!state || !message.has_declared()) return invalid();
    return std::optional<json::Value>(ObjectBuilder(3)
                                          .add("declared", json::Value(message.declared()))
                                          .add("permission", json::Value(std::string(kPermissions[permission - 1])))
                                          .add("state", json::Value(std::string(*state)))
                                          .finish());
}

// Has the same members as channel_message_to_json except the text, so a change to the shared ones
// usually belongs in both.
json::Value channel_receipt_to_json(v1::ChannelReceipt& message) {
    ObjectBuilder object(7);
    object.add("id", text_value(*message.mutable_id()))
        .add("conversationId", text_value(*message.mutable_conversation_id()))
        .add("sequence", unsigned_value(message.sequence()))
        .add("authorKind", text_value(*message.mutable_author_kind()))
        .add("createdAt", text_value(*message.mutable_created_at()))
        .add("expiresAt", text_value(*message.mutable_expires_at()));
    // The member depends only on whether the field is set; authorKind is not consulted.
    if (message.has_player_id()) object.add("playerId", text_value(*message.mutable_player_id()));
    return object.finish();
}

json::Value channel_message_to_json(v1::ChannelMessage& message) {
    ObjectBuilder object(8);
    object.add("id", text_value(*message.mutable_id()))
        .add("conversationId", text_value(*message.mutable_conversation_id()))
        .add("sequence", unsigned_value(message.sequence()))
        .add("authorKind", text_value(*message.mutable_author_kind()))
        .add("createdAt", text_value(*message.mutable_created_at()))
        .add("expiresAt", text_value(*message.mutable_expires_at()))
        .add("text", text_value(*message.mutable_text()));
    if (message.has_player_id()) object.add("playerId", text_value(*message.mutable_player_id()));
    return object.finish();
}

// ---- Store and economy ----

WireResult<json::Value> store_media_to_json(v1::StoreMedia& message) {
    ObjectBuilder object(5);
    // variants arrives as JSON text inside a string field and is embedded as a parsed tree, so the
    // reader sees real JSON and not an escaped string. It is handled first because it is the one
    // step here that can fail, before any other text has been taken.
    if (message.has_variants()) {
        auto variants = json::parse_tree(message.variants());
        // The source text is wiped before the parse result is examined, so it is cleared when
        // parsing fails too.
        wipe_text(*message.mutable_variants());
        if (!variants) return invalid();
        object.add("variants", std::move(*variants));
    }
    object.add("assetId", text_value(*message.mutable_asset_id()))
        .add("kind", text_value(*message.mutable_kind()))
        .add("url", text_value(*message.mutable_url()))
        .add("expiresAt", text_value(*message.mutable_expires_at()));
    return object.finish();
}

WireResult<json::Value> store_item_to_json(v1::StoreItem& message) {
    // An item without a price is refused here, since mutable_price() would otherwise create an
    // empty one with an amount of 0.
    if (!message.has_price()) return invalid();
    // Media is converted before any other field, and a failure there refuses the whole item
    // instead of dropping the media.
    auto media = list_to_json(*message.mutable_media(), store_media_to_json);
    if (!media) return invalid();
    auto& price = *message.mutable_price();
    // A price without an offer keeps the offerId key with null, and missing tags likewise give
    // null, whereas tags that are set but empty give []. backgroundColor and slug are left out
    // altogether when absent.
    json::Value offer = price.has_offer_id() ? text_value(*price.mutable_offer_id()) : json::Value(nullptr);
    ObjectBuilder object(9);
    object.add("itemId", text_value(*message.mutable_item_id()))
        .add("gameId", text_value(*message.mutable_game_id()))
        .add("name", text_value(*message.mutable_name()))
        .add("description", text_value(*message.mutable_description()))
        .add("tags",
             message.has_tags() ? texts_to_json(*message.mutable_tags()->mutable_values()) : json::Value(nullptr))
        .add("media", std::move(*media))
        .add("price", ObjectBuilder(3)
                          .add("offerId", std::move(offer))
                          .add("sparksAmount", unsigned_value(price.sparks_amount()))
                          .add("zoneId", text_value(*price.mutable_zone_id()))
                          .finish());
    if (message.has_background_color()) object.add("backgroundColor", text_value(*message.mutable_background_color()));
    if (message.has_slug()) object.add("slug", text_value(*message.mutable_slug()));
    return object.finish();
}

WireResult<json::Value> sparks_pack_to_json(v1::SparksPurchasePack& message) {
    // The provider must be one of the three known names. No raw number is let through here, even
    // when the enclosing quote is converted with raw values allowed.
    auto provider = name_of(kProviders, message.provider());
    if (!provider) return invalid();
    ObjectBuilder object(7);
    object.add("packId", text_value(*message.mutable_pack_id()))
        .add("displayName", text_value(*message.mutable_display_name()))
        .add("sparksAmount", unsigned_value(message.sparks_amount()))
        .add("provider", json::Value(std::string(*provider)));
    // Empty and 0 stand for absent.
    if (!message.currency().empty()) object.add("currency", text_value(*message.mutable_currency()));
    if (message.fiat_minor_amount() != 0) object.add("fiatMinorAmount", unsigned_value(message.fiat_minor_amount()));
    if (!message.store_product_id().empty())
        object.add("storeProductId", text_value(*message.mutable_store_product_id()));
    return object.finish();
}

// The amounts are passed on as sent: lineSparks is not recomputed from quantity and unitSparks,
// nor compared with them.
json::Value quoted_line_to_json(v1::QuotedCheckoutLine& message) {
    return ObjectBuilder(6)
        .add("offerId", text_value(*message.mutable_offer_id()))
        .add("itemId", text_value(*message.mutable_item_id()))
        .add("name", text_value(*message.mutable_name()))
        .add("quantity", unsigned_value(message.quantity()))
        .add("unitSparks", unsigned_value(message.unit_sparks()))
        .add("lineSparks", unsigned_value(message.line_sparks()))
        .finish();
}

json::Value receipt_item_to_json(v1::CheckoutReceiptItem& message) {
    return ObjectBuilder(2)
        .add("offerId", text_value(*message.mutable_offer_id()))
        .add("ownedItemIds", texts_to_json(*message.mutable_owned_item_ids()))
        .finish();
}

WireResult<json::Value> purchase_request_to_json(v1::CheckoutQuote& quote, bool raw_values_allowed) {
    // Only the first seven states have names here, which leaves out "refunded". State 8 is
    // therefore refused, or passed on as the number 8 when raw values are allowed. The check runs
    // before any text is taken from the quote.
    auto state = enum_value(std::span(kPurchaseStates).first(7), quote.state(), raw_values_allowed);
    if (!state) return invalid();
    ObjectBuilder object(10);
    object.add("requestId", text_value(*quote.mutable_request_id()))
        .add("gameId", text_value(*quote.mutable_game_id()))
        .add("gameName", text_value(*quote.mutable_game_name()))
        .add("version", unsigned_value(quote.version()))
        .add("state", std::move(*state))
        .add("expiresAt", text_value(*quote.mutable_expires_at()))
        .add("lines", plain_list_to_json(*quote.mutable_lines(), quoted_line_to_json))
        .add("totalSparks", unsigned_value(quote.total_sparks()));
    // The receipt is added whenever it is set, whatever the state says, and its own totalSparks is
    // not compared with that of the quote.
    if (quote.has_receipt()) {
        auto& receipt = *quote.mutable_receipt();
        object.add("receipt", ObjectBuilder(4)
                                  .add("receiptId", text_value(*receipt.mutable_receipt_id()))
                                  .add("completedAt", text_value(*receipt.mutable_completed_at()))
                                  .add("totalSparks", unsigned_value(receipt.total_sparks()))
                                  .add("items", plain_list_to_json(*receipt.mutable_items(), receipt_item_to_json))
                                  .finish());
    }
    if (quote.has_error_code()) object.add("errorCode", text_value(*quote.mutable_error_code()));
    return object.finish();
}

// All steps that can fail come first: state, packs, payment provider, receipt provider. Each
// failure exit must deal with the values built up to that point, which is why the plain members
// are added only at the end.
WireResult<json::Value> sparks_purchase_request_to_json(v1::SparksPurchaseQuote& quote, bool raw_values_allowed) {
    // Uses the full table, so state 8 is "refunded" here, unlike in purchase_request_to_json.
    auto state = enum_value(kPurchaseStates, quote.state(), raw_values_allowed);
    if (!state) return invalid();
    auto packs = list_to_json(*quote.mutable_packs(), sparks_pack_to_json);
    if (!packs) return invalid();
    ObjectBuilder object(11);
    if (quote.has_payment()) {
        auto& payment = *quote.mutable_payment();
        auto provider = enum_value(kProviders, payment.provider(), raw_values_allowed);
        if (!provider) {
            // The object is still empty at this point, so the converted packs are the only
            // finished part to wipe.
            json::wipe_json_value(*packs);
            return invalid();
        }
        object.add("payment", ObjectBuilder(3)
                                  .add("provider", std::move(*provider))
                                  .add("packId", text_value(*payment.mutable_pack_id()))
                                  .add("sparksAmount", unsigned_value(payment.sparks_amount()))
                                  .finish());
    }
    if (quote.has_receipt()) {
        auto& receipt = *quote.mutable_receipt();
        auto provider = enum_value(kProviders, receipt.provider(), raw_values_allowed);
        if (!provider) {
            json::wipe_json_value(*packs);
            // The payment may already be inside the builder, so the object is finished to get a
            // value that can be wiped. A new step that can fail after this one would need to wipe
            // the receipt in the same way.
            auto partial = object.finish();
            json::wipe_json_value(partial);
            return invalid();
        }
        object.add("receipt", ObjectBuilder(4)
                                  .add("receiptId", text_value(*receipt.mutable_receipt_id()))
                                  .add("completedAt", text_value(*receipt.mutable_completed_at()))
                                  .add("sparksCredited", unsigned_value(receipt.sparks_credited()))
                                  .add("provider", std::move(*provider))
                                  .finish());
    }
    // Nothing below can refuse any more, so state and packs can be moved into the object without a
    // cleanup path.
    object.add("requestId", text_value(*quote.mutable_request_id()))
        .add("gameId", text_value(*quote.mutable_game_id()))
        .add("gameName", text_value(*quote.mutable_game_name()))
        .add("version", unsigned_value(quote.version()))
        .add("state", std::move(*state))
        .add("expiresAt", text_value(*quote.mutable_expires_at()))
        .add("minimumSparks", unsigned_value(quote.minimum_sparks()))
        .add("packs", std::move(*packs));
    if (quote.has_error_code()) object.add("errorCode", text_value(*quote.mutable_error_code()));
    return object.finish();
}

// ---- Ranking, party, regions ----

namespace {
// Serves both entry types, which only need accessors of the same names. A field added here must
// exist in both messages.
template <typename Entry>
json::Value entry_to_json(Entry& message) {
    ObjectBuilder object(5);
    object.add("rank", unsigned_value(message.rank()))
        .add("displayName", text_value(*message.mutable_display_name()))
        .add("value", signed_value(message.value()))
        .add("games", unsigned_value(message.games()));
    // Follows presence, not value: an explicit false is written as false, and only an unset flag
    // leaves the member out.
    if (message.has_you()) object.add("you", json::Value(message.you()));
    return object.finish();
}
}  // namespace

json::Value ranking_entry_to_json(v1::RankingEntry& message) { return entry_to_json(message); }
json::Value leaderboard_entry_to_json(v1::LeaderboardEntry& message) { return entry_to_json(message); }

// data is added even when the member has none, as an empty object.
json::Value party_member_to_json(v1::GamePartyMember& message) {
    return ObjectBuilder(5)
        .add("userId", text_value(*message.mutable_user_id()))
        .add("displayName", text_value(*message.mutable_display_name()))
        .add("isLeader", json::Value(message.is_leader()))
        .add("inGame", json::Value(message.in_game()))
        .add("data", string_map_to_json(*message.mutable_data()))
        .finish();
}

// All four members are added without presence checks, so an unset beacon does not refuse the
// region or drop its key.
json::Value qos_region_to_json(v1::QosRegion& message) {
    return ObjectBuilder(4)
        .add("name", text_value(*message.mutable_name()))
        .add("udpBeacon", text_value(*message.mutable_udp_beacon()))
        .add("httpsBeacon", text_value(*message.mutable_https_beacon()))
        .add("wssBeacon", text_value(*message.mutable_wss_beacon()))
        .finish();
}

// ---- Whole answers the route table shares ----

json::Value ticket_to_json(v1::TicketResponse& m) {
    // 29 is the six fixed members, fifteen optional texts, six optional numbers, the endpoint and
    // the error.
    ObjectBuilder object(29);
    object.add("ticketId", text_value(*m.mutable_ticket_id()))
        .add("gameId", text_value(*m.mutable_game_id()))
        .add("queue", text_value(*m.mutable_queue()))
        .add("status", text_value(*m.mutable_status()))
        .add("selectedRegion", text_value(*m.mutable_selected_region()))
        .add("version", unsigned_value(m.version()));
// The field name is pasted into has_ and mutable_ accessors, so it must be the protobuf spelling,
// while the JSON key is given separately in camel case. The macro relies on locals named m and
// object, and is undefined after the list so that it cannot leak further.
#define VANTOR_OPTIONAL_TEXT(field, key) \
    if (m.has_##field()) object.add(key, text_value(*m.mutable_##field()));
    VANTOR_OPTIONAL_TEXT(status_changed_at, "statusChangedAt")
    VANTOR_OPTIONAL_TEXT(match_id, "matchId")
    VANTOR_OPTIONAL_TEXT(proposal_id, "proposalId")
    VANTOR_OPTIONAL_TEXT(placement_kind, "placementKind")
    VANTOR_OPTIONAL_TEXT(acceptance_state, "acceptanceState")
    VANTOR_OPTIONAL_TEXT(accept_by, "acceptBy")
    VANTOR_OPTIONAL_TEXT(build_id, "buildId")
    VANTOR_OPTIONAL_TEXT(scene, "scene")
    VANTOR_OPTIONAL_TEXT(party_id, "partyId")
    VANTOR_OPTIONAL_TEXT(lobby_id, "lobbyId")
    VANTOR_OPTIONAL_TEXT(world_id, "worldId")
    VANTOR_OPTIONAL_TEXT(session_id, "sessionId")
    VANTOR_OPTIONAL_TEXT(join_ticket, "joinTicket")
    VANTOR_OPTIONAL_TEXT(expires_at, "expiresAt")
    VANTOR_OPTIONAL_TEXT(reason, "reason")
#undef VANTOR_OPTIONAL_TEXT
    if (m.has_proposal_version()) object.add("proposalVersion", unsigned_value(m.proposal_version()));
    // The one signed number among the optional ones, so a negative revision keeps its sign.
    if (m.has_config_revision()) object.add("configRevision", signed_value(m.config_revision()));
    // Unsigned 32-bit on the platform's side.
    if (m.has_max_players()) object.add("maxPlayers", unsigned_value(static_cast<std::uint32_t>(m.max_players())));
    if (m.has_connection_generation()) object.add("connectionGeneration", unsigned_value(m.connection_generation()));
    if (m.has_grant_revision()) object.add("grantRevision", unsigned_value(m.grant_revision()));
    if (m.has_estimated_wait_seconds()) object.add("estimatedWaitSeconds", unsigned_value(m.estimated_wait_seconds()));
    // The test guards mutable_endpoint(), which would otherwise create an endpoint with an empty
    // host and port 0 for a ticket that has none.
    if (m.has_endpoint()) {
        auto& endpoint = *m.mutable_endpoint();
        object.add("endpoint", ObjectBuilder(3)
                                   .add("host", text_value(*endpoint.mutable_host()))
                                   .add("port", unsigned_value(static_cast<std::uint32_t>(endpoint.port())))
                                   .add("protocol", text_value(*endpoint.mutable_protocol()))
                                   .finish());
    }
    // An error is only a member of the ticket; it does not make the conversion fail, so callers
    // must look for it in the result.
    if (m.has_error()) {
        auto& error = *m.mutable_error();
        object.add("error", ObjectBuilder(2)
                                .add("code", text_value(*error.mutable_code()))
                                .add("retryable", json::Value(error.retryable()))
                                .finish());
    }
    return object.finish();
}

// members and data are added even when empty, and also when inParty is false, so a reader need not
// test for those keys.
json::Value party_snapshot_to_json(v1::GamePartySnapshot& message) {
    ObjectBuilder object(6);
    object.add("inParty", json::Value(message.in_party()))
        .add("version", unsigned_value(message.version()))
        .add("memberLimit", unsigned_value(message.member_limit()))
        .add("members", plain_list_to_json(*message.mutable_members(), party_member_to_json))
        .add("data", string_map_to_json(*message.mutable_data()));
    // Without a running search the key is missing, not null; the test also keeps mutable_search()
    // from creating an empty one.
    if (message.has_search())
        object.add("search",
                   ObjectBuilder(1).add("queue", text_value(*message.mutable_search()->mutable_queue())).finish());
    return object.finish();
}

WireResult<json::Value> rating_to_json(v1::GetRatingResponse& message) {
    // An unset number would read as 0 and could pass for a real rating, so all three must be
    // present. An explicit 0 is accepted.
    if (!message.has_value() || !message.has_games() || !message.has_version()) return invalid();
    return ObjectBuilder(3)
        .add("value", signed_value(message.value()))
        .add("games", unsigned_value(message.games()))
        .add("version", unsigned_value(message.version()))
        .finish();
}

// Cannot refuse: unset fields come out as their defaults, for instance a connectionGeneration of
// 0.
json::Value leave_receipt_to_json(v1::SessionLeaveReceipt& message) {
    return ObjectBuilder(4)
        .add("operationId", text_value(*message.mutable_operation_id()))
        .add("sessionId", text_value(*message.mutable_session_id()))
        .add("connectionGeneration", unsigned_value(message.connection_generation()))
        .add("acceptedAt", text_value(*message.mutable_accepted_at()))
        .finish();
}

}  // namespace vantor::upstream_wire
