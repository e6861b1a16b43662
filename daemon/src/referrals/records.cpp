#include "referrals/records.h"

namespace vantor::referrals {

using namespace json;

const TaggedSpec& json_tagged(Tag<Action>) {
    static const TaggedSpec spec =
        tagged<Action>("Action", "kind",
                       {unit_variant<Action, Read>("read"),
                        struct_variant<Action, Invite>("invite", {field<&Invite::email>("email")}, kRefuse)});
    return spec;
}

}  // namespace vantor::referrals

namespace vantor::protocol::command {

using namespace json;

std::vector<FieldSpec> command_fields(Tag<Referrals>) {
    return {field<&Referrals::player_id>("player_id"), field<&Referrals::action>("action")};
}

}  // namespace vantor::protocol::command
