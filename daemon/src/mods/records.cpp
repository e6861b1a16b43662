#include "mods/records.h"

namespace vantor::mods {

using namespace json;

const EnumSpec& json_enum(Tag<Prerequisite>) {
    static const EnumSpec spec =
        enum_spec(enum_names<Prerequisite>({{Prerequisite::tf2, "tf2"}, {Prerequisite::source_sdk, "source_sdk"}}));
    return spec;
}

const TaggedSpec& json_tagged(Tag<Action>) {
    static const TaggedSpec spec = tagged<Action>(
        "Action", "kind",
        {struct_variant<Action, Status>("status", {}, kRefuse), struct_variant<Action, Check>("check", {}, kRefuse),
         struct_variant<Action, Install>("install", {}, kRefuse), struct_variant<Action, Play>("play", {}, kRefuse),
         struct_variant<Action, Remove>("remove", {}, kRefuse),
         struct_variant<Action, InstallPrerequisite>("install_prerequisite",
                                                     {field<&InstallPrerequisite::game>("game")}, kRefuse)});
    return spec;
}

}  // namespace vantor::mods

namespace vantor::protocol::command {

using namespace json;

std::vector<FieldSpec> command_fields(Tag<Mod>) { return {field<&Mod::action>("action")}; }

}  // namespace vantor::protocol::command
