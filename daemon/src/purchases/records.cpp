#include "purchases/records.h"

namespace vantor::purchases {

using namespace json;

const TaggedSpec& json_tagged(Tag<Action>) {
    static const TaggedSpec spec =
        tagged<Action>("Action", "kind",
                       {struct_variant<Action, Page>("page", {field<&Page::cursor>("cursor")}, kRefuse),
                        struct_variant<Action, Refund>("refund", {field<&Refund::command_id>("commandId")}, kRefuse)});
    return spec;
}

}  // namespace vantor::purchases

namespace vantor::protocol::command {

using namespace json;

std::vector<FieldSpec> command_fields(Tag<Purchases>) {
    return {field<&Purchases::player_id>("player_id"), field<&Purchases::action>("action")};
}

}  // namespace vantor::protocol::command
