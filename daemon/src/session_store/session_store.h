#pragma once

// The protected session file: one per data directory, in a credentials
// folder of the user's data home, sealed by the platform's data protection
// with the storage key as entropy. Every call reads or writes the whole file;
// nothing is kept in memory between calls. Blocking: run it on the pool.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "auth/session_records.h"
#include "platform/io_error.h"

namespace vantor::session_store {

// The one failure the session service sees, and a locked keyring apart:
// that one is waited out, not shown as damage.
enum class StoreProblem : std::uint8_t { secure_storage, keychain_locked };

inline constexpr std::size_t kPlaintextLimit = 49152;
inline constexpr std::size_t kCiphertextLimit = 65536;
inline constexpr std::string_view kCredentialsFolder = "VantorDesktopCredentials";
inline constexpr std::string_view kServiceName = "games.vantor.desktop.player.v2";

class SecureSessionStore {
public:
    explicit SecureSessionStore(std::string key) : key_(std::move(key)) {}
    const std::string& key() const { return key_; }
    const std::string& service() const { return service_; }

private:
    std::string key_;
    std::string service_{kServiceName};
};

// "<environment>-" and the SHA-256 of the data directory's path, in hex.
std::string storage_key(std::string_view environment_name, const std::filesystem::path& data_dir);

// <data home>/VantorDesktopCredentials/<key>.dpapi
platform::IoResult<std::filesystem::path> session_file_path(std::string_view key);

std::expected<std::optional<auth::Stored>, StoreProblem> load(const SecureSessionStore& store);
// None writes `null`: the file is never deleted.
std::expected<void, StoreProblem> save(const SecureSessionStore& store, const auth::Stored* credentials);

}  // namespace vantor::session_store
