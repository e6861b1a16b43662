#include "game_purchase/records.h"

namespace vantor::game_purchase {

using namespace json;

const TaggedSpec& json_tagged(Tag<Action>) {
    static const TaggedSpec spec = tagged<Action>(
        "Action", "kind",
        {unit_variant<Action, Read>("read"), unit_variant<Action, Buy>("buy"), unit_variant<Action, Resume>("resume")});
    return spec;
}

}  // namespace vantor::game_purchase

namespace vantor::protocol::command {

using namespace json;

std::vector<FieldSpec> command_fields(Tag<GamePurchase>) {
    return {field<&GamePurchase::player_id>("player_id"), field<&GamePurchase::game_id>("game_id"),
            field<&GamePurchase::action>("action")};
}

}  // namespace vantor::protocol::command
