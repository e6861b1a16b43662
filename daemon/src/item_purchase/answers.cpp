/*
 * Decodes the store's answers on bundle prices and owned items and checks them before they become
 * replies. Bytes that do not decode and values that break a rule both end as invalid_response. The
 * player and game ids in the replies are the caller's, not the answer's.
 */
#include "item_purchase/answers.h"

#include "item_purchase/checks.h"
#include "platform_protocol/checkout.pb.h"
#include "platform_protocol/decoders.h"
#include "text/identifiers.h"

namespace vantor::items {

namespace {

std::vector<std::string> copy_ids(const google::protobuf::RepeatedPtrField<std::string>& ids) {
    return {ids.begin(), ids.end()};
}

}  // namespace

std::expected<item_purchase::BundlePrice, Problem> read_bundle_price(Body body, std::string_view player_id,
                                                                     std::string_view game_id, std::string_view key) {
    auto answer = proto::decode_store_bundle_price(body);
    if (!answer) return std::unexpected(Problem::invalid_response);
    auto owned = copy_ids(answer->owned_item_ids());
    // On sale, the price is at least 1 and at most the items' sum, so 80 for items worth 100
    // passes and 120 does not. Not on sale, all three numbers must be 0.
    const bool priced = answer->purchasable()
                            ? answer->price_sparks() >= 1 && answer->price_sparks() <= answer->items_sparks() &&
                                  answer->save_percent() <= 100
                            : answer->price_sparks() == 0 && answer->items_sparks() == 0 && answer->save_percent() == 0;
    // The key must be the one asked for. Capping items_sparks caps the price too, since the price
    // is never above it here.
    if (answer->key() != key || !text::is_id_token(answer->version()) || !validate_item_ids(owned) || !priced ||
        answer->items_sparks() > kMaxExactNumber)
        return std::unexpected(Problem::invalid_response);
    return item_purchase::BundlePrice{
        .player_id = std::string(player_id),
        .game_id = std::string(game_id),
        .key = answer->key(),
        .version = answer->version(),
        .price_sparks = answer->price_sparks(),
        .items_sparks = answer->items_sparks(),
        .save_percent = answer->save_percent(),
        .owned_item_ids = std::move(owned),
        .purchasable = answer->purchasable(),
    };
}

std::expected<item_purchase::OwnedItems, Problem> read_owned_items(Body body, std::string_view player_id,
                                                                   std::string_view game_id) {
    auto answer = proto::decode_store_owned_items(body);
    if (!answer) return std::unexpected(Problem::invalid_response);
    auto ids = copy_ids(answer->item_ids());
    // Checked before the move below; one bad or repeated id refuses the whole list.
    if (!distinct_id_tokens(ids, kMaxOwnedItems)) return std::unexpected(Problem::invalid_response);
    return item_purchase::OwnedItems{
        .player_id = std::string(player_id), .game_id = std::string(game_id), .item_ids = std::move(ids)};
}

}  // namespace vantor::items
