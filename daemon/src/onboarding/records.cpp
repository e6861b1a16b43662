#include "onboarding/records.h"

namespace vantor::onboarding {

using namespace json;

const TaggedSpec& json_tagged(Tag<Action>) {
    static const TaggedSpec spec = tagged<Action>(
        "Action", "kind",
        {unit_variant<Action, Read>("read"),
         struct_variant<Action, SaveBirthday>("save_birthday", {field<&SaveBirthday::birthday>("birthday")}, kRefuse),
         struct_variant<Action, SetupProfile>(
             "setup_profile",
             {field<&SetupProfile::handle>("handle"), field<&SetupProfile::display_name>("displayName"),
              field<&SetupProfile::expected_version>("expectedVersion")},
             kRefuse),
         struct_variant<Action, UpdateProfile>("update_profile",
                                               {field<&UpdateProfile::display_name>("displayName"),
                                                field<&UpdateProfile::expected_version>("expectedVersion")},
                                               kRefuse)});
    return spec;
}

}  // namespace vantor::onboarding

namespace vantor::protocol::command {

using namespace json;

std::vector<FieldSpec> command_fields(Tag<Onboarding>) {
    return {field<&Onboarding::player_id>("player_id"), field<&Onboarding::action>("action")};
}

}  // namespace vantor::protocol::command
