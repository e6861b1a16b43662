#include "sparks/records.h"

namespace vantor::sparks {

using namespace json;

const TaggedSpec& json_tagged(Tag<Action>) {
    static const TaggedSpec spec =
        tagged<Action>("Action", "kind",
                       {unit_variant<Action, Read>("read"),
                        struct_variant<Action, Buy>("buy", {field<&Buy::pack_id>("packId")}, kRefuse),
                        unit_variant<Action, Resume>("resume"), unit_variant<Action, Cancel>("cancel"),
                        unit_variant<Action, Finish>("finish")});
    return spec;
}

}  // namespace vantor::sparks

namespace vantor::protocol::command {

using namespace json;

std::vector<FieldSpec> command_fields(Tag<Sparks>) {
    return {field<&Sparks::player_id>("player_id"), field<&Sparks::action>("action")};
}

}  // namespace vantor::protocol::command
