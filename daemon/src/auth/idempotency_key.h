#pragma once

// Idempotency keys of changing platform calls (game pages, ideas, Sparks).

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace vantor {

inline constexpr std::size_t kIdempotencySeedBytes = 32;

// 32 random bytes as URL-safe base64 without padding: 43 characters.
std::string new_idempotency_key();
std::string idempotency_key_from(std::span<const std::uint8_t, kIdempotencySeedBytes> seed);

}  // namespace vantor
