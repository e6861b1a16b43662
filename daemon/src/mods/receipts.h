#pragma once

// The mod's own record files in the mods folder: the install record, the
// runtime receipts and the play-session record, read back before the mods
// feature acts again. Every failure is a fixed message for the player; a
// record that does not read or match is left on disk as it is.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "json/codec.h"
#include "mods/release.h"

namespace vantor::mods {

enum class InstallPhase : std::uint8_t { installing, installed, removing };
const json::EnumSpec& json_enum(json::Tag<InstallPhase>);

struct Receipt {
    std::string version;
    InstallPhase phase = InstallPhase::installing;
    bool operator==(const Receipt&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Receipt>);

struct RuntimeReceipt {
    std::string archive_sha256;
    std::vector<RuntimeFile> files;
    bool operator==(const RuntimeReceipt&) const = default;
};
const json::RecordSpec& json_record(json::Tag<RuntimeReceipt>);

struct Session {
    std::string handoff_sha256;
    bool operator==(const Session&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Session>);

inline constexpr std::size_t kInstallRecordLimit = 4096;
inline constexpr std::size_t kSessionRecordLimit = 4096;
inline constexpr std::size_t kRuntimeReceiptLimit = 2'000'000;
inline constexpr std::size_t kModFileLimit = 64'000'000;
inline constexpr std::string_view kInstanceGameFolder = "minecraft/instances/vantor-quillrock/minecraft";

using Message = std::string;

// Absolute, no ".." step, no link on the way.
std::expected<void, Message> check_install_path(const std::filesystem::path& path);

// The whole file, at most `limit` bytes; the error is the I/O error's text,
// none when the file does not exist.
std::expected<std::string, std::optional<std::string>> read_limited(const std::filesystem::path& path,
                                                                    std::size_t limit);

// The lower-case hex SHA-256 of a mod file, none when it does not exist.
std::expected<std::optional<std::string>, Message> read_mod_file(const std::filesystem::path& path);

struct InstallRecord {
    Receipt receipt;
    std::vector<Entry> files;  // of the release the record names
    bool operator==(const InstallRecord&) const = default;
};
// None when nothing is installed.
std::expected<std::optional<InstallRecord>, Message> read_install_record(const std::filesystem::path& mods_dir,
                                                                         const Release& release);

// Whether the recorded installation is the built-in release, fully placed.
bool is_reviewed_release_installed(std::optional<Receipt> record);

// The first steps of a runtime's inspection: its receipt read and matched
// with the pinned runtime.
std::expected<RuntimeReceipt, Message> read_runtime_receipt(const std::filesystem::path& runtime_dir,
                                                            const Runtime& runtime);

// Removes the previous play session's hand-off file when it is still the
// one the daemon wrote, then the session record. `instance_running` is the
// answer of the running check, asked by the caller.
std::expected<void, Message> finish_previous_session(const std::filesystem::path& mods_dir, bool instance_running);

}  // namespace vantor::mods
