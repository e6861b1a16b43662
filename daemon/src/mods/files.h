#pragma once

// The file operations every mod step goes through: archive names checked
// before they become paths, files replaced atomically through a temporary
// sibling (0600, folders 0700), digests as lower-case hex, and the mods
// folder's own record files. Failures are one sentence for the player.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "mods/receipts.h"

namespace vantor::mods {

inline constexpr std::string_view kInstanceRunning =
    "Close this Quillrock instance and its Minecraft launcher before changing the installation.";

// "context: system text".
std::string with_error(std::string_view context, std::string_view error);

std::string sha256_hex(std::string_view bytes);

// The path as text; bytes that are not UTF-8 become U+FFFD.
std::string display_path(const std::filesystem::path& path);

// Creates the parent chain, writes a temporary sibling, flushes it and
// renames it over the target.
std::expected<void, Message> write_mod_file(const std::filesystem::path& path, std::string_view bytes);
// The same without flushing: for files of a staging folder, which is
// flushed once, whole, before it is moved into place.
std::expected<void, Message> write_staged_file(const std::filesystem::path& path, std::string_view bytes);
// Flushes the file system that holds `folder` (syncfs); the system text on failure.
std::expected<void, std::string> flush_folder(const std::filesystem::path& folder);

// mkdir -p, 0700 for each folder it makes; the error is the system text.
std::expected<void, std::string> create_mod_folders(const std::filesystem::path& folder);

// An archive entry name as a relative path: '/'-separated, no empty, "." or
// ".." part, no part ending in a blank or dot, no ':' or '\', no device stem.
std::expected<std::filesystem::path, Message> safe_package_path(std::string_view name);
std::expected<std::filesystem::path, Message> safe_join(const std::filesystem::path& base, std::string_view name);

// A new ".tmpXXXXXX" folder in `parent`, removed with its content when
// dropped unless released.
class StagingDir {
public:
    static std::expected<StagingDir, std::string> create(const std::filesystem::path& parent);
    StagingDir(StagingDir&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    StagingDir& operator=(StagingDir&&) = delete;
    ~StagingDir();
    const std::filesystem::path& path() const { return path_; }
    void release() { path_.clear(); }

private:
    explicit StagingDir(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

// Six random letters and digits for temporary names.
std::string random_suffix();

// Record files, compact JSON.
std::expected<void, Message> encode_record(const std::filesystem::path& path, const json::Value& value);
std::expected<void, Message> encode_phase_record(const std::filesystem::path& path, const Receipt& receipt);
std::expected<void, Message> encode_archive_record(const std::filesystem::path& path, const RuntimeReceipt& receipt);

// Adopts an empty or missing mods folder, or accepts one this daemon owns.
std::expected<void, Message> check_folder_ownership(const std::filesystem::path& root);
std::expected<void, Message> write_install_record(const std::filesystem::path& root, const Release& release,
                                                  InstallPhase phase);

}  // namespace vantor::mods
