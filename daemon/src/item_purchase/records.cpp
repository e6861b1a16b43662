#include "item_purchase/records.h"

namespace vantor::item_purchase {

using namespace json;

const TaggedSpec& json_tagged(Tag<Action>) {
    static const TaggedSpec spec = tagged<Action>(
        "Action", "kind",
        {unit_variant<Action, Read>("read"),
         struct_variant<Action, Review>("review",
                                        {field<&Review::game_id>("gameId"), field<&Review::offer_id>("offerId"),
                                         field<&Review::expected_sparks>("expectedSparks", Presence::defaulted)},
                                        kRefuse),
         struct_variant<Action, ReviewBundle>(
             "review_bundle",
             {field<&ReviewBundle::game_id>("gameId"), field<&ReviewBundle::key>("key"),
              field<&ReviewBundle::version>("version"), field<&ReviewBundle::expected_sparks>("expectedSparks")},
             kRefuse),
         struct_variant<Action, Accept>(
             "accept", {field<&Accept::request_id>("requestId"), field<&Accept::version>("version")}, kRefuse),
         struct_variant<Action, Decline>("decline", {field<&Decline::request_id>("requestId")}, kRefuse),
         struct_variant<Action, Finish>("finish", {field<&Finish::request_id>("requestId")}, kRefuse)});
    return spec;
}

}  // namespace vantor::item_purchase

namespace vantor::protocol::command {

using namespace json;

std::vector<FieldSpec> command_fields(Tag<ItemPurchase>) {
    return {field<&ItemPurchase::player_id>("player_id"), field<&ItemPurchase::action>("action")};
}

std::vector<FieldSpec> command_fields(Tag<BundlePrice>) {
    return {field<&BundlePrice::player_id>("player_id"), field<&BundlePrice::game_id>("game_id"),
            field<&BundlePrice::key>("key")};
}

std::vector<FieldSpec> command_fields(Tag<OwnedItems>) {
    return {field<&OwnedItems::player_id>("player_id"), field<&OwnedItems::game_id>("game_id")};
}

}  // namespace vantor::protocol::command
