#include "game_checkout/records.h"

namespace vantor::game_checkout {

using namespace json;

const TaggedSpec& json_tagged(Tag<Action>) {
    static const TaggedSpec spec = tagged<Action>(
        "Action", "kind",
        {struct_variant<Action, Confirm>(
             "confirm", {field<&Confirm::prompt_id>("promptId"), field<&Confirm::version>("version")}, kRefuse),
         struct_variant<Action, Cancel>("cancel", {field<&Cancel::prompt_id>("promptId")}, kRefuse),
         struct_variant<Action, Check>("check", {field<&Check::prompt_id>("promptId")}, kRefuse),
         struct_variant<Action, Dismiss>("dismiss", {field<&Dismiss::prompt_id>("promptId")}, kRefuse)});
    return spec;
}

}  // namespace vantor::game_checkout

namespace vantor::protocol::command {

using namespace json;

std::vector<FieldSpec> command_fields(Tag<GameCheckout>) {
    return {field<&GameCheckout::player_id>("player_id"), field<&GameCheckout::action>("action")};
}

}  // namespace vantor::protocol::command
