#pragma once

// What the mods feature asks the system before it acts: where the Steam
// games lie, whether the mod's programs run, and whether the launcher
// instance's version record is still the one the mods feature wrote.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "json/codec.h"
#include "json/value.h"

namespace vantor::mods {

struct Games {
    std::optional<std::filesystem::path> tf2;
    std::optional<std::filesystem::path> sdk;
    bool operator==(const Games&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Games>);

struct Processes {
    bool launcher = false;
    bool minecraft = false;
    bool companion = false;
    bool operator==(const Processes&) const = default;
    bool any() const { return launcher || minecraft || companion; }
};
const json::RecordSpec& json_record(json::Tag<Processes>);

// The game-folder answer; every folder present must pass the installation
// path check.
std::expected<Games, std::string> read_games(std::string_view output);
std::expected<Processes, std::string> read_processes(std::string_view output);

// Whether the "components" of the instance's "mmc-pack.json" are exactly the
// required ones, with the tolerated one at most.
bool instance_record_unchanged(const json::Value& components);

}  // namespace vantor::mods
