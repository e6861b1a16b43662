#include "settings/records.h"

namespace vantor::settings {

using namespace json;

const TaggedSpec& json_tagged(Tag<Action>) {
    static const TaggedSpec spec = tagged<Action>(
        "Action", "kind",
        {unit_variant<Action, Preferences>("preferences"),
         struct_variant<Action, SavePreferences>(
             "save_preferences",
             {field<&SavePreferences::language>("language"), field<&SavePreferences::content_region>("contentRegion"),
              field<&SavePreferences::expected_version>("expectedVersion")},
             kRefuse),
         unit_variant<Action, IdeaEmail>("idea_email"),
         struct_variant<Action, SetIdeaEmail>(
             "set_idea_email", {field<&SetIdeaEmail::enabled>("enabled"), field<&SetIdeaEmail::key>("key")}, kRefuse)});
    return spec;
}

}  // namespace vantor::settings

namespace vantor::protocol::command {

using namespace json;

std::vector<FieldSpec> command_fields(Tag<Settings>) {
    return {field<&Settings::player_id>("player_id"), field<&Settings::action>("action")};
}

}  // namespace vantor::protocol::command
