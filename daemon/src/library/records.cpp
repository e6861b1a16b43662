/*
 * Holds the JSON shape of the library's records, actions and commands, together with the small
 * rules that go with them. The json_enum, json_record and json_tagged overloads each return one
 * static table, which the JSON layer finds by the Tag of a type, so a record can nest others by
 * naming its fields. The plain functions work on values passed in: they turn a process's wait
 * status into a crash record, name its log, prune the update history and test the download window.
 * The command field lists at the end follow the same scheme but build a new vector per call.
 */
#include "library/records.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "json/writer.h"
#include "text/utf8.h"

namespace vantor::library {

using namespace json;

// The strings are the format and the enumerators are not: an enumerator can be renamed freely,
// while a changed string no longer matches text written before. A new action needs its pair here
// to have a name in JSON.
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

// An unexpected key is refused rather than dropped. The two fields marked defaulted may be missing
// from the text, in which case they keep their default; the others have no such mark.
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

// The kind key selects the variant, and the remaining keys are that variant's fields. Because the
// function is qualified with management::, names in its body are looked up there first:
// Preferences means the action that has a preferences member, not the library's Preferences
// record. Keys are in snake case here, as in the commands below, unlike the camel case of the
// records.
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

const EnumSpec& json_enum(Tag<Problem>) {
    static const EnumSpec spec =
        enum_spec(enum_names<Problem>({{Problem::sign_in_required, "sign_in_required"},
                                       {Problem::unsupported_computer, "unsupported_computer"},
                                       {Problem::intel_mac_unavailable, "intel_mac_unavailable"},
                                       {Problem::release_unavailable, "release_unavailable"},
                                       {Problem::desktop_access_review_pending, "desktop_access_review_pending"},
                                       {Problem::platform_unavailable, "platform_unavailable"},
                                       {Problem::account_restricted, "account_restricted"},
                                       {Problem::app_update_required, "app_update_required"},
                                       {Problem::not_owned, "not_owned"},
                                       {Problem::architecture_unavailable, "architecture_unavailable"},
                                       {Problem::release_changed, "release_changed"},
                                       {Problem::delivery_unavailable, "delivery_unavailable"},
                                       {Problem::download_deferred, "download_deferred"},
                                       {Problem::invalid_release, "invalid_release"},
                                       {Problem::integrity_failed, "integrity_failed"},
                                       {Problem::archive_rejected, "archive_rejected"},
                                       {Problem::program_missing, "program_missing"},
                                       {Problem::choose_program, "choose_program"},
                                       {Problem::storage_unavailable, "storage_unavailable"},
                                       {Problem::not_enough_space, "not_enough_space"},
                                       {Problem::library_full, "library_full"},
                                       {Problem::cancelled, "cancelled"},
                                       {Problem::busy, "busy"},
                                       {Problem::launch_failed, "launch_failed"}}));
    return spec;
}

// Other code leans on these states: an update saves its record as paused before queueing it, an
// uninstall as not_installed, and check_stored_record refuses a complete record without a receipt.
const EnumSpec& json_enum(Tag<Status>) {
    static const EnumSpec spec = enum_spec(enum_names<Status>({{Status::not_installed, "not_installed"},
                                                               {Status::queued, "queued"},
                                                               {Status::downloading, "downloading"},
                                                               {Status::verifying, "verifying"},
                                                               {Status::paused, "paused"},
                                                               {Status::failed, "failed"},
                                                               {Status::complete, "complete"}}));
    return spec;
}

// download_window treats the phases differently: updating lets the game's own download run at
// once, while starting or running, in any game, can hold downloads back.
const EnumSpec& json_enum(Tag<LaunchPhase>) {
    static const EnumSpec spec = enum_spec(enum_names<LaunchPhase>({{LaunchPhase::idle, "idle"},
                                                                    {LaunchPhase::updating, "updating"},
                                                                    {LaunchPhase::starting, "starting"},
                                                                    {LaunchPhase::running, "running"}}));
    return spec;
}

// The two answers download_window can give when a download has to wait; no reason at all means it
// may run.
const EnumSpec& json_enum(Tag<WaitReason>) {
    static const EnumSpec spec =
        enum_spec(enum_names<WaitReason>({{WaitReason::schedule, "schedule"}, {WaitReason::playing, "playing"}}));
    return spec;
}

// The trigger affects behaviour, not just the history: automatic is the one value bound to the
// daily schedule, and prioritizing such an update turns it into manual.
const EnumSpec& json_enum(Tag<UpdateTrigger>) {
    static const EnumSpec spec = enum_spec(enum_names<UpdateTrigger>(
        {{UpdateTrigger::automatic, "automatic"}, {UpdateTrigger::play, "play"}, {UpdateTrigger::manual, "manual"}}));
    return spec;
}

// These names join system and architecture with a hyphen, where the enumerators have an
// underscore, so one cannot be derived from the other by copying.
const EnumSpec& json_enum(Tag<Platform>) {
    static const EnumSpec spec = enum_spec(enum_names<Platform>({{Platform::macos_arm64, "macos-arm64"},
                                                                 {Platform::macos_amd64, "macos-amd64"},
                                                                 {Platform::windows_amd64, "windows-amd64"}}));
    return spec;
}

namespace {

// A log path read as text; written only when it is UTF-8, else null.
const Codec& log_path_codec() {
    using Log = std::optional<std::filesystem::path>;
    // Reading is handed to the ordinary codec of the optional path; only writing differs. The
    // lambdas receive untyped pointers, so this codec may be attached only to a field whose type
    // is exactly Log, as any other type would be misread through the cast.
    static const Codec codec{[](Source& source, void* out) { return codec_of<Log>().read(source, out); },
                             [](std::string& out, const void* in) {
                                 const auto& log = *static_cast<const Log*>(in);
                                 // The empty case is tested first, so the path is never
                                 // dereferenced when absent. The null is appended to out, which
                                 // relies on write_exact_string leaving out untouched when it
                                 // returns false.
                                 if (!log || !write_exact_string(out, log->native())) out += "null";
                             },
                             [](const void* in) { return !static_cast<const Log*>(in)->has_value(); },
                             [](const void* in) { return !static_cast<const Log*>(in)->has_value(); }};
    return codec;
}

// Starts from the normal field description, so the name and the member access stay the usual ones,
// and swaps only the codec. The function's address is stored, not its result, so the codec is
// built when first needed.
FieldSpec log_field() {
    FieldSpec f = field<&Crash::log>("log");
    f.codec = &log_path_codec;
    return f;
}

}  // namespace

// Unknown keys are skipped here, so text from a writer that knows more fields can still be read.
const RecordSpec& json_record(Tag<Crash>) {
    static const RecordSpec spec =
        record<Crash>("Crash", UnknownKeys::skip,
                      {field<&Crash::status>("status"), field<&Crash::code>("code"), field<&Crash::signal>("signal"),
                       field<&Crash::starting>("starting"), log_field(), field<&Crash::output>("output")});
    return spec;
}

// A code of zero or more is shown in decimal, 3 as "exit code 3". A negative one is shown as its
// 32-bit pattern in eight hex digits, so -1 becomes "exit code 0xFFFFFFFF". The cast to unsigned
// gives that pattern, and eight digits with the terminator fit well within the buffer.
std::string exit_code_text(std::int32_t code) {
    if (code >= 0) return "exit code " + std::to_string(code);
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08X", static_cast<std::uint32_t>(code));
    return std::string("exit code 0x") + hex;
}

// Expects a status as waitpid fills it in, not a bare exit code: the W macros take it apart. A
// clean exit with code 0 gives no record, and neither does a status that is not an end. Otherwise
// exactly one of code and signal is set, beside the readable status text.
std::optional<Crash> crash_record(int wait_status, std::chrono::milliseconds ran_for,
                                  std::optional<std::filesystem::path> log, std::string output) {
    Crash crash;
    if (WIFEXITED(wait_status)) {
        // WEXITSTATUS yields 0 to 255, so the text made from it here is always decimal.
        const int code = WEXITSTATUS(wait_status);
        if (code == 0) return std::nullopt;
        crash.status = exit_code_text(code);
        crash.code = code;
    } else if (WIFSIGNALED(wait_status)) {
        // A game killed by a signal crashed as surely as one that exited badly.
        const int number = WTERMSIG(wait_status);
        crash.status = "signal " + std::to_string(number);
        crash.signal = number;
    } else {
        return std::nullopt;  // stopped or continued: it has not ended
    }
    // Strictly less: a game that ran for exactly kStartingWindow no longer counts as starting.
    crash.starting = ran_for < kStartingWindow;
    crash.log = std::move(log);
    crash.output = std::move(output);
    return crash;
}

// Builds a single file name, not a path: "a/b c" at 1700000000000 becomes
// "crash-a_b_c-1700000000000.log". Slashes and dots from the id are replaced, so it cannot lead
// into another folder. Two ids that differ only in replaced characters, or after the first 64
// bytes, share a name if the millisecond is the same.
std::string crash_log_name(std::string_view game_id, std::int64_t unix_ms) {
    std::string name = "crash-";
    // The loop works on bytes, so a letter that takes two bytes in UTF-8 becomes two underscores.
    // A shorter id is taken whole.
    for (char c : game_id.substr(0, 64)) {
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        name += plain ? c : '_';
    }
    return name + "-" + std::to_string(unix_ms) + ".log";
}

// An unexpected key is refused, and no field is marked as optional or defaulted.
const RecordSpec& json_record(Tag<Space>) {
    static const RecordSpec spec =
        record<Space>("Space", kRefuse,
                      {field<&Space::needed_bytes>("neededBytes"), field<&Space::available_bytes>("availableBytes"),
                       field<&Space::disk>("disk")});
    return spec;
}

// The trigger is written by the name its own table above gives it, so changing that table changes
// this record's text too.
const RecordSpec& json_record(Tag<UpdateRecord>) {
    static const RecordSpec spec =
        record<UpdateRecord>("UpdateRecord", kRefuse,
                             {field<&UpdateRecord::game_id>("gameId"), field<&UpdateRecord::title>("title"),
                              field<&UpdateRecord::artwork>("artwork"), field<&UpdateRecord::updated_at>("updatedAt"),
                              field<&UpdateRecord::trigger>("trigger"), field<&UpdateRecord::size>("size")});
    return spec;
}

// Edits the list in place and leaves it newest first, with entries that are neither too old nor
// beyond the length limit. Running it again with the same time changes nothing.
void prune_update_history(std::vector<UpdateRecord>& history, std::int64_t now_ms) {
    // An updatedAt far in the past must not overflow the subtraction.
    const std::int64_t oldest =
        now_ms < std::numeric_limits<std::int64_t>::min() + kUpdateHistoryMs ? now_ms : now_ms - kUpdateHistoryMs;
    // An entry exactly at the limit stays. One dated after now_ms also stays, and the sort puts it
    // at the front.
    std::erase_if(history, [&](const UpdateRecord& r) { return r.updated_at < oldest; });
    // Must come before the cut below, which drops from the end and so removes the oldest entries.
    // Being stable, it keeps entries with the same time in their existing order.
    std::stable_sort(history.begin(), history.end(),
                     [](const UpdateRecord& a, const UpdateRecord& b) { return a.updated_at > b.updated_at; });
    if (history.size() > kUpdateHistoryLength) history.resize(kUpdateHistoryLength);
}

// The start minute belongs to the window and the end minute does not. From 1320 to 360, that is
// 22:00 to 06:00, minutes 1320, 1439, 0 and 359 are inside and 360 is outside.
bool in_download_window(const Preferences& preferences, std::uint16_t minute_of_day) {
    const auto start = preferences.schedule_start;
    const auto end = preferences.schedule_end;
    // Equal bounds mean no restriction, not an empty window; without this line the last test would
    // give the same answer only by accident of its two halves.
    if (start == end) return true;
    if (start < end) return minute_of_day >= start && minute_of_day < end;
    // The window crosses midnight, so either half is enough: late on the first day or early on the
    // next. Joining them with "and" would never hold, since the end lies before the start.
    return minute_of_day >= start || minute_of_day < end;
}

const RecordSpec& json_record(Tag<Storage>) {
    static const RecordSpec spec = record<Storage>(
        "Storage", UnknownKeys::skip,
        {field<&Storage::used_bytes>("usedBytes"), field<&Storage::available_bytes>("availableBytes"),
         field<&Storage::reclaimable_bytes>("reclaimableBytes"), field<&Storage::location>("location")});
    return spec;
}

// Fields with an omit rule vanish from the text when they hold nothing, so a reader has to accept
// their absence; the Presence value on the same line allows that when the text is read back here.
// A field that gains an omit rule needs a matching Presence, or its own output might be refused.
const RecordSpec& json_record(Tag<Item>) {
    static const RecordSpec spec = record<Item>(
        "Item", UnknownKeys::skip,
        {field<&Item::game_id>("gameId"),
         field<&Item::private_release_id>("privateReleaseId", Presence::optional, Write::omit_when_absent),
         field<&Item::private_version_label>("privateVersionLabel", Presence::optional, Write::omit_when_absent),
         field<&Item::title>("title"),
         field<&Item::artwork>("artwork"),
         field<&Item::status>("status"),
         field<&Item::received>("received"),
         field<&Item::total>("total"),
         field<&Item::installed_size>("installedSize"),
         field<&Item::launch>("launch"),
         field<&Item::bytes_per_second>("bytesPerSecond"),
         field<&Item::waiting>("waiting"),
         field<&Item::problem>("problem"),
         field<&Item::crash>("crash", Presence::optional, Write::omit_when_absent),
         field<&Item::space>("space", Presence::optional, Write::omit_when_absent),
         field<&Item::programs>("programs", Presence::defaulted, Write::omit_when_empty),
         field<&Item::installed>("installed"),
         field<&Item::update_available>("updateAvailable"),
         field<&Item::update_mode>("updateMode"),
         field<&Item::last_played>("lastPlayed"),
         field<&Item::play_seconds>("playSeconds"),
         field<&Item::favorite>("favorite"),
         field<&Item::collections>("collections"),
         field<&Item::priority>("priority")});
    return spec;
}

// The outermost record: items, preferences and storage are written through the tables of their own
// types, so a change to one of those shows up here as well. Unknown keys are skipped at this
// level, but the nested Preferences still refuses them.
const RecordSpec& json_record(Tag<Snapshot>) {
    static const RecordSpec spec = record<Snapshot>(
        "Snapshot", UnknownKeys::skip,
        {field<&Snapshot::revision>("revision"), field<&Snapshot::player_id>("playerId"),
         field<&Snapshot::target>("target"), field<&Snapshot::items>("items"), field<&Snapshot::updates>("updates"),
         field<&Snapshot::preferences>("preferences"), field<&Snapshot::storage>("storage"),
         field<&Snapshot::checking_updates>("checkingUpdates"), field<&Snapshot::moving_storage>("movingStorage"),
         field<&Snapshot::management_problem>("managementProblem")});
    return spec;
}

// Tells whether an action can be put into JSON without loss. A path is raw bytes on POSIX systems
// and need not be valid UTF-8, which JSON strings require. A crash log in that state is simply
// written as null, but a move without its directory would mean nothing, so the action is reported
// as not sendable. The other actions pass without a check.
bool sendable(const Management& action) {
    const auto* move = std::get_if<management::MoveLibrary>(&action);
    return move == nullptr || text::is_valid_utf8(move->directory.native());
}

}  // namespace vantor::library

