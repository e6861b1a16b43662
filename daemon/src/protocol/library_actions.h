#pragma once

// The library management action of `library_manage` and the player's download
// preferences that it carries. Unlike the other actions, its keys are
// snake_case; the preferences record keeps camelCase keys. The download
// action of `download` and `private_download` is `DownloadAction`
// (command_enums.h).

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "json/codec.h"
#include "protocol/command_enums.h"

namespace vantor::protocol {

namespace library {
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
}  // namespace library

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

}  // namespace vantor::protocol
