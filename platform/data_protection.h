#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/io_error.h"

// Seals data so that only the same user on the same machine can read it back
// (stands in for CryptProtectData / CryptUnprotectData).
//
// The data is put in a secret box under a key derived from a per-user master
// key and the caller's entropy; unprotecting with other entropy, or data that
// was altered in any way, fails with kind InvalidData. The master key lives in
// the Secret Service when one is running on the session bus, else in a 0600
// file in the user's config folder; it is made on the first protect. Nothing
// here prompts: a keyring that holds the key but is locked fails with
// PermissionDenied.
//
// The functions keep no state between calls and may be called from any thread.
namespace vantor::platform::dpapi {

enum class Direction { protect, unprotect };

// Input or entropy longer than 4,294,967,295 bytes fails with InvalidInput,
// as the Windows calls take DWORD sizes. An empty input gives an empty output
// either way, without touching the key.
IoResult<std::vector<std::uint8_t>> transform(std::span<const std::uint8_t> input,
                                              std::span<const std::uint8_t> entropy, Direction direction);

IoResult<std::vector<std::uint8_t>> protect(std::span<const std::uint8_t> input, std::span<const std::uint8_t> entropy);
IoResult<std::vector<std::uint8_t>> unprotect(std::span<const std::uint8_t> input,
                                              std::span<const std::uint8_t> entropy);

// Where the master key is kept.
enum class KeyStore { secret_service, key_file };

// The store the next call would use, found without creating anything.
IoResult<KeyStore> active_key_store();

}  // namespace vantor::platform::dpapi
