#pragma once

// The library's commands: the management action of `library_manage` and the
// player's download preferences that it carries (its keys are snake_case, the
// preferences' camelCase), and the download action of `download` and
// `private_download`.

#include <cstdint>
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
