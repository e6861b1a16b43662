#include "library/records.h"

namespace vantor::library {

using namespace json;

const EnumSpec& json_enum(Tag<DownloadAction>) {
    static const EnumSpec spec = enum_spec(enum_names<DownloadAction>({{DownloadAction::pause, "pause"},
                                                                       {DownloadAction::resume, "resume"},
                                                                       {DownloadAction::retry, "retry"},
                                                                       {DownloadAction::cancel, "cancel"},
                                                                       {DownloadAction::repair, "repair"},
                                                                       {DownloadAction::play, "play"},
                                                                       {DownloadAction::stop, "stop"},
                                                                       {DownloadAction::update, "update"},
                                                                       {DownloadAction::uninstall, "uninstall"},
                                                                       {DownloadAction::prioritize, "prioritize"}}));
    return spec;
}

const EnumSpec& json_enum(Tag<UpdateMode>) {
    static const EnumSpec spec =
        enum_spec(enum_names<UpdateMode>({{UpdateMode::automatic, "automatic"}, {UpdateMode::on_play, "on_play"}}));
    return spec;
}

const RecordSpec& json_record(Tag<Preferences>) {
    static const RecordSpec spec = record<Preferences>(
        "Preferences", kRefuse,
        {field<&Preferences::notifications>("notifications", Presence::defaulted),
         field<&Preferences::bytes_per_second>("bytesPerSecond"),
         field<&Preferences::pause_while_playing>("pauseWhilePlaying"),
         field<&Preferences::schedule_start>("scheduleStart"), field<&Preferences::schedule_end>("scheduleEnd"),
         field<&Preferences::pause_updates>("pauseUpdates", Presence::defaulted)});
    return spec;
}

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
             "choose_program", {field<&ChooseProgram::game_id>("game_id"), field<&ChooseProgram::program>("program")},
             kRefuse),
         unit_variant<V, RefreshStorage>("refresh_storage"), unit_variant<V, ClearCache>("clear_cache"),
         struct_variant<V, MoveLibrary>("move_library", {field<&MoveLibrary::directory>("directory")}, kRefuse)});
    return spec;
}

}  // namespace vantor::library

namespace vantor::protocol::command {

using namespace json;

std::vector<FieldSpec> command_fields(Tag<LibraryManage>) { return {field<&LibraryManage::action>("action")}; }

std::vector<FieldSpec> command_fields(Tag<Install>) {
    return {field<&Install::game_id>("game_id"), field<&Install::title>("title"), field<&Install::artwork>("artwork")};
}

std::vector<FieldSpec> command_fields(Tag<Download>) {
    return {field<&Download::game_id>("game_id"), field<&Download::action>("action")};
}

std::vector<FieldSpec> command_fields(Tag<PrivateInstall>) {
    return {field<&PrivateInstall::player_id>("player_id"), field<&PrivateInstall::version>("version")};
}

std::vector<FieldSpec> command_fields(Tag<PrivateDownload>) {
    return {field<&PrivateDownload::player_id>("player_id"), field<&PrivateDownload::game_id>("game_id"),
            field<&PrivateDownload::release_id>("release_id"), field<&PrivateDownload::action>("action")};
}

}  // namespace vantor::protocol::command
