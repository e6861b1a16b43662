#pragma once

// The mod command and its action, tagged by "kind": the variants without
// fields are struct variants, which refuse any member beside "kind"; and the
// installer's snapshot that answers it.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json/codec.h"

namespace vantor::mods {

enum class Prerequisite : std::uint8_t { tf2, source_sdk };
const json::EnumSpec& json_enum(json::Tag<Prerequisite>);

struct Status {
    bool operator==(const Status&) const = default;
};
struct Check {
    bool operator==(const Check&) const = default;
};
struct Install {
    bool operator==(const Install&) const = default;
};
struct Play {
    bool operator==(const Play&) const = default;
};
struct Remove {
    bool operator==(const Remove&) const = default;
};
struct InstallPrerequisite {
    Prerequisite game = Prerequisite::tf2;
    bool operator==(const InstallPrerequisite&) const = default;
};
using Action = std::variant<Status, Check, Install, Play, Remove, InstallPrerequisite>;
const json::TaggedSpec& json_tagged(json::Tag<Action>);

// ---- The installer's state as the daemon publishes it ----

enum class Phase : std::uint8_t {
    unavailable,
    checking,
    needs_prerequisites,
    ready,  // can be installed
    downloading,
    installing,
    installed,  // can be started
    launching,
    running,
    removing,
    failed,
};
const json::EnumSpec& json_enum(json::Tag<Phase>);

struct Snapshot {
    Phase phase = Phase::unavailable;
    std::string version;
    std::optional<std::string> folder;
    std::string message;  // one sentence for the player
    std::vector<Prerequisite> missing;
    bool removable = false;
    bool operator==(const Snapshot&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Snapshot>);

}  // namespace vantor::mods

// The commands, as alternatives of the desktop protocol's `Command`.
namespace vantor::protocol::command {

struct Mod {
    mods::Action action{};
};
std::vector<json::FieldSpec> command_fields(json::Tag<Mod>);

}  // namespace vantor::protocol::command
