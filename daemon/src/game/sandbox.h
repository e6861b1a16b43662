#pragma once

// The game's sandbox file, {data}/games/{key}/sandbox.json, and its user-data
// folder beside it: the game's identity, where it keeps its own data and the
// capabilities it was granted. Its path is handed to the game at launch.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>

namespace vantor::library {
enum class Problem : std::uint8_t;
enum class RuntimeSandbox : std::uint8_t;
}  // namespace vantor::library

namespace vantor::game::sandbox {

// The sandbox file's path; none when a reviewed build has no file yet (then
// nothing is created); invalid_release for a key that is not 64 lower-case
// hexadecimal digits or an execution mode other than "hosted" and
// "standalone"; storage_unavailable when a folder or the file cannot be
// made. A reviewed build's file is only refreshed and says so with
// "execution_policy"; a trusted or enforced build's file is always written.
std::expected<std::optional<std::filesystem::path>, library::Problem> write_sandbox_file(
    const std::filesystem::path& data_dir, std::string_view key, std::string_view game_id,
    std::string_view execution_mode, library::RuntimeSandbox evidence_level, bool microphone);

}  // namespace vantor::game::sandbox
