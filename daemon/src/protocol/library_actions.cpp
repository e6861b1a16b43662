/*
 * Describes the JSON form of the library management actions and of the download preferences inside
 * one of them. Two tables do this, each built on its first call: a plain record for the
 * preferences and a table tagged by "kind" for the actions.
 */
#include "protocol/library_actions.h"



namespace vantor::protocol {

using namespace json;

namespace {
constexpr auto kRefuse = UnknownKeys::refuse;
}  // namespace

// Only notifications and pauseUpdates are marked as defaulted; both members start as false. The
// other four keys have no such mark.
const RecordSpec& library::json_record(Tag<Preferences>) {
    static const RecordSpec spec = record<Preferences>(
        "Preferences", kRefuse,
        {field<&Preferences::notifications>("notifications", Presence::defaulted),
         field<&Preferences::bytes_per_second>("bytesPerSecond"),
         field<&Preferences::pause_while_playing>("pauseWhilePlaying"),
         field<&Preferences::schedule_start>("scheduleStart"), field<&Preferences::schedule_end>("scheduleEnd"),
         field<&Preferences::pause_updates>("pauseUpdates", Presence::defaulted)});
    return spec;
}

// Preferences here is management::Preferences, a wrapper around the library record, so the word
// appears twice in the JSON: {"kind":"preferences","preferences":{"bytesPerSecond":0, ...}}.
const TaggedSpec& management::json_tagged(Tag<Management>) {
    using V = Management;
    static const TaggedSpec spec = tagged<V>(
        "Management", "kind",
        {unit_variant<V, CheckUpdates>("check_updates"),
         struct_variant<V, Preferences>("preferences", {field<&Preferences::preferences>("preferences")}, kRefuse),
         struct_variant<V, Organize>("organize",
                                     {field<&Organize::game_id>("game_id"), field<&Organize::favorite>("favorite"),
                                      field<&Organize::collections>("collections")},
                                     kRefuse),
         struct_variant<V, SetUpdateMode>(
             "set_update_mode", {field<&SetUpdateMode::game_id>("game_id"), field<&SetUpdateMode::mode>("mode")},
             kRefuse),
         struct_variant<V, ChooseProgram>(
             "choose_program",
             {field<&ChooseProgram::game_id>("game_id"), field<&ChooseProgram::program>("program")}, kRefuse),
         unit_variant<V, RefreshStorage>("refresh_storage"), unit_variant<V, ClearCache>("clear_cache"),
         struct_variant<V, MoveLibrary>("move_library", {field<&MoveLibrary::directory>("directory")}, kRefuse)});
    return spec;
}

}  // namespace vantor::protocol
