#pragma once

// The library's commands: the management action of `library_manage` and the
// player's download preferences that it carries (its keys are snake_case, the
// preferences' camelCase), and the download action of `download` and
// `private_download`; and the library snapshot with its items, states,
// problems, crash records, space, storage and update history.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json/checked_codecs.h"
#include "json/codec.h"
#include "private_version/records.h"

namespace vantor::library {

enum class DownloadAction : std::uint8_t {
    pause,
    resume,
    retry,
    cancel,
    repair,
    play,
    stop,
    update,
    uninstall,
    prioritize,
};
const json::EnumSpec& json_enum(json::Tag<DownloadAction>);

enum class UpdateMode : std::uint8_t { automatic, on_play };
const json::EnumSpec& json_enum(json::Tag<UpdateMode>);

// Also stored in the library journal and sent back in the library snapshot.
struct Preferences {
    bool notifications = false;
    std::uint64_t bytes_per_second = 0;
    bool pause_while_playing = false;
    std::uint16_t schedule_start = 0;  // minutes after midnight
    std::uint16_t schedule_end = 0;
    bool pause_updates = false;
    bool operator==(const Preferences&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Preferences>);

namespace management {
struct CheckUpdates {
    bool operator==(const CheckUpdates&) const = default;
};
struct Preferences {
    library::Preferences preferences;
    bool operator==(const Preferences&) const = default;
};
struct Organize {
    std::string game_id;
    bool favorite = false;
    std::vector<std::string> collections;
    bool operator==(const Organize&) const = default;
};
struct SetUpdateMode {
    std::string game_id;
    UpdateMode mode = UpdateMode::automatic;
    bool operator==(const SetUpdateMode&) const = default;
};
struct ChooseProgram {
    std::string game_id;
    std::string program;
    bool operator==(const ChooseProgram&) const = default;
};
struct RefreshStorage {
    bool operator==(const RefreshStorage&) const = default;
};
struct ClearCache {
    bool operator==(const ClearCache&) const = default;
};
struct MoveLibrary {
    std::filesystem::path directory;  // not checked until the library moves
    bool operator==(const MoveLibrary&) const = default;
};
}  // namespace management

using Management = std::variant<management::CheckUpdates, management::Preferences, management::Organize,
                                management::SetUpdateMode, management::ChooseProgram, management::RefreshStorage,
                                management::ClearCache, management::MoveLibrary>;
namespace management {
const json::TaggedSpec& json_tagged(json::Tag<Management>);
}  // namespace management

// ---- The library snapshot and the records it holds ----

enum class Problem : std::uint8_t {
    sign_in_required,
    unsupported_computer,
    intel_mac_unavailable,
    release_unavailable,
    desktop_access_review_pending,
    platform_unavailable,
    account_restricted,
    app_update_required,
    not_owned,
    architecture_unavailable,
    release_changed,
    delivery_unavailable,
    download_deferred,
    invalid_release,
    integrity_failed,
    archive_rejected,
    program_missing,
    choose_program,
    storage_unavailable,
    not_enough_space,
    library_full,
    cancelled,
    busy,
    launch_failed,
};
const json::EnumSpec& json_enum(json::Tag<Problem>);

enum class Status : std::uint8_t { not_installed, queued, downloading, verifying, paused, failed, complete };
const json::EnumSpec& json_enum(json::Tag<Status>);

enum class LaunchPhase : std::uint8_t { idle, updating, starting, running };
const json::EnumSpec& json_enum(json::Tag<LaunchPhase>);

enum class WaitReason : std::uint8_t { schedule, playing };
const json::EnumSpec& json_enum(json::Tag<WaitReason>);

enum class UpdateTrigger : std::uint8_t { automatic, play, manual };
const json::EnumSpec& json_enum(json::Tag<UpdateTrigger>);

// The build platforms: "macos-arm64", "macos-amd64", "windows-amd64".
enum class Platform : std::uint8_t { macos_arm64, macos_amd64, windows_amd64 };
const json::EnumSpec& json_enum(json::Tag<Platform>);

// How a game process the daemon started ended badly.
struct Crash {
    std::string status;  // "exit code 1", "exit code 0xC0000005", "signal 11"
    std::optional<std::int32_t> code;
    std::optional<std::int32_t> signal;
    bool starting = false;  // ended within 30 s of its start
    // Written null when it is not UTF-8: a name that would arrive changed
    // names no file, and the snapshot must stay readable.
    std::optional<std::filesystem::path> log;
    std::string output;  // the end of the game's output, as text
    bool operator==(const Crash&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Crash>);

inline constexpr std::chrono::seconds kStartingWindow{30};

// The crash record of a child that ended after `ran_for` with `wait_status`
// (as waitpid gives it): one for a non-zero exit code and one for a death by
// signal; none for exit code 0.
std::optional<Crash> crash_record(int wait_status, std::chrono::milliseconds ran_for,
                                  std::optional<std::filesystem::path> log, std::string output);
// "exit code 1"; a code with its highest bit set as "exit code 0xC0000005".
std::string exit_code_text(std::int32_t code);
// The file name of a game's crash log: ASCII whatever the game's identifier.
std::string crash_log_name(std::string_view game_id, std::int64_t unix_ms);

// The free-space check of one game; also kept in the library journal.
struct Space {
    std::uint64_t needed_bytes = 0;
    std::uint64_t available_bytes = 0;
    std::string disk;  // bytes that are not UTF-8 travel as U+FFFD
    bool operator==(const Space&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Space>);

// One entry of the update history; also kept in the library journal.
struct UpdateRecord {
    std::string game_id;
    std::string title;
    std::optional<std::string> artwork;
    std::int64_t updated_at = 0;  // milliseconds since the epoch
    UpdateTrigger trigger = UpdateTrigger::automatic;
    std::uint64_t size = 0;
    bool operator==(const UpdateRecord&) const = default;
};
const json::RecordSpec& json_record(json::Tag<UpdateRecord>);

inline constexpr std::int64_t kUpdateHistoryMs = 2'592'000'000;  // 30 days
inline constexpr std::size_t kUpdateHistoryLength = 30;

// The history as the snapshot carries it: nothing older than 30 days before
// `now_ms`, newest first, at most 30.
void prune_update_history(std::vector<UpdateRecord>& history, std::int64_t now_ms);

// Whether a download may run at this minute of the local day: always when
// the window is empty (start == end); a window whose start lies after its end
// runs past midnight.
bool in_download_window(const Preferences& preferences, std::uint16_t minute_of_day);

struct Storage {
    std::uint64_t used_bytes = 0;
    std::uint64_t available_bytes = 0;
    std::uint64_t reclaimable_bytes = 0;
    std::string location;  // bytes that are not UTF-8 travel as U+FFFD
    bool operator==(const Storage&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Storage>);

// The build an item has installed, as the platform names it: for the
// features that speak to the platform for a game. Kept in the daemon's own
// snapshot only; it has no field on the wire.
struct InstalledBuild {
    std::string build_id;
    std::string release_id;
    std::string platform;
    bool operator==(const InstalledBuild&) const = default;
};

struct Item {
    std::string game_id;
    std::optional<std::string> private_release_id;     // left out for a public game
    std::optional<std::string> private_version_label;  // likewise
    std::string title;
    std::optional<std::string> artwork;
    Status status = Status::not_installed;
    std::uint64_t received = 0;
    std::uint64_t total = 0;
    std::uint64_t installed_size = 0;
    LaunchPhase launch = LaunchPhase::idle;
    std::uint64_t bytes_per_second = 0;
    std::optional<WaitReason> waiting;
    std::optional<Problem> problem;
    std::optional<Crash> crash;         // left out when none
    std::optional<Space> space;         // left out when none
    std::vector<std::string> programs;  // left out when empty
    bool installed = false;
    bool update_available = false;
    UpdateMode update_mode = UpdateMode::automatic;
    std::int64_t last_played = 0;  // milliseconds since the epoch
    std::uint64_t play_seconds = 0;
    bool favorite = false;
    std::vector<std::string> collections;
    std::int64_t priority = 0;  // lower starts earlier
    // Not sent to clients.
    std::optional<InstalledBuild> installed_build;
    bool operator==(const Item&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Item>);

struct Snapshot {
    std::uint64_t revision = 0;
    std::optional<std::string> player_id;
    std::optional<Platform> target;
    std::vector<Item> items;
    std::vector<UpdateRecord> updates;
    Preferences preferences;
    Storage storage;
    bool checking_updates = false;
    bool moving_storage = false;
    std::optional<Problem> management_problem;
    bool operator==(const Snapshot&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Snapshot>);

// Whether a client may send the action: a move to a directory whose name is
// not UTF-8 would reach the daemon as another name.
bool sendable(const Management& action);

}  // namespace vantor::library

// Read straight from the request text: only null may stand under the name.
namespace vantor::json {

template <>
struct CodecFor<library::DownloadAction> {
    static const Codec& get() { return direct_enum_codec<library::DownloadAction>(); }
};

}  // namespace vantor::json

// The commands, as alternatives of the desktop protocol's `Command`.
namespace vantor::protocol::command {

struct LibraryWatch {};
struct LibraryManage {
    library::Management action{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<LibraryManage>);
struct Install {
    std::string game_id{};
    std::string title{};
    std::optional<std::string> artwork{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<Install>);
struct Download {
    std::string game_id{};
    library::DownloadAction action{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<Download>);
struct PrivateInstall {
    std::string player_id{};
    private_version::Version version{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<PrivateInstall>);
struct PrivateDownload {
    std::string player_id{};
    std::string game_id{};
    std::string release_id{};
    library::DownloadAction action{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<PrivateDownload>);

}  // namespace vantor::protocol::command