namespace vantor::protocol::command {

using namespace json;

// The action is itself a tagged value, so its kind key sits inside the action object and not
// beside the command's own fields.
std::vector<FieldSpec> command_fields(Tag<LibraryManage>) { return {field<&LibraryManage::action>("action")}; }

// These are the same three values that validate_entry_fields checks, with the artwork optional
// there.
std::vector<FieldSpec> command_fields(Tag<Install>) {
    return {field<&Install::game_id>("game_id"), field<&Install::title>("title"), field<&Install::artwork>("artwork")};
}

std::vector<FieldSpec> command_fields(Tag<Download>) {
    return {field<&Download::game_id>("game_id"), field<&Download::action>("action")};
}

// Carries no title or artwork, unlike Install; the player and the version are all it gives.
std::vector<FieldSpec> command_fields(Tag<PrivateInstall>) {
    return {field<&PrivateInstall::player_id>("player_id"), field<&PrivateInstall::version>("version")};
}

// Names the release beside the game, as a private record's key is made from both; the game id
// alone would not tell two private releases apart.
std::vector<FieldSpec> command_fields(Tag<PrivateDownload>) {
    return {field<&PrivateDownload::player_id>("player_id"), field<&PrivateDownload::game_id>("game_id"),
            field<&PrivateDownload::release_id>("release_id"), field<&PrivateDownload::action>("action")};
}

}  // namespace vantor::protocol::command
