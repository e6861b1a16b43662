/*
 * Holds the tables by which the JSON codec maps the mod command, its action and the installer's
 * snapshot to and from text. The codec reaches a table through the overload for a type's Tag, so a
 * record that nests an enum relies on that enum's table here. The spec tables are function-local
 * statics, built on first call and then shared by reference for the rest of the program.
 */
#include "mods/records.h"

namespace vantor::mods {

using namespace json;

// The strings are the wire form: renaming an enumerator leaves the protocol as it is, changing a
// string does not.
const EnumSpec& json_enum(Tag<Prerequisite>) {
    static const EnumSpec spec =
        enum_spec(enum_names<Prerequisite>({{Prerequisite::tf2, "tf2"}, {Prerequisite::source_sdk, "source_sdk"}}));
    return spec;
}

// "kind" picks the alternative: {"kind":"install_prerequisite","game":"tf2"} reads as
// InstallPrerequisite holding tf2, while a "game" beside "play" is refused. A new alternative
// needs a line here as well as in the variant.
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

// A phase added to the enum needs its name here too, since this list is what ties the two
// together.
const EnumSpec& json_enum(Tag<Phase>) {
    static const EnumSpec spec = enum_spec(enum_names<Phase>({{Phase::unavailable, "unavailable"},
                                                              {Phase::checking, "checking"},
                                                              {Phase::needs_prerequisites, "needs_prerequisites"},
                                                              {Phase::ready, "ready"},
                                                              {Phase::downloading, "downloading"},
                                                              {Phase::installing, "installing"},
                                                              {Phase::installed, "installed"},
                                                              {Phase::launching, "launching"},
                                                              {Phase::running, "running"},
                                                              {Phase::removing, "removing"},
                                                              {Phase::failed, "failed"}}));
    return spec;
}

// Unlike the action, a snapshot tolerates members it does not know, so a reader of this shape
// accepts one that has gained fields.
const RecordSpec& json_record(Tag<Snapshot>) {
    static const RecordSpec spec =
        record<Snapshot>("Snapshot", UnknownKeys::skip,
                         {field<&Snapshot::phase>("phase"), field<&Snapshot::version>("version"),
                          field<&Snapshot::folder>("folder"), field<&Snapshot::message>("message"),
                          field<&Snapshot::missing>("missing"), field<&Snapshot::removable>("removable")});
    return spec;
}

}  // namespace vantor::mods

namespace vantor::protocol::command {

using namespace json;

// Returned by value, as a list for the caller to build into the command's own spec.
std::vector<FieldSpec> command_fields(Tag<Mod>) { return {field<&Mod::action>("action")}; }

}  // namespace vantor::protocol::command
