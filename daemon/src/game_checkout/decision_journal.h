#pragma once

// The checkout decision journal: one file per player in "game-checkout" of
// the data directory, recording how the player answered each checkout
// request a running game put to them, and which answers the platform has
// since confirmed.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game_checkout/records.h"
#include "json/codec.h"

namespace vantor::consent {

enum class Verdict : std::uint8_t { accept, decline };
const json::EnumSpec& json_enum(json::Tag<Verdict>);

struct Decision {
    std::string game_id;
    std::string request_id;
    std::uint64_t version = 0;
    Verdict decision = Verdict::accept;
    // The status version at which the platform confirmed the answer.
    std::optional<std::uint64_t> confirmed_version;
    bool operator==(const Decision&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Decision>);

struct Journal {
    std::uint32_t version = 1;
    std::string player;
    std::vector<Decision> decisions;  // oldest first
    bool operator==(const Journal&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Journal>);

}  // namespace vantor::consent

namespace vantor::game_checkout {

inline constexpr std::string_view kDecisionsFolder = "game-checkout";
inline constexpr std::size_t kMaxDecisions = 64;

// The player's journal file; its folder is made when missing and proven real.
std::expected<std::filesystem::path, Problem> decisions_path(const std::filesystem::path& data_dir,
                                                             std::string_view player);

// The player's journal, a new empty one when there is no file (nothing is
// written). A file that does not read or does not pass the checks is
// storage_unavailable and stays as it is.
std::expected<consent::Journal, Problem> load_decisions(const std::filesystem::path& data_dir, std::string_view player);

}  // namespace vantor::game_checkout
