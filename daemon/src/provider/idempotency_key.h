#pragma once

// Idempotency keys of changing platform calls (game pages, ideas, social,
// item purchases, Sparks).

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace vantor {

inline constexpr std::size_t kIdempotencySeedBytes = 32;

// 32 random bytes as URL-safe base64 without padding: 43 characters.
std::string new_idempotency_key();
std::string idempotency_key_from(std::span<const std::uint8_t, kIdempotencySeedBytes> seed);

// A key in the hyphenated UUID form (social requests, item purchase request
// ids, Sparks purchases): the SHA-256 of the base64 key above, its first 16
// bytes marked as a version-4 UUID.
std::string new_uuid_key();
std::string uuid_key_from(std::span<const std::uint8_t, kIdempotencySeedBytes> seed);

}  // namespace vantor
